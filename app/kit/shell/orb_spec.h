#pragma once
// The action orb of a module page: for every module and session phase, its
// label, whether it is enabled, the progress its ring shows and what
// pressing it does. The spec is rebuilt from the live sessions at every
// read; `OrbSpec::perform` runs its action on the main thread.
#include <QString>
#include <optional>

#include "kit/core/module.h"

namespace sorvel::kit {

class AppModel;

// What pressing the orb does.
enum class OrbAction {
  primary,          // the app model's primaryAction (tune-up, cleanup)
  start,            // the module's first work: scan, analyze or load
  cancel,           // cancel the session's running task
  wait,             // nothing: the work cannot be stopped
  apply,            // the module's second work on its selection
  confirmUninstall, // raise the uninstall confirmation
  reset,            // "Hecho": back to the module's starting point
};

struct OrbSpec {
  QString label;
  // None: no ring; -1: an endless ring; 0 to 1: a ring filled that far.
  std::optional<double> progress;
  bool enabled = true;
  OrbAction action = OrbAction::wait;

  // The orb of `module` now. Tools and activity have none (PageStage::showsOrb).
  static OrbSpec of(const AppModel& model, Module module);
  // Runs `action` for `module` on the app model's sessions.
  static void perform(AppModel& model, Module module, OrbAction action);

  bool operator==(const OrbSpec&) const = default;
};

}  // namespace sorvel::kit
