#pragma once
// Shows a file in the file manager, selected, without opening it: the
// desktop's FileManager1 service ("ShowItems" with the file's URI) on the
// session bus. The call is sent without waiting for an answer; a desktop
// without the service shows nothing. Main thread.
#include <QDBusConnection>
#include <QString>

namespace sorvel::kit::FileReveal {

inline const QString service = QStringLiteral("org.freedesktop.FileManager1");

// Asks the file manager on `bus` to show `path`. Returns whether the request
// was sent.
bool reveal(const QString& path, const QDBusConnection& bus = QDBusConnection::sessionBus());

}  // namespace sorvel::kit::FileReveal
