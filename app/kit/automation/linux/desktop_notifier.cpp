#include "kit/automation/linux/desktop_notifier.h"

#include <QDBusMessage>
#include <QVariantMap>

namespace sorvel::kit {

QString DesktopNotifier::escapedBody(const QString& body) {
  QString escaped = body;
  escaped.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
  escaped.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
  escaped.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
  return escaped;
}

void DesktopNotifier::notify(const QString& title, const QString& body) {
  if (!bus_.isConnected()) return;
  QDBusMessage call =
      QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                     QStringLiteral("/org/freedesktop/Notifications"),
                                     QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
  call << QStringLiteral("Sorvel") << 0u << QString() << title << escapedBody(body) << QStringList() << QVariantMap()
       << -1;
  bus_.send(call);  // the answer (the notification's id) is not needed
}

}  // namespace sorvel::kit
