#pragma once
#include <cstdint>
#include <vector>

#include "shell/SettingsStore.h"

namespace kst {

class MainFrameCore;

// Overlay blocks the scene windows rewrite after a change.
namespace scene_block {
constexpr uint16_t kCommonView = 10004;
constexpr uint16_t kArena = 10022;
constexpr uint16_t kCircle = 10025;
constexpr uint16_t kSequence = 10030;
constexpr uint16_t kStaticZone = 10076;
constexpr uint16_t kDynamicZone = 10077;
constexpr uint16_t kSequenceStep = 10090;
constexpr uint16_t kFiberTimes = 10098;
} // namespace scene_block

// One changed block of the current experiment overlay, through the main frame's store (in place,
// appended, or the whole file where the block cannot be updated on its own).
OverlaySave WriteSceneBlock(MainFrameCore& core, uint16_t id, int32_t a, int32_t b = -1, int32_t c = -1);
// The whole overlay settings file.
OverlaySave SaveSceneOverlay(MainFrameCore& core);
// The background job that brings every session of the current experiment up to a scene change
// (kind 0 rewrite the scenes, 2 a zone added, 6 zone `a` deleted); nothing without an experiment.
void StartSceneOverlayJob(MainFrameCore& core, int kind, int a = -1, int b = -1);

// The other tracking sources of the group of source: every other source that may track while the
// source may (their zone lists are kept alike); empty outside a group.
std::vector<int> SceneGroupOf(int source);

} // namespace kst
