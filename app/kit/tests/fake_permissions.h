#pragma once
// A permission platform whose answers the test sets, and which counts what
// it was asked.
#include <QStringList>

#include <functional>
#include <vector>

#include "kit/core/permission_center.h"

namespace sorvel::kit::testing {

class FakePermissions : public PermissionPlatform {
 public:
  bool fullDiskAccess = false;
  bool loginItem = false;
  std::optional<QString> loginFailure;  // the next setLoginItem fails with it
  bool trusted = false;
  std::optional<QString> bundle = QStringLiteral("sorvel");
  NotificationStatus status = NotificationStatus::authorized;
  QStringList openable;  // the links that lead to a page (by default every link)
  bool opensEveryLink = true;

  int statusAsked = 0;
  int refreshes = 0;  // reads of full disk access
  QStringList calls;  // the other operations, by name

  bool hasFullDiskAccess() override {
    ++refreshes;
    return fullDiskAccess;
  }
  bool loginItemEnabled() override { return loginItem; }
  std::optional<QString> setLoginItem(bool on) override {
    calls << (on ? QStringLiteral("register") : QStringLiteral("unregister"));
    if (loginFailure) return loginFailure;
    loginItem = on;
    return std::nullopt;
  }
  bool accessibilityTrusted() override { return trusted; }
  void promptAccessibility() override { calls << QStringLiteral("prompt"); }
  std::optional<QString> bundleIdentifier() override { return bundle; }
  // While set, the status questions wait in `heldAnswers` until the test
  // answers them (as the system answers later); else answered at once.
  bool holdsAnswers = false;
  std::vector<std::function<void(NotificationStatus)>> heldAnswers;

  void notificationStatus(std::function<void(NotificationStatus)> answer) override {
    ++statusAsked;
    if (holdsAnswers) {
      heldAnswers.push_back(std::move(answer));
      return;
    }
    answer(status);  // the centre must not apply it before the event loop runs
  }
  void requestNotifications(std::function<void()> answered) override {
    calls << QStringLiteral("requestNotifications");
    answered();
  }
  bool opensUrl(const QString& url) override { return opensEveryLink || openable.contains(url); }
  void openUrl(const QString& url) override { calls << QStringLiteral("open ") + url; }
  void openNewInstance(std::function<void()> answered) override {
    calls << QStringLiteral("newInstance");
    answered();
  }
  void quit() override { calls << QStringLiteral("quit"); }
};

}  // namespace sorvel::kit::testing
