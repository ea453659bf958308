/*
 * Answers the permission centre's questions from the environment, the autostart folder and the
 * session bus. The autostart helpers are static, so an entry can be built, parsed and quoted
 * without an instance; setLoginItem and loginItemEnabled join them to the file at autostartPath.
 * notificationStatus asks the bus in up to two asynchronous steps (NameHasOwner, then
 * ListActivatableNames only when nobody owns the name). Each step's watcher is parented to the
 * application object and deleted after its reply, and the answer always comes later from the event
 * loop, never during the call.
 */
#include "kit/core/linux/linux_permissions.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include "kit/core/linux/desktop_settings.h"
#include "kit/core/regular_file.h"

namespace sorvel::kit {

LinuxPermissions::LinuxPermissions(QDBusConnection bus, int timeoutMs) : bus_(std::move(bus)), timeoutMs_(timeoutMs) {}

bool LinuxPermissions::hasFullDiskAccess() { return Permissions::hasFullDiskAccess(); }

QString LinuxPermissions::autostartPath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart/") +
         desktopId + QStringLiteral(".desktop");
}

// Only keys inside the "[Desktop Entry]" group count; any other group header ends it until that
// header appears again. The result starts enabled, so an empty entry or one with neither key reads
// on, and once either key turns it off no later line turns it back on. Keys and values are
// trimmed, so "Hidden = true" matches too.
bool LinuxPermissions::autostartEnabled(const QByteArray& desktopEntry) {
  bool inEntry = false;
  bool enabled = true;
  for (QByteArray line : desktopEntry.split('\n')) {
    line = line.trimmed();
    if (line.isEmpty() || line.startsWith('#')) continue;
    if (line.startsWith('[')) {
      inEntry = line == "[Desktop Entry]";
      continue;
    }
    if (!inEntry) continue;
    const qsizetype eq = line.indexOf('=');
    if (eq < 0) continue;
    const QByteArray key = line.left(eq).trimmed();
    const QByteArray value = line.mid(eq + 1).trimmed();
    if (key == "Hidden" && value == "true") enabled = false;
    if (key == "X-GNOME-Autostart-enabled" && value == "false") enabled = false;
  }
  return enabled;
}

bool LinuxPermissions::loginItemEnabled() {
  // Read once a second while a card is shown: never waits on what stands in
  // the entry's place.
  const std::optional<QByteArray> entry = RegularFile::read(autostartPath(), 256 * 1024);
  return entry && autostartEnabled(*entry);
}

QString LinuxPermissions::execValue(const QString& program) {
  // Inside a quoted argument, '"', '`', '$' and '\' take a backslash; a
  // literal '%' is written "%%" (it starts a field code otherwise).
  QString quoted = QStringLiteral("\"");
  // First pass, the quoting of an argument: "/opt/a$b%c" becomes "/opt/a\$b%%c" inside double
  // quotes.
  for (const QChar c : program) {
    if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\')) {
      quoted += QLatin1Char('\\');
    }
    quoted += c == QLatin1Char('%') ? QStringLiteral("%%") : QString(c);
  }
  quoted += QLatin1Char('"');
  // Then the key's value itself is a string: its backslashes and control
  // characters are escaped once more.
  QString value;
  // Second pass, the string escaping of the value: that same text becomes "/opt/a\\$b%%c" in
  // quotes. A reader undoes this pass first, then the quoting, so the passes must run in this
  // order.
  for (const QChar c : quoted) {
    if (c == QLatin1Char('\\'))
      value += QStringLiteral("\\\\");
    else if (c == QLatin1Char('\n'))
      value += QStringLiteral("\\n");
    else if (c == QLatin1Char('\t'))
      value += QStringLiteral("\\t");
    else if (c == QLatin1Char('\r'))
      value += QStringLiteral("\\r");
    else
      value += c;
  }
  return value;
}

QByteArray LinuxPermissions::autostartEntry(const QString& program) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Sorvel\n"
         "Exec=" +
         execValue(program).toUtf8() +
         "\n"
         "X-GNOME-Autostart-enabled=true\n";
}

