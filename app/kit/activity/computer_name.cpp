/*
 * Holds the computer's display name: filled synchronously from the host name at construction, then
 * replaced by hostnamed's pretty host name if the system bus answers the one asynchronous property
 * request. The reply handler updates name_ and emits nameChanged only when the chosen text
 * differs, so listeners see at most one change per run.
 */
#include "kit/activity/computer_name.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QSysInfo>

namespace sorvel::kit {

QString ComputerName::choose(const std::optional<QString>& pretty, const QString& hostName) {
  if (pretty && !pretty->trimmed().isEmpty()) return pretty->trimmed();
  if (!hostName.trimmed().isEmpty()) return hostName.trimmed();
  // Reached only when both names are absent or blank.
  return QStringLiteral("Este Mac");
}

ComputerName& ComputerName::shared() {
  // Built on the first call and never deleted.
  static ComputerName* reader = new ComputerName();
  return *reader;
}

ComputerName::ComputerName() : name_(choose(std::nullopt, QSysInfo::machineHostName())) {
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) return;
  QDBusMessage get = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.hostname1"), QStringLiteral("/org/freedesktop/hostname1"),
      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  get << QStringLiteral("org.freedesktop.hostname1") << QStringLiteral("PrettyHostname");
  // The 3000 ms timeout bounds the call; the watcher is parented to this object and deleted later
  // in its own handler.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(get, 3000), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
    call->deleteLater();
    const QDBusPendingReply<QDBusVariant> reply = *call;
    if (reply.isError()) return;
    // The reply's variant is read as a string; a blank pretty name falls back to the current host
    // name through choose.
    const QString chosen = choose(reply.value().variant().toString(), QSysInfo::machineHostName());
    if (chosen == name_) return;
    name_ = chosen;
    emit nameChanged();
  });
}

}  // namespace sorvel::kit

#include "moc_computer_name.cpp"
