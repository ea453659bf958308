#pragma once
// The engine's data folder: where the tweak journal, the preinstalled-
// application journal, the game-mode session and, under a test home, the
// simulated system files lie.
#include <filesystem>

#include "core/base/env.h"

namespace sorvel::tweaks {

// Under a test home: the folder ".sorvel" in it. Otherwise the folder
// "Sorvel" in the user's data folder as the platform defines it: on Linux
// $XDG_DATA_HOME (when set to an absolute path) else ~/.local/share; on
// macOS ~/Library/Application Support; on Windows %APPDATA%; when the
// platform defines none, ".sorvel/Sorvel" in the home. Creates nothing.
std::filesystem::path data_dir(const Env& env);

}  // namespace sorvel::tweaks
