/*
 * Maps each module's session phase onto the shared stage enumeration, then derives from that stage
 * the sidebar mark, the orb's presence, the failure text and the page wording. Every function
 * reads the app model afresh, so its answer changes as soon as a session does. `stage` is the base
 * that `badge` switches on, while `busyWords` and `outcomeWords` read each session's own phase
 * kind to pick their titles and counts. `StageHold` sits downstream: a caller feeds it live stages
 * through `follow`, and it republishes them through `shownChanged`, holding back only the step
 * from busy to a finished stage.
 */
#include "kit/shell/page_stage.h"

#include "kit/core/byte_format.h"
#include "kit/protection/protection_session.h"
#include "kit/shell/app_model.h"

namespace sorvel::kit {
namespace {

// The stage of a session whose phase enumeration has the usual cases; `busy`
// and `results` list the session's own cases for those stages.
template <class Kind>
StagePhase stageOf(Kind kind, std::initializer_list<Kind> busy, std::initializer_list<Kind> results) {
  // Failed and idle are tested before the lists, and every kind in neither list, such as a
  // session's done case, ends at done.
  if (kind == Kind::failed) return StagePhase::failed;
  if (kind == Kind::idle) return StagePhase::idle;
  for (Kind k : busy)
    if (k == kind) return StagePhase::busy;
  for (Kind k : results)
    if (k == kind) return StagePhase::results;
  return StagePhase::done;
}

// Relies on each phase type having a `kind` enumeration with a `failed` case and a `failure`
// member; any other kind yields none.
template <class Phase>
std::optional<QString> failureOf(const Phase& phase) {
  if (phase.kind == decltype(phase.kind)::failed) return phase.failure;
  return std::nullopt;
}

}  // namespace

namespace PageStage {

StagePhase stage(const AppModel& model, Module module) {
  switch (module) {
    case Module::tuneup:
    // Tune-up and cleanup read the one shared `session()`, so their two pages always report the
    // same stage.
    case Module::cleanup: return stagePhase(model.session().phase());
    case Module::protection: {
      using K = ProtectionPhaseKind;
      return stageOf(model.protection().phase().kind, {K::scanning}, {K::ready});
    }
    case Module::speed: {
      using K = MaintenancePhaseKind;
      return stageOf(model.maintenance().phase().kind, {K::probing, K::running}, {K::ready});
    }
    case Module::automation: {
      using K = AutomationPhaseKind;
      return stageOf(model.automation().phase().kind, {K::loading, K::applying}, {K::ready});
    }
    case Module::apps: {
      using K = AppsPhaseKind;
      return stageOf(model.apps().phase().kind, {K::scanning, K::removing}, {K::ready});
    }
    case Module::clutter: {
      using K = ClutterPhaseKind;
      return stageOf(model.clutter().phase().kind, {K::scanning, K::trashing}, {K::ready});
    }
    case Module::spacemap: {
      // Moving the selection to the Trash keeps the map on screen.
      using K = SpaceMapPhaseKind;
      // Trashing is listed under results, not busy, so the sidebar shows the ready mark during the
      // move rather than a busy one.
      return stageOf(model.spaceMap().phase().kind, {K::scanning}, {K::ready, K::trashing});
    }
    case Module::cloud: {
      using K = CloudPhaseKind;
      return stageOf(model.cloud().phase().kind, {K::scanning, K::freeing}, {K::ready});
    }
    // These two have no session; `badge` filters their constant results out, so they never get a
    // ready mark.
    case Module::tools:
    case Module::activity: return StagePhase::results;
  }
  // Reached only when `module` holds a value outside the listed cases.
  return StagePhase::idle;
}

std::optional<SidebarBadge> badge(const AppModel& model, Module module) {
  switch (stage(model, module)) {
    case StagePhase::idle:
    case StagePhase::failed:
    case StagePhase::done: return std::nullopt;
    case StagePhase::busy:
      // Only the shared cleanup session passes a fraction; every other busy module gets a mark
      // without one.
      if (module == Module::tuneup || module == Module::cleanup) return SidebarBadge::busy(model.session().progress());
      return SidebarBadge::busy();
    case StagePhase::results:
      if (module == Module::tools || module == Module::activity) return std::nullopt;
      return SidebarBadge::ready();
  }
  return std::nullopt;
}

bool showsOrb(const AppModel& model, Module module) {
  switch (module) {
    case Module::tools:
    case Module::activity: return false;
    case Module::automation: {
      const AutomationSession& s = model.automation();
      // While not ready (loading, applying, failed, idle) the orb shows on every tab; once ready,
      // only on the recommended and settings tabs.
      if (!s.phase().is(AutomationPhaseKind::ready)) return true;
      return s.tab() == AutomationTab::recommended || s.tab() == AutomationTab::settings;
    }
    default: return true;
  }
}

std::optional<QString> failure(const AppModel& model, Module module) {
  switch (module) {
    case Module::tuneup:
    case Module::cleanup:
      if (model.session().phase().is(CleanupPhase::Kind::failed)) return model.session().phase().failure;
      return std::nullopt;
    case Module::protection: return failureOf(model.protection().phase());
    case Module::speed: return failureOf(model.maintenance().phase());
    case Module::automation: return failureOf(model.automation().phase());
    case Module::apps: return failureOf(model.apps().phase());
    case Module::clutter: return failureOf(model.clutter().phase());
    case Module::spacemap: return failureOf(model.spaceMap().phase());
    case Module::cloud: return failureOf(model.cloud().phase());
    case Module::tools:
    case Module::activity: return std::nullopt;
  }
  return std::nullopt;
}

BusyWords busyWords(const AppModel& model, Module module) {
  // Returns `other` when `second` holds, so each call lists the first-work title before the
  // second-work title; for example, apps while removing gives "Desinstalando…".
  const auto pick = [](bool second, const char* first, const char* other) {
    return QString::fromUtf8(second ? other : first);
  };
  switch (module) {
    case Module::tuneup:
    case Module::cleanup: {
      const CleanupSession& s = model.session();
      using K = CleanupPhase::Kind;
      const K kind = s.phase().kind;
      // Done counts as second work, so the cleaning title stays while a finished job is held on
      // screen. Progress starts at 1.0 (a full bar) and takes the live fraction only while
      // scanning or cleaning.
      const bool second = kind == K::cleaning || kind == K::done;
      BusyWords words{pick(second, "Analizando…", "Limpiando…"), s.status(), 1.0, std::nullopt};
      if (kind == K::scanning || kind == K::cleaning) words.progress = s.progress();
      // The found bytes appear only during first work; once cleaning or done, `found` stays empty.
      if (!second) words.found = s.foundBytes();
      return words;
    }
    case Module::protection: return {QStringLiteral("Revisando…"), model.protection().status(), {}, {}};
    case Module::speed: {
      using K = MaintenancePhaseKind;
      const K kind = model.maintenance().phase().kind;
      // Running and done read as running; probing and every other kind read as checking.
      if (kind == K::running || kind == K::done)
        return {QStringLiteral("Ejecutando…"), QStringLiteral("macOS puede pedirte tu contraseña"), {}, {}};
      return {QStringLiteral("Revisando…"), QStringLiteral("Instantáneas, Spotlight y cachés del sistema"), {}, {}};
    }
    case Module::automation: {
      using K = AutomationPhaseKind;
      const K kind = model.automation().phase().kind;
      return {pick(kind == K::applying || kind == K::done, "Reconociendo…", "Aplicando…"), model.automation().status(),
              {}, {}};
    }
    case Module::apps: {
      using K = AppsPhaseKind;
      const K kind = model.apps().phase().kind;
      return {pick(kind == K::removing || kind == K::done, "Buscando apps…", "Desinstalando…"), model.apps().status(),
              {}, {}};
    }
    case Module::clutter: {
      using K = ClutterPhaseKind;
      const K kind = model.clutter().phase().kind;
      return {pick(kind == K::trashing || kind == K::done, "Buscando…", "Ordenando…"), model.clutter().status(), {},
              {}};
    }
    case Module::spacemap:
      // The space map has one title; its status is the file count of the running measurement.
      return {QStringLiteral("Midiendo…"), ByteFormat::count(model.spaceMap().filesSeen()) + QStringLiteral(" archivos revisados"),
              {}, {}};
    case Module::cloud: {
      using K = CloudPhaseKind;
      const K kind = model.cloud().phase().kind;
      return {pick(kind == K::freeing || kind == K::done, "Buscando…", "Liberando…"), model.cloud().status(), {}, {}};
    }
    case Module::tools:
    case Module::activity: break;
  }
  // Tools and activity get empty words.
  return {};
}

std::optional<OutcomeWords> outcomeWords(const AppModel& model, Module module) {
  if (module == Module::clutter) {
    const auto& result = model.clutter().result();
    OutcomeWords words;
    // Without a result every number is zero, so the caption reads with 0 elements; the singular
    // form is used only for exactly 1.
    const std::size_t moved = result ? result->removed.size() : 0;
    words.freed = result ? result->freedBytes : 0;
    words.caption = moved == 1 ? QStringLiteral("1 elemento en la Papelera, por si los necesitas.")
                               : QString::number(moved) + QStringLiteral(" elementos en la Papelera, por si los necesitas.");
    // Clutter leaves `failureText` empty, so its failures are told with the kit's own sentence.
    words.failures = result ? static_cast<std::int64_t>(result->failures.size()) : 0;
    return words;
  }
  if (module == Module::cloud) {
    const auto& result = model.cloud().result();
    OutcomeWords words;
    const std::size_t freed = result ? result->freed.size() : 0;
    const std::size_t failed = result ? result->failures.size() : 0;
    words.freed = result ? result->freedBytes : 0;
    words.caption = freed == 1
                        ? QStringLiteral("1 archivo sigue en la nube, sin ocupar espacio en tu Mac.")
                        : QString::number(freed) + QStringLiteral(" archivos siguen en la nube, sin ocupar espacio en tu Mac.");
    words.failures = static_cast<std::int64_t>(failed);
    // Built for every count, including zero; singular only when exactly one file failed.
    words.failureText =
        failed == 1 ? QStringLiteral("1 archivo no se pudo liberar: estaba abierto o su app de la nube no lo permitió.")
                    : QString::number(failed) +
                          QStringLiteral(" archivos no se pudieron liberar: estaban abiertos o su app de la nube no lo permitió.");
    return words;
  }
  return std::nullopt;
}

}  // namespace PageStage

// Sets up the hold timer: single-shot and precise, with 0.45 s giving an interval of 450 ms. On
// timeout it shows whatever stage is pending at that moment.
StageHold::StageHold(QObject* parent) : QObject(parent) {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);  // a coarse timer may end the hold up to 5 % early
  timer_.setInterval(static_cast<int>(holdSeconds * 1000));
  connect(&timer_, &QTimer::timeout, this, [this] { show(pending_); });
}

void StageHold::follow(StagePhase live, bool instant) {
  // A repeated call with the stage already pending keeps the running wait instead of restarting
  // it; `instant` falls through and shows at once.
  if (timer_.isActive() && pending_ == live && !instant) return;  // already waiting for it
  // Any other call drops the pending stage. For example, with busy shown and done pending, an idle
  // arrival stops the timer and shows idle, so done is never shown.
  timer_.stop();
  // Busy, then done, then busy again within the hold ends here: stopping the timer is all that is
  // needed.
  if (shown_ == live) return;
  const bool finished = live == StagePhase::results || live == StagePhase::done;
  // Only busy to results or done waits. Idle to results, any change to failed, and the first
  // `follow` (when nothing is shown yet) all show at once.
  if (shown_ == StagePhase::busy && finished && !instant) {
    pending_ = live;
    timer_.start();
    return;
  }
  show(live);
}

void StageHold::show(StagePhase stage) {
  // Emits `shownChanged` only on a real change.
  if (shown_ == stage) return;
  shown_ = stage;
  emit shownChanged();
}

}  // namespace sorvel::kit

#include "moc_page_stage.cpp"
