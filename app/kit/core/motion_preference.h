#pragma once
// Whether the user asked the desktop for less motion. Entrances, springs and
// count-ups then show their final state at once; page and stage changes keep
// their fades but lose movement and blur.
//
// On Linux the answer is GNOME's "enable-animations" read through the
// desktop portal (org.freedesktop.portal.Settings) on the session bus,
// cached and updated when the portal announces a change; without a session
// bus or a portal, motion stays on. Tests install a `FixedMotionPreference`.
//
// Main thread only. Reading never blocks: the portal is asked
// asynchronously and the cached answer is false until it replies.
#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QVariant>
#include <optional>

namespace sorvel::kit {

class MotionPreference : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  virtual bool reduceMotion() const = 0;

  // The installed preference, else the desktop's (created on first use).
  static MotionPreference& current();
  // Installs a preference (not owned); nullptr returns to the desktop's.
  static void install(MotionPreference* preference);

 signals:
  void changed();
};

class FixedMotionPreference final : public MotionPreference {
  Q_OBJECT
 public:
  explicit FixedMotionPreference(bool reduce = false, QObject* parent = nullptr)
      : MotionPreference(parent), reduce_(reduce) {}
  bool reduceMotion() const override { return reduce_; }
  void set(bool reduce);

 private:
  bool reduce_;
};

class PortalMotionPreference final : public MotionPreference {
  Q_OBJECT
 public:
  // Asks the portal on `bus` at once and follows its change signal.
  explicit PortalMotionPreference(const QDBusConnection& bus, QObject* parent = nullptr);
  bool reduceMotion() const override { return reduce_; }

  // The value of "enable-animations" in a portal answer: a Boolean, possibly
  // wrapped in one or two D-Bus variants; none for anything else.
  static std::optional<bool> enableAnimations(const QVariant& answer);

 private slots:
  void settingChanged(const QString& group, const QString& key, const QDBusVariant& value);

 private:
  void apply(const QVariant& answer);

  QDBusConnection bus_;
  bool reduce_ = false;
};

}  // namespace sorvel::kit
