/*
 * Supplies the computer's display name through one process-wide reader. `current` returns an
 * installed reader, or else a machine reader it builds once. Every reader keeps its name in
 * `given_`, and `setGiven` emits `nameChanged` only when the value really changes. The machine
 * reader stores the host name at once, then asks hostnamed over D-Bus for PrettyHostname and
 * replaces the name if the reply succeeds.
 */
#include "kit/core/computer_name.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QSysInfo>

namespace sorvel::kit {

namespace {
// Not owned; while it is set, `current` returns it in place of the machine reader.
ComputerName* installedReader = nullptr;
}  // namespace

// Example: pretty "  Studio  " gives "Studio"; pretty "  " with host "box" gives "box"; both blank
// gives none.
std::optional<QString> ComputerName::choose(const std::optional<QString>& pretty, const QString& hostName) {
  if (pretty && !pretty->trimmed().isEmpty()) return pretty->trimmed();
  if (!hostName.trimmed().isEmpty()) return hostName.trimmed();
  return std::nullopt;
}

ComputerName& ComputerName::current() {
  if (installedReader) return *installedReader;
  // Built on the first call made with no reader installed, and never deleted; a later `install`
  // only shadows it.
  static HostnamedComputerName* machine = new HostnamedComputerName(QDBusConnection::systemBus());
  return *machine;
}

void ComputerName::install(ComputerName* reader) { installedReader = reader; }

// Falls back to the fixed label only when `given_` is none, which `choose` yields for an all-blank
// pretty name and host name.
QString ComputerName::name() const { return given_.value_or(QStringLiteral("Este Mac")); }

void ComputerName::setGiven(std::optional<QString> given) {
  // An equal write returns early, so listeners only hear real changes.
  if (given == given_) return;
  given_ = std::move(given);
  emit nameChanged();
}

FixedComputerName::FixedComputerName(std::optional<QString> given, QObject* parent) : ComputerName(parent) {
  setGiven(std::move(given));
}

HostnamedComputerName::HostnamedComputerName(const QDBusConnection& bus, QObject* parent) : ComputerName(parent) {
  // The host name is set first, so `name()` has a value before the bus answers, and it stays the
  // name when there is no bus.
  setGiven(choose(std::nullopt, QSysInfo::machineHostName()));
  if (!bus.isConnected()) return;
  QDBusMessage get = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.hostname1"), QStringLiteral("/org/freedesktop/hostname1"),
      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  get << QStringLiteral("org.freedesktop.hostname1") << QStringLiteral("PrettyHostname");
  // The call times out after 3000 ms, and the watcher is parented to this object; on error or
  // timeout the host name set above stays.
  auto* watcher = new QDBusPendingCallWatcher(QDBusConnection(bus).asyncCall(get, 3000), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
    call->deleteLater();
    const QDBusPendingReply<QDBusVariant> reply = *call;
    if (reply.isError()) return;
    // The host name is read again at reply time; a blank pretty name falls through `choose` to it.
    setGiven(choose(reply.value().variant().toString(), QSysInfo::machineHostName()));
  });
}

}  // namespace sorvel::kit

#include "moc_computer_name.cpp"
