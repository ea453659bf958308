#pragma once
// The computer's name as the user gave it: hostnamed's pretty host name
// (org.freedesktop.hostname1 on the system bus), else the host name, else
// "Este Mac". The bus is asked once per run, without waiting for it; until
// it answers, the host name stands in.
//
// Main thread only.
#include <QObject>
#include <QString>
#include <optional>

namespace sorvel::kit {

class ComputerName : public QObject {
  Q_OBJECT
 public:
  // The first non-blank of the two, trimmed, else "Este Mac".
  static QString choose(const std::optional<QString>& pretty, const QString& hostName);

  // The application's one reader; its first use asks the bus.
  static ComputerName& shared();
  const QString& name() const { return name_; }

 signals:
  void nameChanged();

 private:
  ComputerName();
  QString name_;
};

}  // namespace sorvel::kit
