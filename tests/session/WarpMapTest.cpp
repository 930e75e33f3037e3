#include "session/WarpMap.h"

#include <gtest/gtest.h>

using namespace vl;

namespace
{
using Markers = std::vector<WarpMarker>;  // each written { source, destination }
}

TEST (WarpMap, mapsBothWaysOnATableOfLists)
{
    struct Case
    {
        const char* what;
        Markers markers;
        double destination, source;  // destination maps to source and back
    };

    // (1000, 1000) and (3000, 2000): destinations 1000..2000 play sources 1000..3000 (squeezed 2:1).
    const Markers squeeze { { 1000, 1000 }, { 3000, 2000 } };

    const Case cases[] {
        { "empty list is the identity", {}, 1234.5, 1234.5 },
        { "one marker shifts below it", { { 500, 800 } }, 100.0, -200.0 },
        { "one marker shifts above it", { { 500, 800 } }, 5000.0, 4700.0 },
        { "at the first marker", squeeze, 1000.0, 1000.0 },
        { "inside the segment, linear", squeeze, 1500.0, 2000.0 },
        { "fractional positions stay unrounded", squeeze, 1000.25, 1000.5 },
        { "at the last marker", squeeze, 2000.0, 3000.0 },
        { "beyond the last, slope 1 with its shift", squeeze, 2500.0, 3500.0 },
        { "before the first, slope 1 with its shift", squeeze, 10.0, 10.0 },
        { "middle segment of three", { { 0, 0 }, { 1000, 2000 }, { 1500, 2500 } }, 2250.0, 1250.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_DOUBLE_EQ (warpDestToSource (c.markers, c.destination), c.source);
        EXPECT_DOUBLE_EQ (warpSourceToDest (c.markers, c.source), c.destination);
    }
}

TEST (WarpMap, normaliseSortsAndDropsMarkersTooClose)
{
    struct Case
    {
        const char* what;
        Markers in, out;
    };

    const Case cases[] {
        { "evenly spaced: all kept", { { 0, 0 }, { 100, 100 }, { 200, 200 } }, { { 0, 0 }, { 100, 100 }, { 200, 200 } } },
        { "source only 50 beyond", { { 0, 0 }, { 50, 100 }, { 200, 200 } }, { { 0, 0 }, { 200, 200 } } },
        { "destination only 40 beyond", { { 0, 0 }, { 100, 40 }, { 200, 200 } }, { { 0, 0 }, { 200, 200 } } },
        { "source before the previous kept", { { 500, 0 }, { 100, 300 }, { 900, 600 } }, { { 500, 0 }, { 900, 600 } } },
        { "unsorted input is sorted by destination", { { 200, 200 }, { 0, 0 }, { 100, 100 } },
          { { 0, 0 }, { 100, 100 }, { 200, 200 } } },
        { "exactly 64 apart is kept", { { 0, 0 }, { 64, 64 } }, { { 0, 0 }, { 64, 64 } } },
        { "empty stays empty", {}, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto markers = c.in;
        normaliseWarpMarkers (markers);
        EXPECT_EQ (markers, c.out);
    }
}

TEST (WarpMap, addWarpMarkerAnchorsReusesAndInserts)
{
    // Empty list, a click 100 samples into the clip: the two anchors, and the start anchor is reused.
    Markers markers;
    EXPECT_EQ (addWarpMarker (markers, 1100, 1000, 9000), 0);
    EXPECT_EQ (markers, (Markers { { 1000, 1000 }, { 9000, 9000 } }));

    // Squeeze the first half: sources 1000..5000 play at 1000..3000.
    markers = { { 1000, 1000 }, { 5000, 3000 }, { 9000, 9000 } };

    // A new marker lands where its source plays now, so the map doesn't change.
    const auto index = addWarpMarker (markers, 3000, 1000, 9000);
    ASSERT_EQ (index, 1);
    EXPECT_EQ (markers[1], (WarpMarker { 3000, 2000 }));
    EXPECT_EQ (markers.size(), 4u);

    // Within 128 samples on the destination axis (source 3200 plays at 2100): the marker is reused.
    EXPECT_EQ (addWarpMarker (markers, 3200, 1000, 9000), 1);
    // Within 128 on the source axis only: source 5100 plays at 3150, 100 from (5000, 3000).
    EXPECT_EQ (addWarpMarker (markers, 5100, 1000, 9000), 2);
    EXPECT_EQ (markers.size(), 4u);

    // Far from every marker, beyond the last: appended at the end.
    EXPECT_EQ (addWarpMarker (markers, 12000, 1000, 9000), 4);
    EXPECT_EQ (markers.back(), (WarpMarker { 12000, 12000 }));
}

TEST (WarpMap, limitDropsMarkersThatStretchTooFar)
{
    // A file can hold a marker that squeezes a whole recording into a few samples; a render of that
    // span would read (and allocate) the whole recording per destination sample.
    Markers steep { { 0, 0 }, { 100000000, 100 }, { 100000100, 200 }, { 100000900, 400 }, { 100001000, 1000 } };
    EXPECT_EQ (limitWarpMarkers (steep), 4);
    EXPECT_EQ (steep, (Markers { { 0, 0 } }));

    // Stretched the other way (destination span far beyond the source span) likewise.
    Markers stretched { { 0, 0 }, { 100, 1000000 }, { 400, 1000300 } };
    EXPECT_EQ (limitWarpMarkers (stretched), 2);

    // What the editor makes (segments between a quarter and four times their source) is untouched.
    Markers editorMade { { 1000, 1000 }, { 2000, 1250 }, { 3000, 5250 }, { 9000, 9000 } };
    const auto before = editorMade;
    EXPECT_EQ (limitWarpMarkers (editorMade), 0);
    EXPECT_EQ (editorMade, before);
}

TEST (WarpMap, extremePositionsNeitherOverflowNorDivideByZero)
{
    const int64_t big = std::numeric_limits<int64_t>::max();
    Markers markers { { -big, -big }, { big, big } };
    normaliseWarpMarkers (markers);
    EXPECT_EQ (markers.size(), 2u);
    EXPECT_TRUE (std::isfinite (warpDestToSource (markers, 0.0)));

    // An unsorted list (not canonical) still maps to finite values.
    Markers unsorted { { 0, 500 }, { 100, 500 }, { 50, 100 } };
    EXPECT_TRUE (std::isfinite (warpDestToSource (unsorted, 300.0)));
    EXPECT_TRUE (std::isfinite (warpSourceToDest (unsorted, 75.0)));
}
