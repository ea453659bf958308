#pragma once
// The user's settings: one JSON object in "settings.json" of the folder
// "Sorvel" in the user's configuration folder ($XDG_CONFIG_HOME, else
// ~/.config). Values keep their JSON types, so a reader can tell the boolean
// false from the text "no": every typed reader falls back to its default
// when the key is missing or holds another type.
//
// Every change is written at once, whole, through a temporary file renamed
// over the old one, and announced by `changed` with its key; writing the
// value a key already holds changes nothing and announces nothing. A file
// that is not a JSON object, anything there that is not a regular file (a
// folder, a FIFO, a socket, a device: never waited on) and a file larger
// than `maxBytes` are kept aside as "settings.json.<UTC time>.damaged" (said
// on standard error) and the settings start empty, so the next write cannot
// destroy what it held. A write that fails keeps the value in memory and is
// retried with the next change.
//
// Main thread only.
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace sorvel::kit {

// The keys the application stores.
namespace SettingsKey {
inline const QString menuBarEnabled = QStringLiteral("menuBarEnabled");
inline const QString sounds = QStringLiteral("sounds");
inline const QString confirmClean = QStringLiteral("confirmClean");
inline const QString onboardingDone = QStringLiteral("onboarding.done");
inline const QString settingsTab = QStringLiteral("settings.tab");
inline const QString toolsFavorites = QStringLiteral("tools.favorites");
inline const QString gamemodeAuto = QStringLiteral("gamemode.auto");
inline const QString gamemodeReopen = QStringLiteral("gamemode.reopen");
inline const QString gamemodeClose = QStringLiteral("gamemode.close");
// The applications game mode closed, with the game-mode session they were
// closed for: {"game", "pid", "started_at", "apps"}.
inline const QString gamemodeClosed = QStringLiteral("gamemode.closed");
}  // namespace SettingsKey

class Settings : public QObject {
  Q_OBJECT

 public:
  // The settings stored at `path` (read now; a missing file is empty settings).
  explicit Settings(QString path, QObject* parent = nullptr);

  // The largest settings file read; a few kilobytes is usual.
  static constexpr qint64 maxBytes = 16 << 20;

  // "$XDG_CONFIG_HOME/Sorvel/settings.json".
  static QString defaultPath();
  // The application's settings, at defaultPath() as it is on first use.
  static Settings& shared();

  const QString& path() const { return path_; }

  // The stored value; undefined when the key is missing.
  QJsonValue value(const QString& key) const;
  std::optional<bool> boolean(const QString& key) const;
  std::optional<QString> text(const QString& key) const;
  // A list holding only texts; none for anything else.
  std::optional<QStringList> texts(const QString& key) const;
  // The boolean stored, or `fallback` when missing or of another type.
  bool flag(const QString& key, bool fallback) const { return boolean(key).value_or(fallback); }

  // The typed settings, with their defaults.
  bool sounds() const { return flag(SettingsKey::sounds, true); }
  bool confirmClean() const { return flag(SettingsKey::confirmClean, true); }
  bool menuBarEnabled() const { return flag(SettingsKey::menuBarEnabled, true); }
  bool onboardingDone() const { return flag(SettingsKey::onboardingDone, false); }

  // Stores `value` under `key` (an undefined value removes the key). Returns
  // false when the file could not be written (the value is kept in memory).
  bool set(const QString& key, const QJsonValue& value);
  bool remove(const QString& key) { return set(key, QJsonValue(QJsonValue::Undefined)); }

  // The last write failed; the next change tries again.
  bool hasUnsavedChanges() const { return unsaved_; }

 signals:
  void changed(const QString& key);

 private:
  void load();
  bool save();

  QString path_;
  QJsonObject values_;
  bool unsaved_ = false;
};

}  // namespace sorvel::kit
