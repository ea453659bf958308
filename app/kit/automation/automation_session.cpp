/*
 * Runs the automation module's engine work: loading the tweak listing and the lists around it,
 * applying the picked tweaks, undoing them, creating a restore point, switching login items, and
 * removing or restoring preinstalled apps. Each write goes through the write queue and is followed
 * by a `Refresh` that reads all five lists again. Only then does the code end the work and set a
 * notice. `working_` holds one key per running action so a second click on the same thing is
 * ignored. `refreshes_` and `answeredBy_` number every read so that an older answer never
 * overwrites a field a newer read has already written.
 */
#include "kit/automation/automation_session.h"

#include <QHash>
#include <algorithm>
#include <iterator>

#include "kit/core/byte_format.h"
#include "kit/core/feedback.h"
#include "kit/core/history.h"
#include "kit/core/settings.h"
#include "kit/core/write_queue.h"
#include "kit/samples/samples.h"

namespace sorvel::kit {

namespace {

// Shown while `load` waits for its refresh.
const QString loadingStatus = QStringLiteral("Reconociendo tu Mac…");
// Shown from the start of an apply until a progress event with a detail replaces it.
const QString applyingStatus = QStringLiteral("Creando una instantánea para poder volver atrás…");
const QString restorePointDescription = QStringLiteral("Sorvel");

// Failed when the report is missing or any outcome is not `undone`; a report with no outcomes
// reads as success. `one` picks the wording for a single tweak over the one for undoing
// everything.
QString undoNotice(const std::optional<TweakReport>& report, bool one) {
  const bool failed = !report || std::any_of(report->outcomes.begin(), report->outcomes.end(),
                                             [](const auto& o) { return o.status != TweakOutcome::Status::undone; });
  if (failed) return QStringLiteral("No se pudo deshacer todo. Vuelve a intentarlo.");
  return one ? QStringLiteral("Ajuste deshecho: el valor de antes está de vuelta.")
             : QStringLiteral("Todo está como antes de Sorvel.");
}

// A missing report and `failed` share one text; the return after the switch covers a status value
// outside the listed cases.
QString restorePointNotice(const std::optional<RestorePointReport>& report) {
  using S = RestorePointReport::Status;
  const QString couldNot =
      QStringLiteral("No se pudo crear la instantánea. Los cambios se pueden deshacer igualmente.");
  if (!report) return couldNot;
  switch (report->status) {
    case S::created: return QStringLiteral("Instantánea creada.");
    case S::recentExists: return QStringLiteral("Ya había un punto de restauración reciente.");
    case S::disabled:
      return QStringLiteral("La restauración del sistema está apagada. Los cambios se pueden deshacer igualmente.");
    case S::needsAdmin:
      return QStringLiteral(
          "No se creó la instantánea: macOS pidió permisos de administrador. Los cambios se pueden deshacer "
          "igualmente.");
    case S::unsupported:
      return QStringLiteral("Este sistema no tiene puntos de restauración. Los cambios se pueden deshacer igualmente.");
    case S::failed: return couldNot;
  }
  return couldNot;
}

// A switch succeeded when it came back and every outcome is a success; no
// outcome at all counts as one.
bool switchSucceeded(const std::optional<TweakReport>& report) {
  using S = TweakOutcome::Status;
  // `alreadyApplied` counts as success too, so switching an item to the state it already has is
  // not reported as a failure.
  return report && std::all_of(report->outcomes.begin(), report->outcomes.end(), [](const TweakOutcome& o) {
           return o.status == S::applied || o.status == S::undone || o.status == S::alreadyApplied;
         });
}

// Only `applied` counts, not `alreadyApplied`: outcomes applied, alreadyApplied, applied give 2
// for the history record.
std::int64_t appliedCount(const TweakReport& report) {
  return std::count_if(report.outcomes.begin(), report.outcomes.end(),
                       [](const TweakOutcome& o) { return o.status == TweakOutcome::Status::applied; });
}

// The ids in a fixed order, so that a run's arguments do not depend on how a
// set happens to be laid out.
QStringList sorted(const QSet<QString>& ids) {
  QStringList out(ids.begin(), ids.end());
  out.sort();
  return out;
}

}  // namespace

namespace automation_tab {

// Returns an empty string for a value outside the enum; `fromRawValue` maps it back to nothing.
QString rawValue(AutomationTab tab) {
  switch (tab) {
    case AutomationTab::recommended: return QStringLiteral("recommended");
    case AutomationTab::settings: return QStringLiteral("settings");
    case AutomationTab::gameMode: return QStringLiteral("gameMode");
    case AutomationTab::lighten: return QStringLiteral("lighten");
    case AutomationTab::backups: return QStringLiteral("backups");
  }
  return {};
}

// Linear search over `allCases`; an unknown string yields nullopt.
std::optional<AutomationTab> fromRawValue(const QString& raw) {
  for (AutomationTab tab : allCases) {
    if (rawValue(tab) == raw) return tab;
  }
  return std::nullopt;
}

}  // namespace automation_tab

// ---- Refresh ----------------------------------------------------------------------

// One refresh: the five queries started at once, their answers written in a
// fixed order (listing, journal, restore points, preinstalled applications,
// login items), each as soon as it and those before it have come. Deletes
// itself once every query has ended and `done` has run.
class AutomationSession::Refresh : public QObject {
 public:
  using Done = std::function<void(const std::optional<EngineError>&)>;

