#pragma once

#include "main/MainComponent.h"
#include "tests/support/TempHome.h"
#include "tests/support/ui/Gui.h"

#include <memory>

namespace vl::test
{

/** A small spoken session at 48 kHz: `tracks` speakers, 10 s each, taking turns. Track t speaks at
    (0.5 + 2.5 t) s for 1.5 s and again at (5 + 2.5 t) s for 1 s (the lines of later tracks wrap
    round within the 10 s), each line a quiet tone with 0.1 s of audio either side. The gaps are
    longer than the default rules allow, so the Timed view is shorter than the Original. */
Session spokenSession (int tracks = 2);

/** An editor on a fresh HOME with the framework's GUI and the editor's look, showing a session. */
struct EditorScene
{
    explicit EditorScene (Session session, bool withAudio = false);
    ~EditorScene();

    /** The clip index of the clip with this id; -1 when there is none. */
    int indexOf (int clipId) const;
    /** Where a clip's line starts on the shown timeline. */
    int64_t lineStart (int clipId) const;

    TempHome home;
    ScopedGui gui;
    std::unique_ptr<MainComponent> editor;
};

} // namespace vl::test
