#pragma once

#include "session/Session.h"

#include <memory>

namespace vl::test
{

/** A session built from what a file held, as the main component builds it once the recordings are
    loaded; here each track gets an empty recording that carries the saved path and name. Header-only,
    so the fuzz target can use it without linking the test support library. */
inline Session sessionFromSaved (const SavedSession& saved)
{
    Session session;
    session.sampleRate = saved.sampleRate;
    session.edit = saved.edit;
    takeSavedWork (session, saved);

    for (const auto& t : saved.tracks)
    {
        Track track;
        auto audio = std::make_shared<TrackAudio>();
        audio->path = t.file.getFullPathName();
        audio->name = t.name;
        track.audio = std::move (audio);
        takeSavedTrack (track, t);
        session.tracks.push_back (std::move (track));
    }

    return session;
}

} // namespace vl::test