std::optional<QString> LinuxPermissions::setLoginItem(bool on) {
  const QString path = autostartPath();
  if (!on) {
    QFile file(path);
    // A missing file already means off, so only a failed removal reports an error.
    if (!file.exists() || file.remove()) return std::nullopt;
    return file.errorString();
  }
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
    return QStringLiteral("no se pudo crear la carpeta ") + QFileInfo(path).absolutePath();
  }
  // QSaveFile writes to a temporary file and replaces the entry only on commit, so a failed write
  // leaves any earlier entry as it was.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return file.errorString();
  // The entry starts the executable now running, wherever it lies.
  file.write(autostartEntry(QCoreApplication::applicationFilePath()));
  if (!file.commit()) return file.errorString();
  return std::nullopt;
}

bool LinuxPermissions::isX11Session() {
  if (qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("x11")) return true;
  // With both DISPLAY and WAYLAND_DISPLAY set (X clients on a Wayland desktop) the session is not
  // X11 unless XDG_SESSION_TYPE says so.
  return !qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

bool LinuxPermissions::accessibilityTrusted() { return isX11Session(); }

namespace {

QDBusMessage busCall(const QString& method) {
  return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                        QStringLiteral("org.freedesktop.DBus"), method);
}

}  // namespace

void LinuxPermissions::notificationStatus(std::function<void(NotificationStatus)> answer) {
  auto* context = QCoreApplication::instance();
  if (!bus_.isConnected() || context == nullptr) {
    // Queued like the bus path, so callers always get the answer after claim returns, never within
    // it.
    QMetaObject::invokeMethod(
        context, [answer]() { answer(NotificationStatus::unavailable); }, Qt::QueuedConnection);
    return;
  }
  QDBusMessage owned = busCall(QStringLiteral("NameHasOwner"));
  owned << notificationService;
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(owned, timeoutMs_), context);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                   [bus = bus_, timeoutMs = timeoutMs_, answer, watcher, context]() mutable {
    // deleteLater, since the watcher is still emitting this signal.
    watcher->deleteLater();
    const QDBusPendingReply<bool> reply = *watcher;
    // A timeout after timeoutMs arrives here as an error too.
    if (reply.isError()) return answer(NotificationStatus::unavailable);
    if (reply.value()) return answer(NotificationStatus::authorized);
    // No server runs now; the bus may still start one at the first notice.
    auto* listing =
        new QDBusPendingCallWatcher(bus.asyncCall(busCall(QStringLiteral("ListActivatableNames")), timeoutMs), context);
    QObject::connect(listing, &QDBusPendingCallWatcher::finished, context, [answer, listing]() {
      listing->deleteLater();
      const QDBusPendingReply<QStringList> names = *listing;
      answer(!names.isError() && names.value().contains(notificationService) ? NotificationStatus::authorized
                                                                             : NotificationStatus::unavailable);
    });
  });
}

void LinuxPermissions::requestNotifications(std::function<void()> answered) {
  // Nothing needs granting, so the answer is only deferred to the event loop.
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(answered), Qt::QueuedConnection);
}

bool LinuxPermissions::opensUrl(const QString& url) { return DesktopSettings::pageFor(url).has_value(); }

void LinuxPermissions::openUrl(const QString& url) {
  if (const auto page = DesktopSettings::pageFor(url)) DesktopSettings::open(*page);
}

void LinuxPermissions::openNewInstance(std::function<void()> answered) {
  QStringList arguments = QCoreApplication::arguments();
  // The first argument is the program itself; the rest are passed on to the new copy.
  if (!arguments.isEmpty()) arguments.removeFirst();
  QProcess::startDetached(QCoreApplication::applicationFilePath(), arguments);
  // Called whether or not the detached start succeeded.
  answered();
}

void LinuxPermissions::quit() { QCoreApplication::quit(); }

}  // namespace sorvel::kit
