#pragma once

#include <juce_core/juce_core.h>

namespace vl::test
{

/** Makes the calling thread, and every thread it starts while this lives, subject to file
    permissions even when the tests run as root: the capabilities that override them are taken out
    of its effective set and put back afterwards. With it, a folder without write permission can't
    be written, as for any user. */
class ScopedPermissionChecks
{
public:
    ScopedPermissionChecks();
    ~ScopedPermissionChecks();

private:
    bool changed = false;
    unsigned int saved[2] = {};

    JUCE_DECLARE_NON_COPYABLE (ScopedPermissionChecks)
};

} // namespace vl::test
