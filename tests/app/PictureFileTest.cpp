// The headless run's pictures stop where a stop is asked: the painting after a band of rows, the
// encoding after a row, each counting its own checks.

#include "app/PictureFile.h"
#include "session/Interrupt.h"
#include "session/WorkerThread.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace vl
{
namespace
{

/** A stop that says so at its n-th ask (never for 0), counting its asks. */
struct CountedStop
{
    int stopAt = 0;
    int asked = 0;

    CancelCheck check()
    {
        return [this] { return ++asked == stopAt; };
    }
};

/** The names of the checks noted while it lives, in order. */
class CheckNames : private WorkerThread::Watcher
{
public:
    CheckNames() { WorkerThread::setWatcher (this); }
    ~CheckNames() override { WorkerThread::setWatcher (nullptr); }

    juce::StringArray names;

private:
    void checking (const juce::String& name) override { names.add (name); }
    void taking (const juce::String&) override {}
    void stopping (const juce::String&) override {}
};

struct Filled final : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::teal); }
};

constexpr int bands = 3;
constexpr int height = (bands - 1) * pictureBandRows + 10, width = 40;

// The painting and the encoding counted their checks as one work: a hold at the painting's first
// check could be heard in the encoding, so a painting that never asked (or went on once told to stop)
// passed for one that stopped. Now each asks, and stops where it is told, under its own name.
TEST (PictureFile, RegressionThePaintingAndTheEncodingEachStopWhereTheyAreTold)
{
    Filled component;
    component.setOpaque (true);
    component.setSize (width, height);

    for (const int stopAt : { 1, 2, bands, 0 })
    {
        SCOPED_TRACE ("told at " + juce::String (stopAt));
        CountedStop stop { stopAt };
        const auto image = paintPicture (component, stop.check());
        EXPECT_EQ (image.isValid(), stopAt == 0);
        EXPECT_EQ (stop.asked, stopAt == 0 ? bands : stopAt);
    }

    const auto image = paintPicture (component, {});
    ASSERT_TRUE (image.isValid());
    for (const int stopAt : { 1, height / 2, height, 0 })
    {
        SCOPED_TRACE ("told at row " + juce::String (stopAt));
        CountedStop stop { stopAt };
        juce::MemoryOutputStream out;
        EXPECT_EQ (writePng (image, out, stop.check()), stopAt == 0);
        EXPECT_EQ (stop.asked, stopAt == 0 ? height : stopAt);
    }

    // The headless run's checks, by their names: the painting's bands, then the encoding's rows.
    test::TempHome home;
    CheckNames checks;
    const auto painted = paintPicture (component, interruptCheck (paintingWork));
    ASSERT_EQ (writePictureFile (painted, home.folder().getChildFile ("shot.png")), "");
    juce::StringArray expected;
    for (int i = 0; i < bands; ++i)
        expected.add (paintingWork);
    for (int i = 0; i < height; ++i)
        expected.add (encodingWork);
    expected.add ("write shot.png");
    EXPECT_EQ (checks.names, expected);
}

} // namespace
} // namespace vl
