#pragma once
// Dispatch: one row per subcommand. Each row computes its operation's
// arguments from the option fields, calls the operation once, and returns
// the whole result object ("event" with the result name, and the row's
// further keys). `dispatch` writes that object as the run's one result line.
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

#include "cli/commands.h"
#include "cli/output.h"
#include "core/base/env.h"
#include "core/base/events.h"

namespace sorvel::cli {

// What a row may use besides its option fields. Rows that report progress
// pass `sink` to their operation; no other row writes a progress line.
struct Context {
  const Env& env;
  ProgressSink sink;
};

// A row's result object: "event" with the result name, and `key` with `value`.
inline nlohmann::json result_object(std::string_view event, std::string_view key, nlohmann::json value) {
  nlohmann::json out = nlohmann::json::object();
  out["event"] = event;
  out[std::string(key)] = std::move(value);
  return out;
}

nlohmann::json row(const cmd::Rules&, Context&);
nlohmann::json row(const cmd::Scan&, Context&);
nlohmann::json row(const cmd::Clean&, Context&);
nlohmann::json row(const cmd::System&, Context&);
StreamedResult row(const cmd::Lens&, Context&);
nlohmann::json row(const cmd::LargeFiles&, Context&);
nlohmann::json row(const cmd::Duplicates&, Context&);
nlohmann::json row(const cmd::TrashFiles&, Context&);
nlohmann::json row(const cmd::Apps&, Context&);
nlohmann::json row(const cmd::Uninstall&, Context&);
nlohmann::json row(const cmd::Startup&, Context&);
nlohmann::json row(const cmd::StartupRemove&, Context&);
nlohmann::json row(const cmd::Machine&, Context&);
nlohmann::json row(const cmd::StartupToggle&, Context&);
nlohmann::json row(const cmd::Preinstalled&, Context&);
nlohmann::json row(const cmd::PreinstalledRemove&, Context&);
nlohmann::json row(const cmd::PreinstalledRestore&, Context&);
nlohmann::json row(const cmd::Games&, Context&);
nlohmann::json row(const cmd::GameModeStart&, Context&);
nlohmann::json row(const cmd::GameModeStop&, Context&);
nlohmann::json row(const cmd::GameModeStatus&, Context&);
nlohmann::json row(const cmd::GameNetwork&, Context&);
nlohmann::json row(const cmd::Tweaks&, Context&);
nlohmann::json row(const cmd::TweakApply&, Context&);
nlohmann::json row(const cmd::TweakUndo&, Context&);
nlohmann::json row(const cmd::Journal&, Context&);
nlohmann::json row(const cmd::RestorePoints&, Context&);
nlohmann::json row(const cmd::RestorePointCreate&, Context&);
nlohmann::json row(const cmd::RestorePointEnable&, Context&);

// Runs the chosen subcommand's row and writes its result line.
void dispatch(const Commands& command, Context& context);

}  // namespace sorvel::cli
