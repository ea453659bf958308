/*
 * Asks the desktop's file manager over D-Bus to show one local file; returns false for an empty
 * path or a disconnected bus, and otherwise whether the call was queued.
 */
#include "kit/file_reveal.h"

#include <QDBusMessage>
#include <QStringList>
#include <QUrl>

namespace sorvel::kit::FileReveal {

bool reveal(const QString& path, const QDBusConnection& bus) {
  if (path.isEmpty() || !bus.isConnected()) return false;
  QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"), service,
                                                     QStringLiteral("ShowItems"));
  // ShowItems takes a list of URIs and a startup id, which is left empty.
  call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
  return bus.send(call);
}

}  // namespace sorvel::kit::FileReveal
