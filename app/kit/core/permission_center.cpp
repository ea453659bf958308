/*
 * Keeps the centre's view of four permissions: full disk access, notifications, open at login and
 * accessibility, read through a PermissionPlatform. The constructor reads three of them at once;
 * `refresh` re-reads all of them, and `startWatching` repeats that every second. Each setter
 * signals only on a real change. Platform callbacks are queued back to the centre's thread and
 * dropped if the centre is gone. It also names onboarding steps and holds a full-disk-access test
 * on the Trash folder.
 */
#include "kit/core/permission_center.h"

#include <dirent.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QStandardPaths>
#include <cerrno>

namespace sorvel::kit {

namespace onboarding {

QString rawValue(OnboardingStep step) {
  switch (step) {
    case OnboardingStep::welcome: return QStringLiteral("welcome");
    case OnboardingStep::diskAccess: return QStringLiteral("diskAccess");
    case OnboardingStep::notifications: return QStringLiteral("notifications");
    case OnboardingStep::menuBar: return QStringLiteral("menuBar");
    case OnboardingStep::accessibility: return QStringLiteral("accessibility");
  }
  return {};
}

std::optional<OnboardingStep> fromRawValue(const QString& raw) {
  for (OnboardingStep step : allCases) {
    // Exact match against each step's raw text; anything else gives none.
    if (rawValue(step) == raw) return step;
  }
  return std::nullopt;
}

}  // namespace onboarding

PermissionCenter::PermissionCenter(std::shared_ptr<PermissionPlatform> platform, QObject* parent)
    : QObject(parent), platform_(std::move(platform)) {
  // Notifications are not read here; they wait for `refresh`, which also needs a bundle
  // identifier.
  fullDiskAccess_ = platform_->hasFullDiskAccess();
  openAtLogin_ = platform_->loginItemEnabled();
  accessibility_ = platform_->accessibilityTrusted();
}

void PermissionCenter::setFullDiskAccess(bool v) {
  if (fullDiskAccess_ == v) return;
  fullDiskAccess_ = v;
  emit fullDiskAccessChanged();
}
void PermissionCenter::setNotifications(NotificationStatus v) {
  if (notifications_ == v) return;
  notifications_ = v;
  emit notificationsChanged();
}
void PermissionCenter::setOpenAtLoginState(bool v) {
  if (openAtLogin_ == v) return;
  openAtLogin_ = v;
  emit openAtLoginChanged();
}
void PermissionCenter::setAccessibility(bool v) {
  if (accessibility_ == v) return;
  accessibility_ = v;
  emit accessibilityChanged();
}

void PermissionCenter::later(std::function<void(PermissionCenter&)> work) {
  QPointer<PermissionCenter> self(this);
  // Queued, so `work` runs on a later event-loop turn and is skipped if the centre was destroyed
  // before then.
  QMetaObject::invokeMethod(
      this,
      [self, work = std::move(work)]() {
        if (self) work(*self);
      },
      Qt::QueuedConnection);
}

void PermissionCenter::refresh() {
  setFullDiskAccess(platform_->hasFullDiskAccess());
  setOpenAtLoginState(platform_->loginItemEnabled());
  setAccessibility(platform_->accessibilityTrusted());
  // Without a bundle identifier, the notification state is left as it is.
  if (!platform_->bundleIdentifier()) return;
  // The answer may come on another thread, after the centre is gone.
  QPointer<PermissionCenter> self(this);
  platform_->notificationStatus([self](NotificationStatus status) {
    if (!self) return;
    QMetaObject::invokeMethod(
        self.data(),
        [self, status]() {
          if (self) self->setNotifications(status);
        },
        Qt::QueuedConnection);
  });
}

void PermissionCenter::startWatching() {
  refresh();
  // Deleting the old timer first keeps a second call from running two timers.
  delete timer_;
  timer_ = new QTimer(this);
  timer_->setInterval(1000);
  connect(timer_, &QTimer::timeout, this, &PermissionCenter::refresh);
  timer_->start();
}

void PermissionCenter::stopWatching() {
  // Deleting a null timer does nothing, so stopping twice changes nothing.
  delete timer_;
  timer_ = nullptr;
}

void PermissionCenter::requestNotifications() {
  QPointer<PermissionCenter> self(this);
  platform_->requestNotifications([self]() {
    if (!self) return;
    QMetaObject::invokeMethod(
        self.data(),
        [self]() {
          if (self) self->refresh();
        },
        Qt::QueuedConnection);
  });
}

std::optional<QString> PermissionCenter::setOpenAtLogin(bool on) {
  const std::optional<QString> failure = platform_->setLoginItem(on);
  // Refreshed even on failure, so the shown state follows what the platform reports.
  refresh();
  if (failure) return loginRefusedPrefix + *failure;
  return std::nullopt;
}

void PermissionCenter::requestAccessibility() {
  platform_->promptAccessibility();
  platform_->openUrl(accessibilityLink);
}

void PermissionCenter::relaunch() {
  // The callback holds its own copy of the platform, which stays alive until quit runs even if the
  // centre is gone.
  std::shared_ptr<PermissionPlatform> platform = platform_;
  platform_->openNewInstance([platform]() {
    // Quits whatever the outcome, on the main thread.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [platform]() { platform->quit(); }, Qt::QueuedConnection);
  });
}

namespace Permissions {

bool hasFullDiskAccess() {
  const QString trash =
      QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
  const QFileInfo info(trash);
  if (!info.exists() && !info.isSymLink()) return true;  // nothing to be kept out of yet
  // A dangling link gets here and fails isDir, as does a plain file named Trash.
  if (!info.isDir()) return false;
  // Listing one entry is the test; an empty Trash lists fine.
  DIR* dir = ::opendir(QFile::encodeName(trash).constData());
  if (dir == nullptr) return false;
  // readdir returns null both at the end of a listing and on error, so errno is cleared first:
  // null with errno 0 is an empty listing and counts as readable.
  errno = 0;
  const bool read = ::readdir(dir) != nullptr || errno == 0;
  ::closedir(dir);
  return read;
}

}  // namespace Permissions

}  // namespace sorvel::kit

#include "moc_permission_center.cpp"
