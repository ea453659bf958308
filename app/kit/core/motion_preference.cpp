/*
 * Supplies the app's reduce-motion answer: an installed preference when one is set, else one
 * shared portal-backed preference. That shared preference asks the desktop portal once at start
 * and then follows its SettingChanged signal. Both portal paths feed `apply`, which unwraps the
 * answer and signals `changed` only when the cached value flips.
 */
#include "kit/core/motion_preference.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace sorvel::kit {

namespace {
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString group = QStringLiteral("org.gnome.desktop.interface");
const QString key = QStringLiteral("enable-animations");

// Not owned; `install` sets it, and `current` prefers it over the desktop's.
MotionPreference* installedPreference = nullptr;
}  // namespace

MotionPreference& MotionPreference::current() {
  if (installedPreference) return *installedPreference;
  // Made on the first call that finds nothing installed and never deleted, so later calls get the
  // same object.
  static PortalMotionPreference* desktop = new PortalMotionPreference(QDBusConnection::sessionBus());
  return *desktop;
}

void MotionPreference::install(MotionPreference* preference) { installedPreference = preference; }

void FixedMotionPreference::set(bool reduce) {
  // Signals only when the value actually flips.
  if (reduce == reduce_) return;
  reduce_ = reduce;
  emit changed();
}

PortalMotionPreference::PortalMotionPreference(const QDBusConnection& bus, QObject* parent)
    : MotionPreference(parent), bus_(bus) {
  // Without a bus nothing is asked, and reduce_ stays false.
  if (!bus_.isConnected()) return;
  // The change signal carries a variant; its slot can only be matched once
  // the type is known by name.
  qRegisterMetaType<QDBusVariant>();
  bus_.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
               SLOT(settingChanged(QString, QString, QDBusVariant)));
  QDBusMessage read =
      QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
  read << group << key;
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(read), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    // The watcher deletes itself once the reply is in.
    w->deleteLater();
    QDBusPendingReply<QVariant> reply = *w;
    // An error reply, such as one with no portal service behind it, leaves the cached answer
    // untouched.
    if (reply.isValid()) apply(reply.argumentAt(0));
  });
}

std::optional<bool> PortalMotionPreference::enableAnimations(const QVariant& answer) {
  QVariant v = answer;
  // Older portals wrap the value twice.
  for (int depth = 0; depth < 3 && v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>(); ++depth)
    v = v.value<QDBusVariant>().variant();
  // A non-Boolean, such as the string "false", gives none.
  if (v.typeId() != QMetaType::Bool) return std::nullopt;
  return v.toBool();
}

void PortalMotionPreference::settingChanged(const QString& changedGroup, const QString& changedKey,
                                            const QDBusVariant& value) {
  if (changedGroup == group && changedKey == key) apply(QVariant::fromValue(value));
}

void PortalMotionPreference::apply(const QVariant& answer) {
  std::optional<bool> enable = enableAnimations(answer);
  if (!enable) return;
  // Inverted: enable-animations true gives reduce false.
  const bool reduce = !*enable;
  // An equal answer emits nothing.
  if (reduce == reduce_) return;
  reduce_ = reduce;
  emit changed();
}

}  // namespace sorvel::kit

#include "moc_motion_preference.cpp"