  // Parented to the session, so a pending refresh is destroyed along with the session.
  Refresh(AutomationSession& session, std::uint64_t id, Done done)
      : QObject(&session), session_(session), id_(id), done_(std::move(done)) {}

  // All five queries start together. Preinstalled apps alone go through the write queue, so that
  // answer waits behind any queued write.
  void start() {
    const EngineClient& engine = session_.engine_;
    engine.tweakListing().onFinished(this, [this](const EngineResult<TweakListing>& r) {
      listing_ = r;
      advance();
    });
    engine.tweakJournal().onFinished(this, [this](const EngineResult<std::vector<TweakJournalEntry>>& r) {
      journal_ = r;
      advance();
    });
    engine.restorePoints().onFinished(this, [this](const EngineResult<RestorePointList>& r) {
      restorePoints_ = r;
      advance();
    });
    session_.writes_->enqueue<std::vector<PreinstalledApp>>([engine]() { return engine.preinstalled(); })
        .onFinished(this, [this](const EngineResult<std::vector<PreinstalledApp>>& r) {
          preinstalled_ = r;
          advance();
        });
    engine.startup().onFinished(this, [this](const EngineResult<StartupReport>& r) {
      startup_ = r;
      advance();
    });
  }

 private:
  // True once every query has answered, whether it succeeded or failed.
  bool allEnded() const { return listing_ && journal_ && restorePoints_ && preinstalled_ && startup_; }

  // Writes answers strictly in field order and stops at the first field still missing. If the
  // journal answers before the listing, nothing is written until the listing arrives; then both
  // are written in one pass. Only listing and journal errors abort the run; the other three fields
  // write an empty value instead.
  void advance() {
    AutomationSession& s = session_;
    while (!failure_ && step_ < fieldCount) {
      switch (step_) {
        case listingField:
          if (!listing_) return;
          if (!listing_->ok()) {
            // `break` only leaves the switch; the loop then ends on `failure_` after `++step_`.
            failure_ = listing_->error;
            break;
          }
          // Skipped when a newer refresh has already written the listing.
          if (s.mayAnswer(listingField, id_)) s.setListing(listing_->value);
          break;
        case journalField:
          if (!journal_) return;
          if (!journal_->ok()) {
            failure_ = journal_->error;
            break;
          }
          if (s.mayAnswer(journalField, id_)) s.setJournal(*journal_->value);
          break;
        case restorePointsField:
          if (!restorePoints_) return;
          // A failed read writes nullopt, clearing the restore points shown.
          if (s.mayAnswer(restorePointsField, id_)) s.setRestorePoints(restorePoints_->value);
          break;
        case preinstalledField:
          if (!preinstalled_) return;
          // A failed read shows no preinstalled apps rather than keeping the old ones.
          if (s.mayAnswer(preinstalledField, id_))
            s.setPreinstalled(preinstalled_->value.value_or(std::vector<PreinstalledApp>{}));
          break;
        case startupField:
          if (!startup_) return;
          if (s.mayAnswer(startupField, id_)) {
            s.setStartupItems(startup_->value ? startup_->value->items : std::vector<StartupItem>{});
          }
          break;
        default: break;
      }
      ++step_;
    }
    // A failed listing or journal waits for the other queries to end (one
    // may be writing its journal) and drops their answers.
    if (failure_ && !allEnded()) return;
    // Reached once every field is written, or after a failure once all queries have ended.
    finish();
  }

