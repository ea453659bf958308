/*
 * Lets the application pick one revealer for the whole process: `shared()` returns the installed
 * one when set, otherwise a static `DesktopFileRevealer` on the session bus. The desktop revealer
 * asks the file manager asynchronously over D-Bus. It falls back to opening the containing folder
 * when the bus is not connected or the call ends in an error. `canReveal` checks those same two
 * routes.
 */
#include "kit/core/file_reveal.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace sorvel::kit {

namespace {
FileRevealer* installedRevealer = nullptr;
const QString fileManager = QStringLiteral("org.freedesktop.FileManager1");
}  // namespace

FileRevealer& FileRevealer::shared() {
  static DesktopFileRevealer desktop;
  // `install` does not take ownership, so the caller must keep an installed revealer alive until
  // `install(nullptr)`.
  return installedRevealer != nullptr ? *installedRevealer : desktop;
}

void FileRevealer::install(FileRevealer* revealer) { installedRevealer = revealer; }

DesktopFileRevealer::DesktopFileRevealer(QDBusConnection bus) : bus_(std::move(bus)) {}

bool DesktopFileRevealer::canReveal() {
  if (!QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty()) return true;
  if (!bus_.isConnected()) return false;
  QDBusConnectionInterface* names = bus_.interface();
  if (!names) return false;
  // `QDBusReply::value()` waits for the bus to answer, so `canReveal` can block the calling thread
  // for that long.
  if (names->isServiceRegistered(fileManager).value()) return true;
  return names->activatableServiceNames().value().contains(fileManager);
}

void DesktopFileRevealer::reveal(const QString& path) {
  if (!bus_.isConnected()) {
    openFolder(path);
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(fileManager, QStringLiteral("/org/freedesktop/FileManager1"),
                                                     fileManager, QStringLiteral("ShowItems"));
  call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
  // With the 3000 ms timeout, a file manager that never answers ends as an error, and the folder
  // fallback then runs. The watcher has no parent and deletes itself in its finished handler.
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, 3000));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [path](QDBusPendingCallWatcher* w) {
    if (w->isError()) openFolder(path);
    w->deleteLater();
  });
}

void DesktopFileRevealer::openFolder(const QString& path) {
  const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (opener.isEmpty()) return;
  // Opens the parent folder rather than the file: "/home/u/a.txt" opens "/home/u". A relative path
  // is resolved against the current directory.
  QProcess::startDetached(opener, {QFileInfo(path).absolutePath()});
}

}  // namespace sorvel::kit
