#pragma once

#include <memory>

namespace vl::test
{

/** Watches the display the tests run on (DISPLAY) for windows being shown, by any program. */
class WindowWatch
{
public:
    WindowWatch();
    ~WindowWatch();

    /** False without a display to watch. */
    bool isWatching() const;

    /** How many windows were shown since the watch began or since the last call. */
    int shown();

private:
    struct Connection;
    std::unique_ptr<Connection> connection;
};

} // namespace vl::test