  // `done_` is emptied before the call, so any later `finish` does nothing. `deleteLater` defers
  // deletion to the event loop, so `done` may still run with this object alive.
  void finish() {
    if (!done_) return;
    const Done done = std::move(done_);
    done_ = nullptr;
    deleteLater();
    done(failure_);
  }

  AutomationSession& session_;
  const std::uint64_t id_;
  Done done_;
  // Index of the next field to write, in the order of the field enumeration.
  int step_ = listingField;
  // The first listing or journal error; it is handed to `done`.
  std::optional<EngineError> failure_;
  std::optional<EngineResult<TweakListing>> listing_;
  std::optional<EngineResult<std::vector<TweakJournalEntry>>> journal_;
  std::optional<EngineResult<RestorePointList>> restorePoints_;
  std::optional<EngineResult<std::vector<PreinstalledApp>>> preinstalled_;
  std::optional<EngineResult<StartupReport>> startup_;
};

// ---- Session ----------------------------------------------------------------------

AutomationSession::AutomationSession(EngineClient engine, WriteQueue& writes, const Feedback& feedback, QObject* parent)
    : ModuleSession(parent), engine_(std::move(engine)), writes_(&writes), feedback_(&feedback) {}

void AutomationSession::setPhase(AutomationPhase p) { writePhase(phase_, std::move(p)); }
void AutomationSession::setTab(AutomationTab v) { writeField(tab_, v, &AutomationSession::tabChanged); }
void AutomationSession::setListing(std::optional<TweakListing> v) {
  writeField(listing_, std::move(v), &AutomationSession::listingChanged);
}
void AutomationSession::setJournal(std::vector<TweakJournalEntry> v) {
  writeField(journal_, std::move(v), &AutomationSession::journalChanged);
}
void AutomationSession::setRestorePoints(std::optional<RestorePointList> v) {
  writeField(restorePoints_, std::move(v), &AutomationSession::restorePointsChanged);
}
void AutomationSession::setPreinstalled(std::vector<PreinstalledApp> v) {
  writeField(preinstalled_, std::move(v), &AutomationSession::preinstalledChanged);
}
void AutomationSession::setStartupItems(std::vector<StartupItem> v) {
  writeField(startupItems_, std::move(v), &AutomationSession::startupItemsChanged);
}
void AutomationSession::setAppSelection(QSet<QString> v) {
  writeField(appSelection_, std::move(v), &AutomationSession::appSelectionChanged);
}
void AutomationSession::setConfirmingRemoval(bool v) {
  writeField(confirmingRemoval_, v, &AutomationSession::confirmingRemovalChanged);
}
void AutomationSession::setReport(std::optional<TweakReport> v) {
  writeField(report_, std::move(v), &AutomationSession::reportChanged);
}
void AutomationSession::setStatus(QString v) { writeField(status_, std::move(v), &AutomationSession::statusChanged); }
void AutomationSession::setSelection(QSet<QString> v) {
  writeField(selection_, std::move(v), &AutomationSession::selectionChanged);
}
void AutomationSession::setWorking(QSet<QString> v) {
  writeField(working_, std::move(v), &AutomationSession::workingChanged);
}
// Clearing the notice also clears `noticeSprings_`, so it is never true without a notice.
void AutomationSession::setNotice(std::optional<QString> v, bool springs) {
  noticeSprings_ = springs && v.has_value();
  writeField(notice_, std::move(v), &AutomationSession::noticeChanged);
}

// Returns false when the key is already running, which is how each action refuses a second
// concurrent run. The set is copied and replaced so that `setWorking` signals the change.
bool AutomationSession::beginWork(const QString& key) {
  if (working_.contains(key)) return false;
  QSet<QString> next = working_;
  next.insert(key);
  setWorking(std::move(next));
  return true;
}

void AutomationSession::endWork(const QString& key) {
  QSet<QString> next = working_;
  next.remove(key);
  setWorking(std::move(next));
}

// `answeredBy_` keeps, per field, the highest refresh id that wrote it. If refresh 3 has written
// the listing, a late answer from refresh 2 (2 < 3) is dropped; an equal id still writes.
bool AutomationSession::mayAnswer(Field field, std::uint64_t refresh) {
  if (refresh < answeredBy_[field]) return false;
  answeredBy_[field] = refresh;
  return true;
}

// Empty when no listing has arrived.
std::vector<TweakStatus> AutomationSession::suggested() const {
  std::vector<TweakStatus> out;
  if (!listing_) return out;
  std::copy_if(listing_->tweaks.begin(), listing_->tweaks.end(), std::back_inserter(out),
               [](const TweakStatus& t) { return t.suggested(); });
  return out;
}

// Prefers the owning app's name and falls back to the item's own name.
QString AutomationSession::displayName(const StartupItem& item) { return item.ownerApp.value_or(item.name); }

void AutomationSession::refresh(std::function<void(const std::optional<EngineError>&)> done) {
  // Each refresh gets a larger id than any before it; the object deletes itself when done.
  auto* run = new Refresh(*this, ++refreshes_, std::move(done));
  run->start();
}

// ---- Load, selection, preset ---------------------------------------------------------

void AutomationSession::load() {
  // Ignored while loading or applying; from ready, done or failed it reloads.
  if (phase_.is(AutomationPhaseKind::loading) || phase_.is(AutomationPhaseKind::applying)) return;
  setPhase(AutomationPhaseKind::loading);
  setStatus(loadingStatus);
  setNotice(std::nullopt);
  refresh([this](const std::optional<EngineError>& failure) {
    if (failure) {
      // On failure the previous selection and lists stay as they were.
      setPhase(AutomationPhase::failed(failure->description()));
      return;
    }
    QSet<QString> ids;
    // A successful load replaces any earlier picks with the suggested tweaks.
    for (const TweakStatus& t : suggested()) ids.insert(t.id);
    setSelection(std::move(ids));
    setPhase(AutomationPhaseKind::ready);
    feedback_->success();
  });
}

void AutomationSession::toggle(const QString& id) {
  QSet<QString> next = selection_;
  // `remove` returns false when the id was absent, and the id is then added.
  if (!next.remove(id)) next.insert(id);
  setSelection(std::move(next));
}

// Fills every field from the samples without any engine call.
void AutomationSession::show(AutomationPhase phase, AutomationTab tab) {
  setListing(SampleAutomation::listing());
  setJournal(SampleAutomation::journal());
  setRestorePoints(SampleAutomation::restorePoints());
  setReport(phase.is(AutomationPhaseKind::done) ? std::optional<TweakReport>(SampleAutomation::report())
                                                : std::nullopt);
  setPreinstalled(SampleAutomation::preinstalled());
  setStartupItems(SampleAutomation::startup());
  setAppSelection({QStringLiteral("com.apple.garageband10")});
  QSet<QString> ids;
  for (const TweakStatus& t : suggested()) ids.insert(t.id);
  setSelection(std::move(ids));
  setStatus(QStringLiteral("Barra de ruta en Finder"));
  setTab(tab);
  setPhase(std::move(phase));
}

// ---- Apply, undo, restore point -------------------------------------------------------

void AutomationSession::applySelected(ModelContextProvider* recorder) {
  // Ids are taken in listing order, and only those the listing has; selected ids missing from the
  // listing are dropped.
  QStringList ids;
  if (listing_) {
    for (const TweakStatus& t : listing_->tweaks) {
      if (selection_.contains(t.id)) ids << t.id;
    }
  }
  // Nothing picked does nothing, even before the phase is checked.
  if (ids.isEmpty()) return;
  if (phase_.is(AutomationPhaseKind::loading) || phase_.is(AutomationPhaseKind::applying)) return;
  setPhase(AutomationPhaseKind::applying);
  setStatus(applyingStatus);

  const EngineClient engine = engine_;
  // Captures a copy of the engine client so the queued job does not reach into the session.
  const auto call = writes_->enqueue<TweakReport>([engine, ids]() { return engine.applyTweaks(ids, true); });
  call.onEvent(this, [this](const EngineEvent& event) {
    const auto* progress = std::get_if<EngineEvent::Progress>(&event.value);
    // Progress without a detail leaves the status as it is.
    if (progress != nullptr && progress->detail) setStatus(*progress->detail);
  });
  call.onFinished(this, [this, recorder](const EngineResult<TweakReport>& result) {
    // The report, also one read beside a failure: it tells what was applied.
    if (result.value) setReport(result.value);
    // Settings may have changed even when the run failed.
    refresh([this, recorder, result](const std::optional<EngineError>&) {
      // Recorded even when the run failed, as long as a report came back; `recorder` may be null.
      // Freed bytes are 0: tweaks free no space.
      if (result.value && recorder != nullptr) {
        recorder->record(0, appliedCount(*result.value), {QStringLiteral("automation")});
      }
      // The failure is shown only after the refresh, so the refreshed listing is already in place
      // behind it.
      if (!result.ok()) {
        setPhase(AutomationPhase::failed(result.error->description()));
        return;
      }
      // Picks are cleared only on success.
      setSelection({});
      setPhase(AutomationPhaseKind::done);
      feedback_->cleanFinished();
    });
  });
}

void AutomationSession::undo(const std::optional<QString>& id) {
  // Undoing one tweak uses its id as key and undoing all uses `undoAllKey`, so different undos can
  // run side by side.
  const QString key = id.value_or(undoAllKey);
  if (!beginWork(key)) return;
  const EngineClient engine = engine_;
  const auto call =
      writes_->enqueue<TweakReport>([engine, id]() { return id ? engine.undoTweaks({*id}) : engine.undoAllTweaks(); });
  call.onFinished(this, [this, key, one = id.has_value()](const EngineResult<TweakReport>& result) {
    // A report read beside an error is dropped, so `undoNotice` reports failure.
    const std::optional<TweakReport> report = result.ok() ? result.value : std::nullopt;
    refresh([this, key, one, report](const std::optional<EngineError>&) {
      endWork(key);
      setNotice(undoNotice(report, one), true);
    });
  });
}

void AutomationSession::createRestorePoint() {
  if (!beginWork(restoreKey)) return;
  const EngineClient engine = engine_;
  const auto call =
      writes_->enqueue<RestorePointReport>([engine]() { return engine.createRestorePoint(restorePointDescription); });
  call.onFinished(this, [this](const EngineResult<RestorePointReport>& created) {
    const std::optional<RestorePointReport> report = created.ok() ? created.value : std::nullopt;
    // Only the list of restore points is read again; it counts as a
    // refresh of that field alone.
    const std::uint64_t id = ++refreshes_;
    engine_.restorePoints().onFinished(this, [this, id, report](const EngineResult<RestorePointList>& list) {
      // A failed list read clears the restore points shown.
      if (mayAnswer(restorePointsField, id)) setRestorePoints(list.ok() ? list.value : std::nullopt);
      endWork(restoreKey);
      setNotice(restorePointNotice(report));
    });
  });
}

// ---- Lighten actions -----------------------------------------------------------------

void AutomationSession::toggleStartup(const StartupItem& item, bool on) {
  if (!beginWork(item.id)) return;
  const EngineClient engine = engine_;
  const auto call =
      writes_->enqueue<TweakReport>([engine, id = item.id, on]() { return engine.toggleStartup(id, on); });
  call.onFinished(this, [this, item, on](const EngineResult<TweakReport>& result) {
    // Fails on an engine error and also on any outcome that is not a success.
    const bool succeeded = result.ok() && switchSucceeded(result.value);
    refresh([this, item, on, succeeded](const std::optional<EngineError>&) {
      endWork(item.id);
      const QString name = displayName(item);
      if (!succeeded) {
        setNotice(QStringLiteral("No se pudo cambiar ") + name + QStringLiteral("."), true);
      } else if (on) {
        setNotice(name + QStringLiteral(" volverá a abrirse al iniciar sesión."), true);
      } else {
        setNotice(name + QStringLiteral(" no se abrirá la próxima vez; sigue instalado."), true);
      }
    });
  });
}

void AutomationSession::removeApps(ModelContextProvider* recorder) {
  const QStringList ids = sorted(appSelection_);
  // Guarded by `working_` directly so that sizes are not gathered for a removal that would be
  // refused.
  if (ids.isEmpty() || working_.contains(appsKey)) return;
  // The sizes known now: the refresh after the removal lists the apps anew.
  QHash<QString, std::uint64_t> sizes;
  for (const PreinstalledApp& app : preinstalled_) {
    // An app with unknown size counts 0 bytes.
    if (appSelection_.contains(app.id)) sizes.insert(app.id, app.bytes.value_or(0));
  }
  beginWork(appsKey);

  const EngineClient engine = engine_;
  const auto call =
      writes_->enqueue<std::vector<DebloatOutcome>>([engine, ids]() { return engine.removePreinstalled(ids); });
  call.onFinished(this, [this, recorder, ids, sizes](const EngineResult<std::vector<DebloatOutcome>>& result) {
    // Outcomes read beside a failure still tell what was removed.
    const std::vector<DebloatOutcome> outcomes = result.value.value_or(std::vector<DebloatOutcome>{});
    refresh([this, recorder, ids, sizes, outcomes](const std::optional<EngineError>&) {
      endWork(appsKey);
      // The picks are cleared whether the removal succeeded or not.
      setAppSelection({});
      QSet<QString> removed;
      for (const DebloatOutcome& o : outcomes) {
        if (o.status == DebloatOutcome::Status::removed) removed.insert(o.id);
      }
      if (!removed.isEmpty() && recorder != nullptr) {
        // Only what actually left the disk counts as freed.
        std::uint64_t freed = 0;
        // With apps a (100 bytes) and b (50) removed and c failed, the record gets 150 bytes and 2
        // apps.
        for (const QString& id : removed) freed += sizes.value(id, 0);
        recorder->record(freed, removed.size(), {QStringLiteral("lighten")});
      }
      // Compares only counts: every requested id must come back as removed for the success text.
      if (removed.size() == ids.size()) {
        const QString apps =
            removed.size() == 1 ? QStringLiteral("1 app") : ByteFormat::count(removed.size()) + QStringLiteral(" apps");
        setNotice(apps + QStringLiteral(" en la Papelera. Vuelven desde el App Store cuando quieras."));
      } else {
        setNotice(QStringLiteral("No se pudieron quitar todas. Cierra las que estén abiertas y vuelve a intentarlo."));
      }
    });
  });
}

// No work key and no refresh are used. Success means an outcome for this id that is `storeOpened`
// or `restored`.
void AutomationSession::restoreApp(const QString& id) {
  const EngineClient engine = engine_;
  const auto call =
      writes_->enqueue<std::vector<DebloatOutcome>>([engine, id]() { return engine.restorePreinstalled({id}); });
  call.onFinished(this, [this, id](const EngineResult<std::vector<DebloatOutcome>>& result) {
    const std::vector<DebloatOutcome> outcomes = result.value.value_or(std::vector<DebloatOutcome>{});
    const bool back = std::any_of(outcomes.begin(), outcomes.end(), [&](const DebloatOutcome& o) {
      return o.id == id &&
             (o.status == DebloatOutcome::Status::storeOpened || o.status == DebloatOutcome::Status::restored);
    });
    setNotice(back ? QStringLiteral("Se abrió el App Store para volver a instalarla.")
                   : QStringLiteral("No se pudo volver a instalar. Vuelve a intentarlo."));
  });
}

}  // namespace sorvel::kit

#include "moc_automation_session.cpp"
