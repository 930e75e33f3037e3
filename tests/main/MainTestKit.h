#pragma once

#include "main/MainComponent.h"

#include <memory>

namespace vl::test
{

/** The editor as the headless mode builds it (no audio device), at its default size. */
std::unique_ptr<MainComponent> makeEditor();

/** Puts session into the editor the way opening does: a fresh history, then a re-time. */
void showSession (MainComponent& editor, Session session);

} // namespace vl::test
