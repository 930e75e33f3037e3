#pragma once

#include "session/Session.h"
#include "session/TimingEngine.h"
#include "timeline/ColumnComposer.h"
#include "timeline/TimelineIndex.h"
#include "timeline/WavePeaks.h"
#include "ui/HiddenDrag.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace vl
{

namespace paintkit
{
struct CompactScratch;
struct CompactLines;
struct CompactPictures;
}

/** The editing surface: ruler, loop and marker strip, one lane per track with its header, and the
    clips of the Original or the Timed view.

    The view never edits the session: it reads it through the pointers that setSession gives and
    reports what the user does through the callbacks; the owner applies the change, re-times and
    calls setSession again. Those pointers must stay valid until the next setSession. Hit tests use
    an index of the clips that is rebuilt after setSession, setTimedView or refresh; an owner that
    changes clip positions in place calls one of them before the next hit test.

    Geometry (TimelineGeometry.cpp), zoom and follow (TimelineZoom.cpp), the grid (TimelineGrid.cpp)
    and word starts (TimelineWordStarts.cpp) are pure functions of this state and the size; painting
    (TimelinePaint*.cpp) only reads them. Mouse gestures live apart: press and release
    (TimelineGestures.cpp), drags (TimelineDrag.cpp), double-click, hover, wheel, help texts and
    cursors (TimelineHover.cpp) and the hooks that drive them without a mouse (TimelineHooks.cpp).
    Message thread only.
*/
class TimelineView : public juce::Component,
                     public juce::TooltipClient,
                     public juce::ScrollBar::Listener
{
public:
    /** The part of a clip under the pointer. */
    enum class ClipPart
    {
        none = 0,
        topBar,
        body,
        startEdge,
        endEdge,
        fadeInSquare,
        fadeOutSquare,
        bottomLeftSquare,
        bottomRightSquare,
        fadeInHandle,
        fadeOutHandle,
        warpMarker,
        wordStart
    };

    struct ClipHit
    {
        int clip = -1;  // index in the session's clips
        ClipPart part = ClipPart::none;
        int warpMarker = -1;    // index in the clip's warp list
        int64_t wordStart = 0;  // source position in the track's recording
    };

    // Fixed bands, in pixels from the top.
    static constexpr int rulerBottom = 26;   // the ruler is y 0 .. 26
    static constexpr int stripTop = 27;      // loop and marker strip, y 27 .. 45
    static constexpr int lanesTop = 46;
    static constexpr int infoShownWidth = 168;
    static constexpr int infoHiddenWidth = 18;

    TimelineView();
    ~TimelineView() override;

    //==============================================================================
    // Callbacks. `final` is false for live values while the pointer moves and true once when the
    // gesture ends. Each is skipped while unset.
    std::function<void (int64_t position)> onDoubleClickAt;
    std::function<void (int64_t position)> onClickAt;
    std::function<void()> onSelectionChanged;
    std::function<void (int clipId)> onToggleBadTake;
    std::function<void (int clipId, int64_t timedStart, bool final, bool snapped)> onClipMoved;
    std::function<void (int track, int64_t offset, bool final)> onTrackOffsetMoved;
    std::function<void (int clipId, bool atEnd, int64_t sourcePosition, bool final)> onClipTrimmed;
    std::function<void (int clipId, bool fadeOut, int64_t length, bool final)> onFadeLength;
    std::function<void (int clipId)> onClipMenu;
    std::function<void()> onEmptyAreaMenu;
    std::function<void (int track)> onTrackMenu;
    std::function<void (int track)> onMuteClicked;
    std::function<void (int track)> onSoloClicked;
    std::function<void (int track)> onArmClicked;
    std::function<void (int track, float pan, bool final)> onTrackPan;
    std::function<void()> onLoopChanged;
    std::function<void (int clipId, bool fadeOut, float curve, float pivot, bool final)> onFadeCurve;
    std::function<void (int clipId, bool atEnd, int64_t edge, int64_t fadeEdge, bool final)> onTrimKeepingFade;
    std::function<void (int track, float gainDb, bool final)> onTrackVolume;
    std::function<void (int64_t position, int track)> onAddMarker;
    std::function<void (int markerId)> onMarkerMenu;
    std::function<void (int markerId)> onMarkerDoubleClick;
    std::function<void (int markerId, int64_t position, bool final)> onMarkerMoved;
    std::function<void (int clipId, const std::vector<WarpMarker>& markers, bool final)> onWarpMarkersChanged;
    /** The live (min, max) pairs of the take being recorded on a track, one per livePeakBlock
        samples; null when none. */
    std::function<const std::vector<std::pair<float, float>>* (int track)> recordingPeaks;

    //==============================================================================
    // State the owner reads and writes directly.
    double livePeakBlock = 256.0;
    int64_t liveLength = 0;  // the take being recorded; contentLength never returns less
    bool followPlayhead = true;
    std::vector<float> meterPeakTips;  // per track, linear
    int64_t contextPosition = 0;       // where the last right-click was, at least 0
    int contextTrack = -1;             // its track; -1 in the ruler and strip

    std::set<int> selectedClipIds;
    int currentTrack = 0;
    int64_t selectionStart = 0, selectionEnd = 0;
    int selectionFirstLane = 0, selectionLastLane = -1;  // empty when end <= start or last < first
    bool rippleEdit = false;

    int64_t loopStart = 0, loopEnd = 0;
    bool loopOn = false;

    bool warpMode = false;     // acts only in the Timed view
    double tempoBpm = 0.0;     // 0 = no tempo
    double gridBeats = 1.0;    // beats per grid step with a tempo
    int64_t barOnePosition = 0;
    int gridMs = 0;            // 0 = grid off; with a tempo only the switch
    int rememberedGridMs = 500;
    bool trimInCrossfade = false;

    int headerWidth = infoShownWidth;
    int coveredWidth = 0;  // pixels at the right that another component covers; set through setCoveredWidth
    bool waveformInDb = true;

    Session* session = nullptr;                   // not owned
    const TimedLayout* timedLayout = nullptr;     // not owned
    bool timedView = true;
    int64_t playhead = 0;
    int64_t returnMark = -1;
    int rangeAnchorClipId = -1;
    double samplesPerPixel = 1000.0;  // within [4, fit]
    double viewStart = 0.0;           // timeline position at the lanes' left edge, at least 0
    std::vector<int> laneHeights;     // empty = automatic
    bool userScrolled = false;        // follow waits until the playhead is back in view

    std::vector<float> meterLevels, meterPeaks;  // per track, linear

    //==============================================================================
    // State and interface (TimelineView.cpp).

    /** Shows this session and layout. Custom lane heights survive only a session with as many
        tracks as there are heights, set again over an earlier one. */
    void setSession (Session* newSession, const TimedLayout* layout);
    /** Switches between the Timed and the Original view and empties the time selection. */
    void setTimedView (bool timed);
    /** On screen: a paint composes narrow clips for about this long at most (0, the default: all
        it needs), shows the columns it left as the bare lane, and the lanes repaint on the next
        frames until every column is composed. */
    void setComposeBudget (double milliseconds) { composeBudget = std::max (0.0, milliseconds); }
    /** True when the last paint left narrow clips to compose on the next. */
    bool isComposing() const noexcept { return composeLeft; }
    void setMeterLevels (const std::vector<float>& levels, const std::vector<float>& peaks);
    void setMeterPeaks (std::vector<float> peaks);
    /** The lane meter's help text for a point: the recording's name and its peak. */
    juce::String meterTooltipAt (juce::Point<int> point) const;
    juce::String meterTooltipForTrack (int track) const;
    /** Samples shown: the Timed layout's length or the Original length, at least liveLength. */
    int64_t contentLength() const;
    /** Where a clip's line starts on the shown timeline; -1 when it isn't placed. */
    int64_t clipTimelineStart (int clip) const;
    /** A marker tied to a track follows its line; otherwise (and when its line isn't shown) it
        stays where it was placed. -1 without a session. */
    int64_t markerTimelinePosition (const Marker& marker) const;
    /** start is raised to 0 and end to start; the loop is on only when asked and not empty. */
    void setLoop (int64_t start, int64_t end, bool on);
    juce::Colour trackColour (int track) const;
    /** Repaints and re-reads the clip positions. */
    void refresh();
    bool isTimedView() const noexcept { return timedView; }
    double getSamplesPerPixel() const noexcept { return samplesPerPixel; }

    //==============================================================================
    // Geometry and hit tests (TimelineGeometry.cpp). Points are component pixels.

    double sampleToX (int64_t position) const noexcept;
    int64_t xToSample (double x) const noexcept;
    /** The pixel column a position falls in (sampleToX floored), held to a million pixels either way
        so that it fits an int at any zoom and length; a column that far out is off the view. */
    int pixelColumn (int64_t position) const noexcept;

    juce::Rectangle<int> laneBounds (int track) const;
    int laneHeight (int track) const;
    juce::Rectangle<int> lanesArea() const;
    int trackAtY (int y) const;
    /** The track whose lane bottom is within 4 px of the point; -1 for none. */
    int laneEdgeAt (juce::Point<int> point) const;
    /** Gives a lane the automatic height again; the custom list goes once all lanes are equal. */
    void resetLaneHeight (int track);

    juce::Rectangle<int> muteButtonBounds (int track) const;
    juce::Rectangle<int> soloButtonBounds (int track) const;
    juce::Rectangle<int> armButtonBounds (int track) const;
    juce::Rectangle<int> panSliderBounds (int track) const;
    juce::Rectangle<int> volumeSliderBounds (int track) const;
    juce::Rectangle<int> meterStripBounds (int track) const;
    bool hasVolumeSlider (int track) const;

    juce::Rectangle<float> clipBounds (int clip, juce::Rectangle<int> lane) const;
    /** The placed clip under the point on its lane, -1 for none. Left-out clips count. */
    int clipAt (juce::Point<int> point) const;
    ClipHit hitTestClip (juce::Point<int> point) const;
    bool isInWarpStrip (juce::Point<int> point, int clip) const;
    /** Samples that clip shares with a differently shifted neighbour at its start or end (Timed
        view only); neighbour receives that clip's index, -1 for none. */
    int64_t crossfadeOverlap (int clip, bool atEnd, int* neighbour = nullptr) const;
    bool crossfadeEdgeAt (juce::Point<int> point, int& clip, bool& atEnd) const;
    /** The fade that is drawn and dragged: at least the rules' fade (up to half the clip) in the
        Timed view, none in the Original view or beside a crossfade. `clip` is one of the session's. */
    int64_t effectiveFadeLength (const Clip& clip, bool fadeOut) const;
    float fadeHandleX (juce::Rectangle<float> clip, int64_t length, bool fadeOut) const;
    static float fadeEndX (juce::Rectangle<float> clip, int64_t length, bool fadeOut, double samplesPerPixel);
    juce::Point<float> fadeCurveHandle (juce::Rectangle<float> clip, int64_t length, float curve, float pivot,
                                        bool fadeOut) const;
    static juce::Rectangle<float> bottomSquareBounds (juce::Rectangle<float> clip, bool atEnd);

    int markerAt (juce::Point<int> point) const;
    static juce::Rectangle<float> markerLabelBounds (float x, const juce::String& name, float y, float height);
    int leftOutMarkAt (juce::Point<int> point) const;
    int64_t leftOutMarkPosition (int clip) const;
    juce::Rectangle<float> loopTabBounds (bool& onLeft) const;
    /** 1 the start handle, 2 the end handle, 3 inside the loop, 0 none. */
    int loopHandleAt (int x) const;

    //==============================================================================
    // Zoom, scroll and follow (TimelineZoom.cpp).

    /** The widest zoom: the whole content across the lanes. */
    double fitSamplesPerPixel() const;
    /** Zooms by factor, keeping the position under x where it is. */
    void zoomAround (double factor, double x);
    void zoomToFit();
    /** Keeps viewStart in range and the scroll bar in step, without notifying. */
    void updateScrollBar();
    /** Scrolls so the position lies a quarter into the lanes, unless it is already well inside. */
    void ensureVisible (int64_t position);
    /** Moves the playhead; with follow (and followPlayhead) pages the view to keep it in sight. */
    void setPlayhead (int64_t position, bool follow);
    void setTrackInfoShown (bool shown);
    /** The lanes' right part that something lies over (the tools dock): every fit, follow and
        scroll into view then uses only the part left uncovered. A view that showed everything
        before is fitted again. */
    void setCoveredWidth (int pixels);
    /** The width of the lanes that is not covered: what fits and follows measure with. */
    int visibleLanesWidth() const noexcept;
    bool isZoomedIn() const;
    void resized() override;
    void scrollBarMoved (juce::ScrollBar* bar, double newRangeStart) override;

    //==============================================================================
    // Grid and snapping (TimelineGrid.cpp).

    /** The grid step in samples, doubled until it spans 8 px; 0 while there is no usable grid. */
    double gridStep() const;
    /** The nearest grid line to position (halves away from zero); position itself without a grid. */
    int64_t snapToGrid (int64_t position) const;
    void toggleGrid();
    void addGridMenu (juce::PopupMenu& menu);
    /** "Add Marker Here" for the place of the last right-click, and a separator. */
    void addTimelineMenuItems (juce::PopupMenu& menu);

    //==============================================================================
    // Word starts (TimelineWordStarts.cpp).

    /** The word starts of a track's recording, cached per recording. The reference stays valid
        until the next call that misses the cache. */
    const std::vector<int64_t>& wordStartsForTrack (int track) const;


    //==============================================================================
    // Painting (TimelinePaint*.cpp). Reads the state above and changes nothing but the caches at the
    // end of the class. Work outside the graphics context's clip region is skipped, so repainting the
    // playhead's strips costs what lies in them.

    /** A clip's gain along its audio: the clip gain times its fades, at a timeline position. */
    struct ClipEnvelope
    {
        int64_t audioStartPosition = 0;  // timeline position of the clip's first audio sample
        int64_t length = 0;              // audio length, at least 0
        int64_t fadeIn = 0, fadeOut = 0;
        float gain = 1.0f;  // linear
        float fadeInCurve = 0.0f, fadeOutCurve = 0.0f;
        float fadeInPivot = 0.5f, fadeOutPivot = 0.5f;

        float operator() (int64_t position) const noexcept;
    };

    void paint (juce::Graphics& g) override;
    /** Ruler, left-out marks, the loop and marker strip and the markers; ruler spans the lanes' x
        range and y 0 .. 46. */
    void paintRuler (juce::Graphics& g, juce::Rectangle<int> ruler);
    /** The loop brace in the strip; strength scales its alpha (the off-view tab is fainter). */
    void paintLoopBrace (juce::Graphics& g, juce::Rectangle<float> area, bool startHook, bool endHook, float strength);
    /** One track's lane right of the header: grid, live take or bleed regions, clips, crossfades. */
    void paintLane (juce::Graphics& g, int track, juce::Rectangle<int> lane);
    void paintTempoGrid (juce::Graphics& g, juce::Rectangle<int> lane);
    /** The colour of the speaker heard in a track's bleed at an Original-view position. */
    juce::Colour bleedSourceColour (int track, int64_t position) const;
    void paintTrackHeader (juce::Graphics& g, int track, juce::Rectangle<int> header);
    static void paintHeaderButton (juce::Graphics& g, juce::Rectangle<int> bounds, const juce::String& text, bool on,
                                   juce::Colour onColour);
    static void paintVolumeBar (juce::Graphics& g, juce::Rectangle<int> bounds, float gainDb, float maxDb,
                                juce::Colour colour);
    /** The lane meter's y for a linear level: -60 dB at the lane's last row, 0 dB at its top. */
    static float meterDbToY (float level, juce::Rectangle<int> lane);
    static void paintHandleSquare (juce::Graphics& g, juce::Rectangle<float> square, bool active);

    /** Source span [sourceStart, sourceStart + length) of a track's recording, its first sample at
        timelineStart, as one min/max bar per pixel column: raw samples below 512 a column, peak
        blocks above. area gives the vertical extent, limits only the horizontal one. */
    void paintWaveform (juce::Graphics& g, const Track& track, int64_t sourceStart, int64_t timelineStart, int64_t length,
                        juce::Rectangle<int> area, juce::Colour colour, juce::Rectangle<int> limits,
                        const ClipEnvelope* envelope, const std::vector<WarpMarker>* warp);
    /** The waveform column's min/max of a source span, read as paintWaveform reads it. */
    WaveRange waveformColumn (const Track& track, int64_t from, int64_t to) const;
    /** A track's dB floor, cached per recording. */
    float waveformDbFloor (const Track& track) const;
    /** The peak levels of a track's recording, cached per recording; the reference lasts until the
        next call for a recording the cache doesn't hold. */
    const PeakLevels& peakLevels (const Track& track) const;
    static ClipEnvelope clipEnvelope (const Clip& clip, int64_t audioStartPosition, int64_t fadeIn, int64_t fadeOut,
                                      float gain);

    juce::String getTooltip() override;

    //==============================================================================
    // Mouse gestures.

    /** The gesture a press started, until its release. */
    enum class DragMode
    {
        none = 0,
        selectTime,         // empty lane space or a clip's body: the time selection
        moveClip,           // a clip's top bar, Timed view
        moveTrack,          // a clip's top bar, Original view: the whole track
        trimStart,
        trimEnd,
        fadeInLength,
        fadeOutLength,
        panView,            // middle button
        zoomRuler,
        panSlider,
        volumeSlider,
        trimStartKeepFade,  // bottom-left square
        trimEndKeepFade,    // bottom-right square
        fadeInShape,        // fade curve handles
        fadeOutShape,
        newLoop,
        moveLoop,
        loopStartEdge,
        loopEndEdge,
        resizeLane,
        moveMarker,
        moveWarp            // a warp marker or a word start
    };

    // Press, drag and release (TimelineGestures.cpp, TimelineDrag.cpp).
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    DragMode getDragMode() const noexcept { return dragMode; }

    /** Ends the gesture in progress without committing anything. The owner calls it whenever it
        replaces what the view shows other than by applying this gesture's own values: undo, redo, a
        new session. A gesture also ends by itself once the session object or its recordings change. */
    void cancelGesture();

    // Double-click, hover, wheel, help texts and cursors (TimelineHover.cpp).
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    /** What the point is and what the mouse can do there; empty over plain lanes. */
    juce::String helpTextAt (juce::Point<int> point) const;

    /** The square-bracket cursors of a clip's or the loop's start (end false) and end. */
    static const juce::MouseCursor& bracketCursor (bool end);
    /** The magnifier cursors of a ruler zoom. */
    static const juce::MouseCursor& zoomCursor (bool in);
    /** Their pictures: white strokes edged in black, 26 px square with the hot spot at (13, 13) for
        the brackets, 24 px with it at (8, 8) for the magnifiers. */
    static juce::Image bracketCursorImage (bool end);
    static juce::Image zoomCursorImage (bool in);
    /** "bracket-left", "bracket-right", "hand" (the drag hand), "pointer" (the normal arrow) or
        "other": the cursor the view shows now. */
    juce::String cursorName();

    //==============================================================================
    // Automation hooks (TimelineHooks.cpp): made-up mouse events handed straight to the handlers
    // above, so a script or a test runs exactly the code of a real gesture. Points are the view's
    // own; modifiers are the framework's flags (Shift 1, Ctrl 2, Alt 4, left button 16).

    /** A left press and its release at p. */
    void simulateClick (juce::Point<int> p, int modifiers);
    /** A click, then the double-click event. */
    void simulateDoubleClick (juce::Point<int> p);
    /** Moves the pointer to p; returns cursorName afterwards. */
    juce::String simulateHover (juce::Point<int> p);
    /** Hover, press and release at p: "<hover> / held: <pressed> / let go: <released>". */
    juce::String simulateGrab (juce::Point<int> p);
    /** A press at from, four drag steps ending on to, and the release at to (with the modifiers
        exactly as given). */
    void simulateDrag (juce::Point<int> from, juce::Point<int> to, int modifiers);
    /** A point on the clip's top bar near its left edge; (-1, -1) for no such clip. */
    juce::Point<int> clipGrabPoint (int clipIndex) const;
    /** The point in the clip's warp strip where that recording sample plays; (-1, -1) for no such
        clip. */
    juce::Point<int> warpPointOnScreen (int clipIndex, int64_t sourcePosition) const;
    /** The grid step in ms, 0 for no grid; a step is also remembered for toggleGrid. */
    void setGridMs (int ms);
    /** One lane taller or shorter, at least 40 px; custom heights start from what is shown. */
    void adjustLaneHeight (int lane, int delta);

private:
    /** The clip index, rebuilt when stale. */
    const TimelineIndex& index() const;
    /** The edges of a placed clip's audio on the shown timeline. */
    int64_t clipLeft (int clip) const;
    int64_t clipRight (int clip) const;
    int clipIndexOf (const Clip& clip) const;
    /** The nearest sample position, halves away from zero; out-of-range values pinned, NaN 0. */
    static int64_t roundToSample (double value) noexcept;
    /** clipAt, optionally passing over left-out clips to one under them. */
    int findClipAt (juce::Point<int> point, bool skipLeftOut) const;

    juce::ScrollBar scrollBar { false };

    mutable std::map<uint64_t, std::vector<int64_t>> wordStartCache;  // by TrackAudio serial

    mutable TimelineIndex clipIndex;
    mutable TimelineIndex::Key clipIndexKey;
    uint64_t generation = 0;  // bumped whenever the shown clips may have moved

    // Gesture and hover state.
    DragMode dragMode = DragMode::none;
    std::vector<WarpMarker> dragWarpStart;
    int dragWarpIndex = -1;
    int64_t dragWordStart = 0;
    bool dragPinNeighbours = false;
    int hoveredWarpIndex = -1;
    int64_t hoveredWordStart = 0;
    int dragMarkerId = -1;
    int dragClipId = -1;  // by id: an undo or a re-time during the drag may reorder the clips
    int dragTrack = -1;
    int64_t dragStartValue = 0;
    double dragStartViewStart = 0.0;
    double dragStartSpp = 1000.0;
    int dragStartHeight = 0;
    float dragStartFloat = 0.0f;
    juce::Point<int> pressPoint;
    int64_t pressPosition = 0;
    bool dragMoved = false;
    int hoveredClip = -1;
    int lastMouseX = 0;
    int64_t dragFadeEdge = 0;
    ClipPart hoveredPart = ClipPart::none;

    //==============================================================================
    // Gestures (TimelineGestures.cpp, TimelineDrag.cpp, TimelineHover.cpp, TimelineHooks.cpp).
    ui::HiddenDrag hiddenDrag;  // hides the pointer while a header slider is dragged
    bool pointerMovedFar = false;  // 4 px from the press at some point of this gesture
    const Session* gestureSession = nullptr;   // what the gesture started on
    std::vector<uint64_t> gestureRecordings;   // its tracks' recording serials

    template <typename Callback, typename... Args>
    static void notify (const Callback& callback, Args&&... args)
    {
        if (callback)
            callback (std::forward<Args> (args)...);
    }

    bool hasTracks() const noexcept { return session != nullptr && ! session->tracks.empty(); }
    /** Something to fit: a take being recorded, the recordings of the Original view, or a line the
        Timed view places. */
    bool hasContentToFit() const;
    /** The index of the clip being dragged, -1 once it is gone. */
    int dragClipIndex() const;
    /** True when the pointer is, or has been, 4 px or more from the press: a drag, not a click. */
    bool wasDragged (const juce::MouseEvent& e);
    void rememberGestureSession();
    bool gestureSessionChanged() const;
    void emptyTimeSelection();
    /** Custom lane heights, taken from what is shown unless there is one per track already. */
    void customiseLaneHeights();
    void selectOnly (int clip);

    void pressHeader (const juce::MouseEvent& e);
    void pressRulerOrStrip (const juce::MouseEvent& e);
    void pressLanes (const juce::MouseEvent& e);
    void selectOnPress (const juce::MouseEvent& e, int clip, ClipPart part);
    void startClipGesture (int clip, ClipPart part);
    void showTimelineMenu (const juce::MouseEvent& e, bool atPointer);
    void commitClipGesture (const juce::MouseEvent& e, int clip);

    void dragStep (const juce::MouseEvent& e);
    void scrollAtEdge (float x);
    void dragClipGesture (const juce::MouseEvent& e, int clip);
    void dragFadeShape (const juce::MouseEvent& e, int clip);
    void dragWarpMarker (const juce::MouseEvent& e, int clip);
    void dragRulerZoom (const juce::MouseEvent& e);
    void dragLoop (const juce::MouseEvent& e);

    bool doubleClickWarp (const juce::MouseEvent& e, const ClipHit& hit);
    void updateCursor (juce::Point<int> point, const ClipHit& hit);

    juce::MouseEvent hookEvent (juce::Point<int> p, int modifiers, juce::Point<int> pressedAt, juce::Time time,
                                int clicks, bool dragged);

    // Painting's helpers and caches (TimelinePaint*.cpp).
    void paintOverlays (juce::Graphics& g);
    void paintStrip (juce::Graphics& g);
    void paintMarkers (juce::Graphics& g, juce::Rectangle<int> ruler);
    void paintLeftOutMarks (juce::Graphics& g, juce::Rectangle<int> ruler);
    void paintLiveTake (juce::Graphics& g, int track, juce::Rectangle<int> lane,
                        const std::vector<std::pair<float, float>>& peaks);
    void paintBleedRegions (juce::Graphics& g, int track, juce::Rectangle<int> lane);
    void paintClip (juce::Graphics& g, int clip, juce::Rectangle<int> lane);
    /** Clips narrower than compactClipWidth, with every layer a wide clip has, composed column by
        column in one opaque layer over the lane's background and grid: in the Original view the bleed
        regions under them, and with crossfades the crossfade zones over them. */
    void paintCompactClips (juce::Graphics& g, int track, juce::Rectangle<int> lane, const std::vector<int>& clips,
                            bool withCrossfades);
    /** The clips paintLane draws in a lane: those narrower than compactClipWidth, and the others. */
    void laneClips (const juce::Graphics& g, int track, juce::Rectangle<int> lane, std::vector<int>& narrow,
                    std::vector<int>& wide) const;
    /** Whether a lane's narrow clips are composed with its crossfades over them. */
    bool composesCrossfades (int track, const std::vector<int>& narrow);
    /** The runs of a lane's columns within region (counted from the lane's left edge) that its kept
        picture lacks; forgets the columns of clips whose look changed. */
    std::vector<juce::Range<int>> compactColumnsToCompose (int track, juce::Rectangle<int> lane, const std::vector<int>& clips,
                                                          bool withCrossfades, juce::Rectangle<int> region);
    /** Composes columns [columns) of a lane's narrow clips into its kept picture, through pixels
        (the picture's, opened for writing). Reads the view and the session only, through caches
        already made, so lanes can be composed side by side. */
    void composeCompactColumns (ColumnComposer& composer, paintkit::CompactScratch& scratch, int track,
                                juce::Rectangle<int> lane, const std::vector<int>& clips, juce::Range<int> columns,
                                const juce::Image::BitmapData& pixels) const;
    /** Before the lanes are painted: when several lanes lack many composed columns, composes them on
        threads of their own; with a compose budget, composes here whatever they lack, until it is spent. */
    void composeCompactLanes (const juce::Graphics& g);
    /** Once a paint, before the first lane with narrow clips: forgets the composed lanes when
        anything they share has changed, or only the columns of the lines that changed, and then
        notes which lanes show a clip too wide to compose. */
    void checkCompactPictures();
    /** After the lines changed in a view that did not: forgets the columns of each line drawn
        otherwise than before, in every lane whose picture can be kept. False when none can. */
    bool forgetChangedCompactColumns (paintkit::CompactPictures& pictures, const paintkit::CompactLines& now);
    /** The session's lines as the composed lanes would draw them now. */
    paintkit::CompactLines compactLines() const;
    uint64_t paintCount = 0;
    double composeBudget = 0.0;    // ms a paint may spend composing, 0 for no limit
    double composeDeadline = 0.0;  // when this paint's composing stops (ms counter), with a budget
    bool composeLeft = false;      // this paint left columns to compose
    bool composedInPaint = false;  // this paint has composed columns: with a budget spent, it stops
    bool composeOverdue() const;
    /** The look a narrow clip is composed with: bit 0 selected, bit 1 hovered. */
    uint8_t compactLook (int clip) const;
    /** The x and width of clipBounds for clip c with its line placed at line. */
    std::pair<double, double> clipSpanX (const Clip& c, int64_t line) const;
    /** How a clip's waveforms are drawn: its envelope (when it changes anything) and its warp. */
    struct ClipWave
    {
        ClipEnvelope envelope;
        bool enveloped = false;
        const std::vector<WarpMarker>* warp = nullptr;
        int64_t fadeIn = 0, fadeOut = 0;  // the fades drawn
    };
    ClipWave clipWave (int clip, int64_t audioStartPosition) const;
    struct GridLine
    {
        int x;
        juce::Colour colour;
    };
    std::vector<GridLine> gridLines (juce::Rectangle<int> lane) const;
    // Narrower clips are composed rather than drawn shape by shape: at a whole-session zoom thousands
    // of them share a lane's columns.
    static constexpr float compactClipWidth = 10.0f;
    void paintFadeCurve (juce::Graphics& g, juce::Rectangle<float> clip, int64_t length, bool fadeOut, float curve,
                         float pivot) const;
    void paintWarpStrip (juce::Graphics& g, int clip, juce::Rectangle<float> bounds, int64_t audioStartPosition);
    void paintClipHandles (juce::Graphics& g, int clip, juce::Rectangle<float> bounds);
    void paintClipLabels (juce::Graphics& g, int clip, juce::Rectangle<float> bounds);
    /** Crossfade zones of a track's lane; with shapesComposed only their edge handles. */
    void paintCrossfades (juce::Graphics& g, int track, juce::Rectangle<int> lane, bool shapesComposed = false);
    /** Where two pieces of a track's recording, shifted differently, overlap on the Timed timeline:
        each zone's left and right x (at least 2 px apart), left to right. */
    std::vector<std::pair<float, float>> crossfadeZones (int track) const;
    /** The same zones as timeline positions: where each starts and ends. */
    std::vector<std::pair<int64_t, int64_t>> crossfadeSpans (int track) const;
    /** The clips of a track that paintLane must visit, in list order: those near the clip region,
        and those whose retake arrow may reach into it. */
    std::vector<int> clipsToPaint (const juce::Graphics& g, int track, juce::Rectangle<int> lane) const;
    /** The pointer in this component while it is over it. */
    std::optional<juce::Point<int>> pointerOverView() const;

    // By TrackAudio serial, so no cache keeps a replaced recording alive.
    mutable std::map<uint64_t, float> dbFloorCache;
    mutable std::map<uint64_t, PeakLevels> peakLevelCache;
    // A track without a recording has no serial: its levels are kept with the peaks they were built
    // from, and built again when those differ.
    mutable PeakLevels unownedPeakLevels;
    mutable std::vector<float> unownedPeakMin, unownedPeakMax;

    // Each track's lines at their Original places (left-out ones too), for the bleed colours.
    mutable std::vector<SpanList> originalLines;
    mutable TimelineIndex::Key originalLinesKey;

    std::unique_ptr<paintkit::CompactPictures> compactPictures;
    std::unique_ptr<juce::Drawable> anchorIcon;  // made on first use
    bool anchorIconTried = false;

    friend struct TimelineViewProbe;  // tests pose hover and drag states

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimelineView)
};

/** A lane meter's peak: "-6.0 dB", at least -100 dB, "-inf dB" for silence. */
juce::String meterPeakText (float linear);

/** True while snapping is suspended: the key that types Q is held, or Alt. */
bool isSnapSuspended (const juce::MouseEvent& event);
bool isSnapSuspended (juce::ModifierKeys modifiers);

} // namespace vl
