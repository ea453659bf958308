// Rows whose operations are not in this build yet. Each one is an internal
// failure (status 101, message on standard error), never a made-up result.
// When an area's operations land, its rows move to that area's own
// rows_<area>.cpp and leave this file.
#include <stdexcept>

#include "cli/dispatch.h"

namespace sorvel::cli {

nlohmann::json row(const cmd::Rules&, Context&) {
  throw std::runtime_error("rules is not available in this build yet");
}

nlohmann::json row(const cmd::Scan&, Context&) {
  throw std::runtime_error("scan is not available in this build yet");
}

nlohmann::json row(const cmd::Clean&, Context&) {
  throw std::runtime_error("clean is not available in this build yet");
}

nlohmann::json row(const cmd::Apps&, Context&) {
  throw std::runtime_error("apps is not available in this build yet");
}

nlohmann::json row(const cmd::Uninstall&, Context&) {
  throw std::runtime_error("uninstall is not available in this build yet");
}

nlohmann::json row(const cmd::Startup&, Context&) {
  throw std::runtime_error("startup is not available in this build yet");
}

nlohmann::json row(const cmd::StartupRemove&, Context&) {
  throw std::runtime_error("startup-remove is not available in this build yet");
}

nlohmann::json row(const cmd::StartupToggle&, Context&) {
  throw std::runtime_error("startup-toggle is not available in this build yet");
}

nlohmann::json row(const cmd::Preinstalled&, Context&) {
  throw std::runtime_error("preinstalled is not available in this build yet");
}

nlohmann::json row(const cmd::PreinstalledRemove&, Context&) {
  throw std::runtime_error("preinstalled-remove is not available in this build yet");
}

nlohmann::json row(const cmd::PreinstalledRestore&, Context&) {
  throw std::runtime_error("preinstalled-restore is not available in this build yet");
}

nlohmann::json row(const cmd::Games&, Context&) {
  throw std::runtime_error("games is not available in this build yet");
}

nlohmann::json row(const cmd::GameModeStart&, Context&) {
  throw std::runtime_error("game-mode-start is not available in this build yet");
}

nlohmann::json row(const cmd::GameModeStop&, Context&) {
  throw std::runtime_error("game-mode-stop is not available in this build yet");
}

nlohmann::json row(const cmd::GameModeStatus&, Context&) {
  throw std::runtime_error("game-mode-status is not available in this build yet");
}

nlohmann::json row(const cmd::GameNetwork&, Context&) {
  throw std::runtime_error("game-network is not available in this build yet");
}

nlohmann::json row(const cmd::Tweaks&, Context&) {
  throw std::runtime_error("tweaks is not available in this build yet");
}

nlohmann::json row(const cmd::TweakApply&, Context&) {
  throw std::runtime_error("tweak-apply is not available in this build yet");
}

nlohmann::json row(const cmd::TweakUndo&, Context&) {
  throw std::runtime_error("tweak-undo is not available in this build yet");
}

nlohmann::json row(const cmd::Journal&, Context&) {
  throw std::runtime_error("journal is not available in this build yet");
}

nlohmann::json row(const cmd::RestorePoints&, Context&) {
  throw std::runtime_error("restore-points is not available in this build yet");
}

nlohmann::json row(const cmd::RestorePointCreate&, Context&) {
  throw std::runtime_error("restore-point-create is not available in this build yet");
}

nlohmann::json row(const cmd::RestorePointEnable&, Context&) {
  throw std::runtime_error("restore-point-enable is not available in this build yet");
}

}  // namespace sorvel::cli
