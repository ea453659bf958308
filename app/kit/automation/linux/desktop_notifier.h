#pragma once
// Notifications through the desktop's notification service
// (org.freedesktop.Notifications on the session bus), sent without waiting
// for an answer, under the application name "Sorvel". The body is marked
// up by some servers, so &, < and > in it are escaped.
#include <QDBusConnection>
#include <QString>

#include "kit/automation/app_workspace.h"

namespace sorvel::kit {

class DesktopNotifier : public Notifier {
 public:
  explicit DesktopNotifier(QDBusConnection bus = QDBusConnection::sessionBus()) : bus_(std::move(bus)) {}
  void notify(const QString& title, const QString& body) override;

  static QString escapedBody(const QString& body);

 private:
  QDBusConnection bus_;
};

}  // namespace sorvel::kit
