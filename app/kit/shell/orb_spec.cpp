/*
 * Decides what the action orb shows for each module and what pressing it does. OrbSpec::of reads
 * the current session's phase and returns a label, optional progress, an enabled flag and an
 * OrbAction; perform takes that action back with the module and routes it to the matching session.
 * Tune-up and cleanup share the cleanup session and always send primary, leaving the choice to
 * AppModel::primaryAction, while the other modules name start, cancel, apply, reset or wait
 * directly.
 */
#include "kit/shell/orb_spec.h"

#include "kit/protection/protection_session.h"
#include "kit/shell/app_model.h"

namespace sorvel::kit {
namespace {

// Builds the OrbSpec in field order: label, progress, enabled, action; progress stays empty unless
// given.
OrbSpec spec(const char* label, OrbAction action, bool enabled = true, std::optional<double> progress = {}) {
  return {QString::fromUtf8(label), progress, enabled, action};
}

// The progress value that waiting and stop pass for an endless ring, unlike the cleanup session's
// measured progress.
constexpr double endless = -1.0;

OrbSpec analyze() { return spec("Analizar", OrbAction::start); }
OrbSpec retry() { return spec("Reintentar", OrbAction::start); }
// "Espera" with an endless ring; disabled where nothing about the work may be
// pressed at all (an uninstall, automation loading or applying).
OrbSpec waiting(bool enabled = true) { return spec("Espera", OrbAction::wait, enabled, endless); }
OrbSpec stop() { return spec("Detener", OrbAction::cancel, true, endless); }
OrbSpec finished() { return spec("Hecho", OrbAction::reset); }

}  // namespace

OrbSpec OrbSpec::of(const AppModel& model, Module module) {
  switch (module) {
    case Module::tuneup:
    case Module::cleanup: {
      const CleanupSession& s = model.session();
      using K = CleanupPhase::Kind;
      switch (s.phase().kind) {
        case K::idle: return spec("Analizar", OrbAction::primary);
        case K::scanning:
        // Scanning and cleaning show the session's own progress instead of the endless ring, and
        // stay enabled so the press cancels through primaryAction.
        case K::cleaning: return spec("Detener", OrbAction::primary, true, s.progress());
        // Disabled at zero selected bytes, the same test requestClean makes before it does
        // anything.
        case K::results: return spec("Limpiar", OrbAction::primary, s.selectedBytes() != 0);
        case K::done: return spec("Hecho", OrbAction::primary);
        case K::failed: return spec("Reintentar", OrbAction::primary);
      }
      // Reached only for a phase kind outside the listed cases; it then falls to the empty
      // disabled orb at the end.
      break;
    }
    case Module::protection: {
      using K = ProtectionPhaseKind;
      switch (model.protection().phase().kind) {
        case K::idle: return analyze();
        case K::scanning: return waiting();
        case K::ready: return spec("Revisar", OrbAction::start);
        case K::failed: return retry();
      }
      break;
    }
    case Module::speed: {
      const MaintenanceSession& s = model.maintenance();
      using K = MaintenancePhaseKind;
      switch (s.phase().kind) {
        case K::idle: return analyze();
        case K::probing:
        case K::running: return waiting();
        case K::ready: return spec("Ejecutar", OrbAction::apply, !s.selected().isEmpty());
        case K::done: return finished();
        case K::failed: return retry();
      }
      break;
    }
    case Module::automation: {
      const AutomationSession& s = model.automation();
      using K = AutomationPhaseKind;
      switch (s.phase().kind) {
        case K::idle: return analyze();
        case K::loading:
        // Both phases show a disabled wait, and the reset branch below also refuses to act in
        // them.
        case K::applying: return waiting(false);
        case K::ready: return spec("Aplicar", OrbAction::apply, !s.selection().isEmpty());
        case K::done: return finished();
        case K::failed: return retry();
      }
      break;
    }
    case Module::apps: {
      const AppsSession& s = model.apps();
      using K = AppsPhaseKind;
      switch (s.phase().kind) {
        case K::idle: return analyze();
        case K::scanning: return stop();
        // Ready only raises the uninstall confirmation flag; this orb never starts the removal
        // itself.
        case K::ready: return spec("Desinstalar", OrbAction::confirmUninstall, !s.selected().isEmpty());
        case K::removing: return waiting(false);
        case K::done: return finished();
        case K::failed: return retry();
      }
      break;
    }
    case Module::clutter: {
      const ClutterSession& s = model.clutter();
      using K = ClutterPhaseKind;
      switch (s.phase().kind) {
        case K::idle: return analyze();
        case K::scanning: return stop();
        case K::ready: return spec("A la Papelera", OrbAction::apply, !s.selection().isEmpty());
        case K::trashing: return waiting();
        case K::done: return finished();
        case K::failed: return retry();
      }
      break;
    }
    case Module::spacemap: {
      const SpaceMapSession& s = model.spaceMap();
      using K = SpaceMapPhaseKind;
      switch (s.phase().kind) {
        case K::idle: return analyze();
        case K::scanning: return stop();
        case K::ready:
          // With nothing selected the ready map offers a new measurement; otherwise the Trash
          // button is enabled, since a selection exists.
          if (s.selection().isEmpty()) return spec("Volver a medir", OrbAction::start);
          return spec("A la Papelera", OrbAction::apply);
        case K::trashing: return waiting();
        case K::failed: return retry();
      }
      break;
    }
    case Module::cloud: {
      const CloudSession& s = model.cloud();
      using K = CloudPhaseKind;
      switch (s.phase().kind) {
        case K::idle: return analyze();
        case K::scanning: return stop();
        case K::ready:
          // A report with no summaries offers a new search; with no report at all it falls to
          // "Liberar", enabled by the selection.
          if (s.report() && s.report()->summaries.empty()) return spec("Volver a buscar", OrbAction::start);
          return spec("Liberar", OrbAction::apply, !s.selection().isEmpty());
        case K::freeing: return waiting();
        case K::done: return finished();
        case K::failed: return retry();
      }
      break;
    }
    case Module::tools:
    case Module::activity: break;
  }
  // Tools, activity and any case that breaks out above get a disabled wait orb with an empty
  // label, which perform ignores.
  return spec("", OrbAction::wait, false);
}

void OrbSpec::perform(AppModel& model, Module module, OrbAction action) {
  switch (action) {
    case OrbAction::wait: return;
    // primaryAction re-reads the cleanup phase itself, so the orb's label and the action taken
    // follow the same session state.
    case OrbAction::primary: model.primaryAction(); return;
    case OrbAction::confirmUninstall: model.setConfirmUninstall(true); return;
    // Only apps, clutter, spacemap and cloud cancel here; the cleanup session's stop orb goes
    // through primary instead.
    case OrbAction::cancel:
      switch (module) {
        case Module::apps: model.apps().cancel(); return;
        case Module::clutter: model.clutter().cancel(); return;
        case Module::spacemap: model.spaceMap().cancel(); return;
        case Module::cloud: model.cloud().cancel(); return;
        default: return;
      }
    case OrbAction::reset:
      // Each reset is ignored while its session works (the orb never offers it then).
      switch (module) {
        case Module::speed: model.maintenance().reset(); return;
        case Module::automation: {
          AutomationSession& s = model.automation();
          // Automation's reset is done here step by step: refused while loading or applying, then
          // the report cleared, the settings tab chosen and the phase set to ready rather than
          // idle.
          if (s.phase().is(AutomationPhaseKind::loading) || s.phase().is(AutomationPhaseKind::applying)) return;
          s.setReport(std::nullopt);
          s.setTab(AutomationTab::settings);
          s.setPhase(AutomationPhaseKind::ready);
          return;
        }
        case Module::apps: model.apps().reset(); return;
        case Module::clutter: model.clutter().reset(); return;
        case Module::cloud: model.cloud().reset(); return;
        default: return;
      }
    // The start and apply operations of the other sessions arrive with their
    // modules' pages; until then the orb shows its label and does nothing.
    case OrbAction::start:
      switch (module) {
        // Protection's ready label "Revisar" also arrives here, so reviewing runs a fresh scan.
        case Module::protection: model.protection().scan(); return;
        case Module::speed: model.maintenance().analyze(); return;
        case Module::cloud: model.cloud().scan(); return;
        case Module::spacemap: model.spaceMap().scan(); return;
        case Module::clutter: model.clutter().scan(); return;
        case Module::apps: model.apps().scan(); return;
        case Module::automation: model.automation().load(); return;
        default: return;
      }
    case OrbAction::apply:
      switch (module) {
        case Module::speed: model.maintenance().runSelected(); return;
        // The model is passed as the record context so each session can write its history;
        // automation takes its address instead.
        case Module::cloud: model.cloud().freeSelected(model); return;
        case Module::spacemap: model.spaceMap().trashSelected(model); return;  // at once, without a confirmation
        case Module::clutter: model.clutter().trashSelected(model); return;    // at once, without a confirmation
        case Module::automation: model.automation().applySelected(&model); return;
        default: return;
      }
  }
}

}  // namespace sorvel::kit
