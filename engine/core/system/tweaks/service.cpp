/*
 * Runs the tweak operations over the built-in catalogue, a journal file and a SystemAccess. The
 * SystemAccess is a simulated system when the environment is sandboxed and the real one otherwise.
 * status reads each setting of every tweak for this platform and classifies the tweak. apply reads
 * all of a tweak's settings, journals their previous values, then writes what differs and puts it
 * back if a write fails. undo writes the journalled previous values back, newest change first, and
 * keeps in the journal only what could not be put back. Both save the journal after each tweak and
 * once more at the end, then relaunch each collected app once.
 */
#include "core/system/tweaks/service.h"

#include <algorithm>
#include <chrono>

#include "core/system/tweaks/catalogue.h"
#include "core/system/tweaks/data_dir.h"
#include "core/system/tweaks/restore.h"
#include "core/system/tweaks/sim_system.h"

namespace sorvel::tweaks {
namespace {

using OutcomeStatus = TweakOutcome::Status;

// Only `failed` carries the error's text; not_applicable and needs_admin outcomes have no message.
TweakOutcome outcome_of(const std::string& id, const AccessError& error) {
  switch (error.kind) {
    case AccessError::Kind::not_applicable: return {id, OutcomeStatus::not_applicable, std::nullopt, false};
    case AccessError::Kind::needs_admin: return {id, OutcomeStatus::needs_admin, std::nullopt, false};
    case AccessError::Kind::failed: break;
  }
  return {id, OutcomeStatus::failed, error.text, false};
}

// Clamps a clock set before the epoch to zero, since the result is unsigned.
std::uint64_t now_seconds() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

// Null when the read produced an Observed value.
const AccessError* error_of(const ReadResult& r) { return std::get_if<AccessError>(&r); }

// Raises the report's reboot level and collects the relaunches of a tweak
// that was changed.
void count_change(const Tweak& tweak, TweakReport& report, std::vector<RelaunchApp>& relaunches) {
  // max works because Reboot is ordered by weight: a relaunch tweak followed by a restart tweak
  // leaves `restart`. Duplicate apps are collected here and removed in relaunch().
  report.reboot = std::max(report.reboot, tweak.reboot);
  relaunches.insert(relaunches.end(), tweak.relaunch.begin(), tweak.relaunch.end());
}

std::string journal_not_saved(const std::error_code& ec) { return "No se pudo guardar el diario de cambios: " + ec.message(); }

// Saves the journal once more at the end of a call (also when nothing
// changed); when that fails, every applied or undone outcome says so.
void save_journal(const Journal& journal, const std::filesystem::path& path, TweakReport& report) {
  const std::error_code ec = journal.save(path);
  if (!ec) return;
  const std::string text = journal_not_saved(ec);
  for (TweakOutcome& o : report.outcomes) {
    if (o.status == OutcomeStatus::applied || o.status == OutcomeStatus::undone) o.error = text;
  }
}

}  // namespace

// Returns the first rule that fails, checked in the order chassis, build, GPU, disk. Unknown facts
// never exclude: no build skips both build limits, an empty GPU list skips the GPU check, and an
// unknown boot disk skips the disk check. Only a laptop/desktop mismatch fails the chassis check.
std::optional<std::string> misfit(const Requires& r, const machine::Machine& m) {
  using machine::Chassis;
  if (r.chassis == Chassis::laptop && m.chassis == Chassis::desktop) return "Solo para portátiles";
  if (r.chassis == Chassis::desktop && m.chassis == Chassis::laptop) return "Solo para equipos de sobremesa";
  if (m.build) {
    if (r.min_build && *m.build < *r.min_build)
      return *r.min_build < 22000 ? "Necesita una versión más nueva de Windows" : "Necesita Windows 11";
    if (r.max_build && *m.build > *r.max_build)
      return *r.max_build >= 22000 ? "No aplica a esta versión de Windows" : "Solo para Windows 10";
  }
  if (r.gpu && !m.gpus.empty() &&
      std::none_of(m.gpus.begin(), m.gpus.end(), [&](const machine::Gpu& g) { return g.vendor == *r.gpu; }))
    return "No aplica a la tarjeta gráfica de este equipo";
  if (r.disk && m.boot_disk != machine::DiskKind::unknown && *r.disk != m.boot_disk)
    return *r.disk == machine::DiskKind::hdd ? "Solo para discos duros mecánicos" : "Solo para discos SSD";
  return std::nullopt;
}

// True when any action is a service, scheduled task or power setting, or a registry action on
// HKLM. macOS and Linux kinds never count.
bool needs_admin(const Tweak& tweak) {
  return std::any_of(tweak.actions.begin(), tweak.actions.end(), [](const Action& a) {
    switch (kind_of(a)) {
      case Kind::service:
      case Kind::scheduled_task:
      case Kind::power_setting: return true;
      case Kind::registry: return std::get<action::Registry>(a).hive == Hive::HKLM;
      default: return false;
    }
  });
}

Tweaks::Tweaks(Env env, std::vector<Tweak> tweaks, std::filesystem::path journal_path,
               std::unique_ptr<SystemAccess> system)
    : env_(std::move(env)),
      tweaks_(std::move(tweaks)),
      journal_path_(std::move(journal_path)),
      system_(std::move(system)) {}

// The simulated system's file and the journal file both live in the environment's data directory.
Tweaks Tweaks::for_env(const Env& env) {
  const std::filesystem::path data = data_dir(env);
  std::unique_ptr<SystemAccess> system;
  if (env.sandboxed()) {
    system = std::make_unique<SimSystem>(SimSystem::open(data / sim_system_file_name));
  } else {
    system = std::make_unique<RealSystem>(env);
  }
  return Tweaks(env, builtin_tweaks(), data / journal_file_name, std::move(system));
}

// Detection runs once, on the first call; later calls reuse the cached result.
const machine::Machine& Tweaks::machine() {
  if (!machine_) machine_ = machine::detect(env_);
  return *machine_;
}

// Returns the first tweak with that id, as a pointer into tweaks_. Undo passes false so that a
// journalled tweak of another platform can still be found.
const Tweak* Tweaks::find(std::string_view id, bool this_platform_only) const {
  const auto it = std::find_if(tweaks_.begin(), tweaks_.end(), [&](const Tweak& t) {
    return t.id == id && (!this_platform_only || t.platform == env_.platform());
  });
  return it == tweaks_.end() ? nullptr : &*it;
}

Journal Tweaks::journal() const { return Journal::load(journal_path_); }

// A tweak without actions reads as not_applied. The first read error ends the check:
// not_applicable or, for any other error, unknown. Example: three actions with two matching gives
// partial, and none matching gives not_applied.
TweakState Tweaks::state_of(const Tweak& tweak) const {
  if (tweak.actions.empty()) return TweakState::not_applied;
  std::size_t matched = 0;
  for (const Action& action : tweak.actions) {
    const Target t = target(action);
    const ReadResult r = system_->read(t.location);
    if (const AccessError* e = error_of(r))
      return e->kind == AccessError::Kind::not_applicable ? TweakState::not_applicable : TweakState::unknown;
    if (std::get<Observed>(r) == t.wanted) ++matched;
  }
  if (matched == 0) return TweakState::not_applied;
  return matched == tweak.actions.size() ? TweakState::applied : TweakState::partial;
}

std::vector<TweakStatus> Tweaks::status() {
  // Loaded once per call, only to set the undoable flag.
  const Journal journal = Journal::load(journal_path_);
  std::vector<TweakStatus> rows;
  for (const Tweak& tweak : tweaks_) {
    if (tweak.platform != env_.platform()) continue;
    TweakStatus row;
    row.tweak = tweak;
    row.state = state_of(tweak);
    row.undoable = journal.entry(tweak.id) != nullptr;
    row.needs_admin = needs_admin(tweak);
    row.misfit = misfit(tweak.requires_, machine());
    rows.push_back(std::move(row));
  }
  return rows;
}

TweakReport Tweaks::apply(const std::vector<std::string>& ids, bool restore_point, const ProgressSink& sink) {
  TweakReport report;
  // The restore point is made before anything else, and its report is kept whatever its status;
  // the tweaks are applied even when it failed.
  if (restore_point) report.restore_point = system_->create_restore_point(apply_restore_point_description);
  Journal journal = Journal::load(journal_path_);
  std::vector<RelaunchApp> relaunches;

  for (std::size_t i = 0; i < ids.size(); ++i) {
    const std::string& id = ids[i];
    // An id missing from the catalogue or belonging to another platform gives unknown_tweak and
    // sends no progress event. The progress index still counts it.
    const Tweak* tweak = find(id, /*this_platform_only=*/true);
    if (tweak == nullptr) {
      report.outcomes.push_back({id, OutcomeStatus::unknown_tweak, std::nullopt, false});
      continue;
    }
    if (sink) sink(ProgressEvent{"tweak-apply", i, ids.size(), tweak->title.es});
    // A misfit is checked before any setting is read, and its reason becomes the outcome's error
    // text.
    if (auto why = misfit(tweak->requires_, machine())) {
      report.outcomes.push_back({id, OutcomeStatus::not_applicable, std::move(why), false});
      continue;
    }

    // Read every setting first; nothing is written when one cannot be read.
    std::vector<Target> targets;
    std::vector<Observed> current;
    std::optional<AccessError> read_error;
    for (const Action& action : tweak->actions) {
      targets.push_back(target(action));
      ReadResult r = system_->read(targets.back().location);
      if (const AccessError* e = error_of(r)) {
        read_error = *e;
        break;
      }
      current.push_back(std::get<Observed>(std::move(r)));
    }
    if (read_error) {
      report.outcomes.push_back(outcome_of(id, *read_error));
      continue;
    }
    bool in_place = true;
    // A tweak counts as in place only when every target already holds its wanted state; nothing is
    // journalled then.
    for (std::size_t k = 0; k < targets.size(); ++k) in_place = in_place && current[k] == targets[k].wanted;
    if (in_place) {
      report.outcomes.push_back({id, OutcomeStatus::already_applied, std::nullopt, false});
      continue;
    }

    // The entry goes to the journal file before anything is written, so that
    // a run ended part way (the app's Cancel, a kill) leaves every change it
    // made recorded: at most this tweak's entry is in doubt, and undoing it
    // puts back whatever differs from its previous values. Re-applying keeps
    // the values from before the tweak's first application.
    const Journal before = journal;
    // `before` is the journal this tweak's failure paths restore. An earlier entry keeps the
    // oldest previous values. Example: a value was 0, the tweak set it to 1, someone set it to 2,
    // and the tweak is applied again: the new entry still records 0 for that location.
    const JournalEntry* earlier = before.entry(id);
    JournalEntry entry{id, now_seconds(), {}};
    for (std::size_t k = 0; k < targets.size(); ++k) {
      Observed previous = current[k];
      if (earlier) {
        const auto same = std::find_if(earlier->changes.begin(), earlier->changes.end(),
                                       [&](const Change& c) { return c.location == targets[k].location; });
        if (same != earlier->changes.end()) previous = same->previous;
      }
      // Each change records the location, the value to put back and the value applied.
      entry.changes.push_back({targets[k].location, std::move(previous), targets[k].wanted});
    }
    journal.record(std::move(entry));
    if (const std::error_code ec = journal.save(journal_path_)) {
      // A change that cannot be recorded could never be undone: it is not made.
      journal = before;
      report.outcomes.push_back({id, OutcomeStatus::failed, journal_not_saved(ec), false});
      continue;
    }

    // Write what differs; on a failure put back what was written, newest first.
    std::vector<std::size_t> written;
    std::optional<AccessError> write_error;
    for (std::size_t k = 0; k < targets.size(); ++k) {
      // Targets already holding their wanted state are skipped, though they stay in the journal
      // entry.
      if (current[k] == targets[k].wanted) continue;
      if (auto e = system_->write(targets[k].location, targets[k].wanted)) {
        write_error = std::move(e);
        break;
      }
      written.push_back(k);
    }
    if (write_error) {
      // Failures while putting values back are ignored. The journal returns to `before`, which
      // also restores any entry from an earlier application of this tweak, and its save result is
      // ignored.
      for (auto k = written.rbegin(); k != written.rend(); ++k) (void)system_->write(targets[*k].location, current[*k]);
      journal = before;
      (void)journal.save(journal_path_);
      report.outcomes.push_back(outcome_of(id, *write_error));
      continue;
    }
    report.outcomes.push_back({id, OutcomeStatus::applied, std::nullopt, false});
    // Only a tweak actually applied raises the reboot level or adds relaunches; already_applied
    // ones do not.
    count_change(*tweak, report, relaunches);
  }

  save_journal(journal, journal_path_, report);
  relaunch(std::move(relaunches));
  return report;
}

TweakReport Tweaks::undo(const std::vector<std::string>& requested, const ProgressSink& sink) {
  TweakReport report;
  Journal journal = Journal::load(journal_path_);
  std::vector<RelaunchApp> relaunches;

  std::vector<std::string> ids = requested;
  // An empty request undoes every journalled tweak, walking the entries from last to first.
  if (ids.empty()) {
    for (auto e = journal.entries.rbegin(); e != journal.entries.rend(); ++e) ids.push_back(e->tweak_id);
  }

  for (std::size_t i = 0; i < ids.size(); ++i) {
    const std::string& id = ids[i];
    // A tweak absent from the catalogue can still be undone from the journal, but adds no reboot
    // level or relaunch; its progress event shows the id instead of a title.
    const Tweak* tweak = find(id, /*this_platform_only=*/false);
    if (sink) sink(ProgressEvent{"tweak-undo", i, ids.size(), tweak ? tweak->title.es : id});
    const JournalEntry* found = journal.entry(id);
    if (found == nullptr) {
      report.outcomes.push_back({id, OutcomeStatus::not_in_journal, std::nullopt, false});
      continue;
    }
    const JournalEntry entry = *found;

    // Put back the previous values, last change first. A change whose
    // setting cannot be read here, or whose write fails, stays journalled.
    std::vector<bool> keep(entry.changes.size(), false);
    std::optional<AccessError> first_failure;
    bool drifted = false;
    // `k-- > 0` walks from the last change down to index 0 without unsigned wrap-around.
    for (std::size_t k = entry.changes.size(); k-- > 0;) {
      const Change& change = entry.changes[k];
      const ReadResult now = system_->read(change.location);
      if (const AccessError* e = error_of(now)) {
        // Only a not_applicable read skips the write. Any other read error still tries to write
        // the previous value.
        if (e->kind == AccessError::Kind::not_applicable) {
          // Nothing can be put back where the setting cannot be reached.
          keep[k] = true;
          if (!first_failure) first_failure = *e;
          continue;
        }
      } else {
        const Observed& value = std::get<Observed>(now);
        // A setting already at its previous value needs no write and is dropped from the entry. A
        // value that is neither the previous nor the applied one marks the tweak drifted, but it
        // is still overwritten.
        if (value == change.previous) continue;
        if (!(value == change.applied)) drifted = true;
      }
      if (auto e = system_->write(change.location, change.previous)) {
        keep[k] = true;
        if (!first_failure) first_failure = std::move(e);
      }
    }

    JournalEntry rest{entry.tweak_id, entry.applied_at, {}};
    for (std::size_t k = 0; k < entry.changes.size(); ++k) {
      if (keep[k]) rest.changes.push_back(entry.changes[k]);
    }
    // Saved at once, so that a run ended part way leaves no entry behind for
    // what it already put back.
    if (!rest.changes.empty()) {
      journal.record(std::move(rest));
      (void)journal.save(journal_path_);
      // first_failure is set whenever any change is kept, since each kept change sets it, so
      // dereferencing it here is reached only with a value.
      TweakOutcome outcome = outcome_of(id, *first_failure);
      outcome.drifted = drifted;
      report.outcomes.push_back(std::move(outcome));
      continue;
    }
    // Every change was put back, so the entry is removed and the tweak reports undone.
    journal.remove(id);
    (void)journal.save(journal_path_);
    report.outcomes.push_back({id, OutcomeStatus::undone, std::nullopt, drifted});
    if (tweak != nullptr) count_change(*tweak, report, relaunches);
  }

  save_journal(journal, journal_path_, report);
  relaunch(std::move(relaunches));
  return report;
}

// Sorting and removing duplicates restarts each app once, in enumeration order, however many
// tweaks asked for it.
void Tweaks::relaunch(std::vector<RelaunchApp> apps) {
  std::sort(apps.begin(), apps.end());
  apps.erase(std::unique(apps.begin(), apps.end()), apps.end());
  for (const RelaunchApp app : apps) system_->relaunch(app);
}

}  // namespace sorvel::tweaks
