#include "kit/core/file_reveal.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace sorvel::kit {

namespace {
FileRevealer* installedRevealer = nullptr;
}

FileRevealer& FileRevealer::shared() {
  static DesktopFileRevealer desktop;
  return installedRevealer != nullptr ? *installedRevealer : desktop;
}

void FileRevealer::install(FileRevealer* revealer) { installedRevealer = revealer; }

DesktopFileRevealer::DesktopFileRevealer(QDBusConnection bus) : bus_(std::move(bus)) {}

void DesktopFileRevealer::reveal(const QString& path) {
  if (!bus_.isConnected()) {
    openFolder(path);
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, 3000));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [path](QDBusPendingCallWatcher* w) {
    if (w->isError()) openFolder(path);
    w->deleteLater();
  });
}

void DesktopFileRevealer::openFolder(const QString& path) {
  const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (opener.isEmpty()) return;
  QProcess::startDetached(opener, {QFileInfo(path).absolutePath()});
}

}  // namespace sorvel::kit
