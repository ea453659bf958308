/*
 * Checks the reduce-motion preference. A settings-portal answer is unwrapped through zero, one or
 * two D-Bus variant layers to a Boolean, and a missing bus leaves motion on. A fixed preference,
 * once installed, is the current one and signals only real changes. A live preference reads the
 * portal once without blocking, then follows its change signals for the one key it watches.
 */
#include "kit/core/motion_preference.h"

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusVariant>
#include <QTest>

#include "private_bus.h"

namespace sorvel::kit {
namespace {

TEST(MotionPreference, PortalAnswersAreUnwrappedToTheirBoolean) {
  const QVariant plain = true;
  const QVariant once = QVariant::fromValue(QDBusVariant(false));
  // Two nested variants still unwrap to the inner Boolean.
  const QVariant twice = QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(true))));
  EXPECT_EQ(PortalMotionPreference::enableAnimations(plain), true);
  EXPECT_EQ(PortalMotionPreference::enableAnimations(once), false);
  EXPECT_EQ(PortalMotionPreference::enableAnimations(twice), true);
  // Anything but a Boolean is no answer (and leaves the cached value alone).
  EXPECT_EQ(PortalMotionPreference::enableAnimations(QVariant(QStringLiteral("true"))), std::nullopt);
  EXPECT_EQ(PortalMotionPreference::enableAnimations(QVariant(1)), std::nullopt);
  EXPECT_EQ(PortalMotionPreference::enableAnimations(QVariant()), std::nullopt);
}

TEST(MotionPreference, WithoutASessionBusMotionStaysOn) {
  // A named connection to a socket path that doesn't exist, so the preference is built with no
  // working bus.
  QDBusConnection none = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/sorvel-bus"),
                                                       QStringLiteral("sorvel-test-no-bus"));
  ASSERT_FALSE(none.isConnected());
  PortalMotionPreference portal(none);
  // With no answer, reduceMotion stays false and animations stay on.
  EXPECT_FALSE(portal.reduceMotion());
  QDBusConnection::disconnectFromBus(QStringLiteral("sorvel-test-no-bus"));
}

TEST(MotionPreference, InstalledPreferenceIsTheCurrentOneAndAnnouncesChanges) {
  FixedMotionPreference fixed(false);
  MotionPreference::install(&fixed);
  int changes = 0;
  QObject::connect(&fixed, &MotionPreference::changed, [&] { ++changes; });
  EXPECT_FALSE(MotionPreference::current().reduceMotion());
  // Setting the same value twice signals once: only an actual change emits changed.
  fixed.set(true);
  fixed.set(true);
  EXPECT_TRUE(MotionPreference::current().reduceMotion());
  EXPECT_EQ(changes, 1);
  // Uninstalls it, since the installed pointer would otherwise outlive this stack object.
  MotionPreference::install(nullptr);
}

// The desktop portal's settings interface, as far as reduce motion needs it.
// Old portals answer Read with the value wrapped twice; this one does too.
class FakePortal : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
 public:
  // The value Read answers for enable-animations. False here makes the preference report reduced
  // motion.
  bool enableAnimations = false;
  // Counts Read calls so the test can show the preference reads only once.
  int reads = 0;

 public slots:
  QDBusVariant Read(const QString& group, const QString& key) {
    ++reads;
    // Any other key answers an empty string, which does not unwrap to a Boolean.
    if (group != QLatin1String("org.gnome.desktop.interface") || key != QLatin1String("enable-animations"))
      return QDBusVariant(QVariant::fromValue(QDBusVariant(QString())));
    return QDBusVariant(QVariant::fromValue(QDBusVariant(enableAnimations)));
  }

 signals:
  void SettingChanged(const QString& group, const QString& key, const QDBusVariant& value);
};

// Run alone too (nothing before it may have made the variant type known).
TEST(MotionPreference, FollowsThePortalsAnswerAndItsChanges) {
  testing::PrivateBus bus;
  if (!bus.ok()) GTEST_SKIP() << "no dbus-daemon to run a private bus";
  QDBusConnection desktop = bus.connect(QStringLiteral("sorvel-test-desktop"));
  QDBusConnection app = bus.connect(QStringLiteral("sorvel-test-app"));
  ASSERT_TRUE(desktop.isConnected());
  FakePortal portal;
  ASSERT_TRUE(desktop.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                     QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
  ASSERT_TRUE(desktop.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));

  {
    PortalMotionPreference preference(app);
    int changes = 0;
    QObject::connect(&preference, &MotionPreference::changed, [&] { ++changes; });
    EXPECT_FALSE(preference.reduceMotion());  // nothing blocks: the answer comes later
    EXPECT_TRUE(QTest::qWaitFor([&] { return preference.reduceMotion(); }, 5000));
    // Still one read after the wait, so later values must come from the signal.
    EXPECT_EQ(portal.reads, 1);

    // This value is wrapped once. True means animations are on, so reduce motion turns off.
    emit portal.SettingChanged(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"),
                               QDBusVariant(true));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !preference.reduceMotion(); }, 5000));
    // Other settings leave it alone.
    emit portal.SettingChanged(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("gtk-theme"),
                               QDBusVariant(false));
    // Gives the ignored signal time to arrive. The two counted changes are the read's answer and
    // the first signal.
    QTest::qWait(100);
    EXPECT_FALSE(preference.reduceMotion());
    EXPECT_EQ(changes, 2);
  }
}

}  // namespace
}  // namespace sorvel::kit

#include "motion_preference_test.moc"
