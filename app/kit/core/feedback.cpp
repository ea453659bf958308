/*
 * Implements the sound side of completion feedback. `Feedback` checks the stored "sounds" setting
 * and the silent run switch before handing a name to its `NamedSounds`. `SystemSounds` maps a name
 * to a theme event id and launches an external player without waiting for it. The shared instance
 * uses `CanberraSounds` and the default `NoHaptics`.
 */
#include "kit/core/feedback.h"

#include <QProcess>
#include <QStandardPaths>

#include "kit/core/linux/canberra_sounds.h"
#include "kit/core/run_switches.h"
#include "kit/core/settings.h"

namespace sorvel::kit {

QString SystemSounds::themeEventId(const QString& name) {
  if (name == QLatin1String("Glass")) return QStringLiteral("message");
  if (name == QLatin1String("Hero")) return QStringLiteral("complete");
  return {};
}

void SystemSounds::play(const QString& name) {
  const QString id = themeEventId(name);
  if (id.isEmpty()) return;
  const QString player = QStandardPaths::findExecutable(QStringLiteral("canberra-gtk-play"));
  if (player.isEmpty()) return;
  // The sound name is passed as the player's description. Whether the launch succeeded is not
  // checked.
  QProcess::startDetached(player, {QStringLiteral("--id"), id, QStringLiteral("--description"), name});
}

Feedback::Feedback(Settings& settings, std::shared_ptr<NamedSounds> sounds, std::shared_ptr<Haptics> haptics)
    : settings_(&settings), sounds_(std::move(sounds)), haptics_(std::move(haptics)) {}

Feedback& Feedback::shared() {
  // Allocated once and never deleted, so the instance is not destroyed at exit and stays usable
  // while other statics are torn down.
  static Feedback* feedback = new Feedback(Settings::shared(), std::make_shared<CanberraSounds>());
  return *feedback;
}

bool Feedback::soundsOn() const { return settings_->sounds(); }

void Feedback::cleanFinished() const {
  play(cleanSound);
  haptics_->levelChange();
}

void Feedback::play(const QString& name) const {
  if (!soundsOn() || RunSwitches::silent()) return;
  sounds_->play(name);
}

}  // namespace sorvel::kit
