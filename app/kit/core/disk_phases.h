#pragma once
// The phases of the sessions of the disk and apps modules (each session is
// in its own file, on `ModuleSession`, module_session.h).
#include "kit/core/session_phase.h"

namespace sorvel::kit {

enum class AppsPhaseKind { failed, idle, scanning, ready, removing, done };
enum class ClutterPhaseKind { failed, idle, scanning, ready, trashing, done };
enum class SpaceMapPhaseKind { failed, idle, scanning, ready, trashing };
enum class CloudPhaseKind { failed, idle, scanning, ready, freeing, done };
using AppsPhase = SessionPhase<AppsPhaseKind>;
using ClutterPhase = SessionPhase<ClutterPhaseKind>;
using SpaceMapPhase = SessionPhase<SpaceMapPhaseKind>;
using CloudPhase = SessionPhase<CloudPhaseKind>;

}  // namespace sorvel::kit
