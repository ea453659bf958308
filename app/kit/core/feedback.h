#pragma once
// The completion feedback: the short system sounds that end a job, and the
// "sounds" setting that silences them. A self-test or a snapshot run is
// always silent (RunSwitches::silent).
//
// Sounds are named the way the system names them ("Glass", "Hero"); how a
// name is played belongs to a `NamedSounds` implementation: `CanberraSounds`
// for the desktop (libcanberra; `SystemSounds` runs the canberra-gtk-play
// tool instead), a `SoundLog` in tests. The haptic goes through `Haptics`.
#include "kit/core/haptics.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace sorvel::kit {

class Settings;

// Plays a named system sound, without waiting for it. Unknown names and a
// system without sounds play nothing.
class NamedSounds {
 public:
  virtual ~NamedSounds() = default;
  virtual void play(const QString& name) = 0;
};

// The desktop's event sounds: a name is mapped to the freedesktop sound
// theme's event id ("Glass" → "message", "Hero" → "complete") and played by
// "canberra-gtk-play" when it is on PATH; otherwise nothing is played.
class SystemSounds : public NamedSounds {
 public:
  void play(const QString& name) override;
  // The theme event id of a sound name; empty for an unknown name.
  static QString themeEventId(const QString& name);
};

// Remembers the names it was asked to play (tests).
class SoundLog : public NamedSounds {
 public:
  void play(const QString& name) override { played << name; }
  QStringList played;
};

class Feedback {
 public:
  // The sound of a finished scan or a successful job.
  static inline const QString successSound = QStringLiteral("Glass");
  // The sound of a finished clean.
  static inline const QString cleanSound = QStringLiteral("Hero");

  Feedback(Settings& settings, std::shared_ptr<NamedSounds> sounds,
           std::shared_ptr<Haptics> haptics = std::make_shared<NoHaptics>());

  // The application's: the shared settings and the system's sounds.
  static Feedback& shared();

  // The setting "sounds" when it is a boolean; true otherwise.
  bool soundsOn() const;
  // Plays `name` when sounds are on and the run is not silent.
  void play(const QString& name) const;
  // A scan or another job succeeded: "Glass".
  void success() const { play(successSound); }
  // A clean finished: "Hero" under the same gates as `play`, and the
  // level-change haptic always.
  void cleanFinished() const;

  NamedSounds& sounds() const { return *sounds_; }

 private:
  Settings* settings_;
  std::shared_ptr<NamedSounds> sounds_;
  std::shared_ptr<Haptics> haptics_;
};

}  // namespace sorvel::kit
