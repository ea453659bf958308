#pragma once
// The computer's name as the user gave it, the one reader every page asks:
// hostnamed's pretty host name (org.freedesktop.hostname1 on the system
// bus), else the host name. The bus is asked once per run, without waiting
// for it; until it answers, the host name stands in. Tests install a
// `FixedComputerName`.
//
// Main thread only.
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <optional>

namespace sorvel::kit {

class ComputerName : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  // The first non-blank of the two, trimmed; none when both are blank.
  static std::optional<QString> choose(const std::optional<QString>& pretty, const QString& hostName);

  // The installed reader, else the machine's (created on first use).
  static ComputerName& current();
  // Installs a reader (not owned); nullptr returns to the machine's.
  static void install(ComputerName* reader);

  // The name the machine gives, none when it gives none.
  const std::optional<QString>& given() const { return given_; }
  // The name, else "Este Mac".
  QString name() const;

 signals:
  void nameChanged();

 protected:
  void setGiven(std::optional<QString> given);

 private:
  std::optional<QString> given_;
};

class FixedComputerName final : public ComputerName {
  Q_OBJECT
 public:
  explicit FixedComputerName(std::optional<QString> given, QObject* parent = nullptr);
  void set(std::optional<QString> given) { setGiven(std::move(given)); }
};

class HostnamedComputerName final : public ComputerName {
  Q_OBJECT
 public:
  // The host name at once, then asks hostnamed on `bus`.
  explicit HostnamedComputerName(const QDBusConnection& bus, QObject* parent = nullptr);
};

}  // namespace sorvel::kit
