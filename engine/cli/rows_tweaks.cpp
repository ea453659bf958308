// Dispatch rows of the tweak subcommands. Each builds the run's tweak
// service right before its one call and releases it within the row.
#include "cli/dispatch.h"
#include "cli/forms_system.h"
#include "cli/forms_tweaks.h"
#include "core/system/tweaks/service.h"

namespace sorvel::cli {
nlohmann::json row(const cmd::Tweaks&, Context& context) {
  tweaks::Tweaks service = tweaks::Tweaks::for_env(context.env);
  // The assignments after result_object add "machine" and "platform" as keys next to "event" and
  // "tweaks" in the one result object.
  nlohmann::json out = result_object("tweaks", "tweaks", service.status());
  out["machine"] = service.machine();
  out["platform"] = platform_name(context.env.platform());
  return out;
}

nlohmann::json row(const cmd::TweakApply& command, Context& context) {
  tweaks::Tweaks service = tweaks::Tweaks::for_env(context.env);
  // The ids and the restore_point flag come straight from the command line, and progress lines go
  // to the run's sink.
  return result_object("tweak_report", "report", service.apply(command.ids, command.restore_point, context.sink));
}

nlohmann::json row(const cmd::TweakUndo& command, Context& context) {
  // With --all the ids are empty, which undoes every journalled tweak.
  tweaks::Tweaks service = tweaks::Tweaks::for_env(context.env);
  return result_object("tweak_report", "report", service.undo(command.ids, context.sink));
}

nlohmann::json row(const cmd::RestorePoints&, Context& context) {
  // The service is held const, so only its const members can be called through it here.
  const tweaks::Tweaks service = tweaks::Tweaks::for_env(context.env);
  // This row's value goes under "list", not "report".
  return result_object("restore_points", "list", service.restore_points());
}

nlohmann::json row(const cmd::RestorePointCreate& command, Context& context) {
  tweaks::Tweaks service = tweaks::Tweaks::for_env(context.env);
  return result_object("restore_point_report", "report", service.create_restore_point(command.description));
}

// Shares the restore_point_report event with restore-point-create, so the event name alone does
// not tell the two apart.
nlohmann::json row(const cmd::RestorePointEnable&, Context& context) {
  const tweaks::Tweaks service = tweaks::Tweaks::for_env(context.env);
  return result_object("restore_point_report", "report", service.enable_restore_points());
}

nlohmann::json row(const cmd::Journal&, Context& context) {
  const tweaks::Tweaks service = tweaks::Tweaks::for_env(context.env);
  // The result object's value is keyed "journal", the same as its event name.
  return result_object("journal", "journal", service.journal());
}

}  // namespace sorvel::cli
