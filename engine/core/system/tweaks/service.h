#pragma once
// The tweak service: one value per engine command that touches tweaks. It
// holds the tweak list (the built-in catalogue, all platforms, in catalogue
// order), the way to the system (the simulated one under a test home, else
// the real one), the journal's path and the machine facts (detected on
// first use, at most once).
//
// Generated tweaks. Engine code that builds a tweak at run time (switching a
// startup item: "startup:<item id>"; network priority of a game:
// "qos:<process>") appends it to `tweaks()` and then applies or undoes it by
// id, so that its changes are journalled and undone like a catalogue
// tweak's:
//
//     tweaks::Tweaks service = tweaks::Tweaks::for_env(env);
//     service.tweaks().push_back(generated);  // must carry env.platform()
//     const tweaks::Journal journal = service.journal();
//     const tweaks::TweakReport report =
//         journal.entry(generated.id) != nullptr
//             ? service.undo({generated.id}, discard_event)
//             : service.apply({generated.id}, false, discard_event);
//
// `apply` finds a tweak only when its platform is the Env's platform; `undo`
// finds it by id alone. `discard_event` (core/base/events.h) drops the progress
// events when the caller prints none.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/env.h"
#include "core/base/events.h"
#include "core/system/machine.h"
#include "core/system/tweaks/access.h"
#include "core/system/tweaks/journal.h"
#include "core/system/tweaks/reports.h"

namespace sorvel::tweaks {

// Why a tweak does not fit the machine, or none. Checks in order: chassis
// ("Solo para portátiles", "Solo para equipos de sobremesa"), Windows build
// ("Necesita una versión más nueva de Windows", "Necesita Windows 11", "No
// aplica a esta versión de Windows", "Solo para Windows 10"), graphics ("No
// aplica a la tarjeta gráfica de este equipo"), boot disk ("Solo para discos
// duros mecánicos", "Solo para discos SSD"). An unknown fact never rules a
// tweak out.
std::optional<std::string> misfit(const Requires& requires_, const machine::Machine& machine);

// Whether a tweak needs administrator rights: one of its actions is a
// Windows service, scheduled task or power setting, or an HKLM registry value.
bool needs_admin(const Tweak& tweak);

class Tweaks {
 public:
  // The service of a run: the data folder (`data_dir`), the simulated
  // system of "<data folder>/sim-system.json" under a test home or the real
  // system for the Env's platform, the built-in catalogue (a catalogue that
  // does not read ends the run as an internal failure), and the journal
  // "<data folder>/tweaks-journal.json". Changes nothing.
  static Tweaks for_env(const Env& env);

  // A service over a given tweak list, journal and system.
  Tweaks(Env env, std::vector<Tweak> tweaks, std::filesystem::path journal_path,
         std::unique_ptr<SystemAccess> system);

  // The tweak list; generated tweaks may be appended (see above).
  std::vector<Tweak>& tweaks() { return tweaks_; }
  const std::vector<Tweak>& tweaks() const { return tweaks_; }
  const std::filesystem::path& journal_path() const { return journal_path_; }
  const Env& env() const { return env_; }
  SystemAccess& system() { return *system_; }

  // The machine facts (`machine::detect` of the Env), detected on the first
  // call and kept.
  const machine::Machine& machine();

  // One row per tweak of the Env's platform, in list order, with its live
  // state, whether the journal holds it, whether it needs administrator
  // rights and why it does not fit the machine.
  std::vector<TweakStatus> status();

  // The live state: not_applied without actions; else the first read that
  // fails decides (not_applicable, or unknown for any other failure);
  // otherwise applied when every action is at its wanted value, not_applied
  // when none is, partial in between.
  TweakState state_of(const Tweak& tweak) const;

  // The journal as stored (empty, version 0, when missing or unreadable).
  Journal journal() const;

  // Applies the tweaks in order, after a restore point when asked for, and
  // journals what each change replaced; sends a "tweak-apply" progress
  // event per known id. Never fails as a whole: every problem is an outcome.
  // Each tweak's entry is saved to the journal before its settings are
  // written (and taken out again when a write fails), so that a run ended at
  // any point (SIGTERM, SIGKILL) leaves no change the journal does not hold;
  // a tweak whose entry cannot be saved is not applied ("failed", "No se
  // pudo guardar el diario de cambios: ..."). The journal is saved once more
  // at the end, also when nothing changed.
  TweakReport apply(const std::vector<std::string>& ids, bool restore_point, const ProgressSink& sink);

  // Puts back the journalled values of the tweaks (no ids: every journalled
  // tweak, the most recently recorded first); sends a "tweak-undo" progress
  // event per id.
  // The journal is saved after each tweak's values are back.
  TweakReport undo(const std::vector<std::string>& ids, const ProgressSink& sink);

  RestorePointList restore_points() const { return system_->restore_points(); }
  RestorePointReport create_restore_point(std::string_view description) {
    return system_->create_restore_point(description);
  }
  RestorePointReport enable_restore_points() const { return system_->enable_restore_points(); }

 private:
  const Tweak* find(std::string_view id, bool this_platform_only) const;
  // Relaunches each distinct app once, in the order Dock, Finder, SystemUIServer.
  void relaunch(std::vector<RelaunchApp> apps);

  Env env_;
  std::vector<Tweak> tweaks_;
  std::filesystem::path journal_path_;
  std::unique_ptr<SystemAccess> system_;
  std::optional<machine::Machine> machine_;
};

}  // namespace sorvel::tweaks
