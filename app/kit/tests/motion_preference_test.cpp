/*
 * Checks the motion preference from three sides: how a portal answer, a QVariant that may wrap a
 * Boolean in one or more QDBusVariant layers, is reduced to a Boolean or to no answer; that a
 * portal reader on a connection that never reached a bus reports motion as not reduced; and that
 * an installed preference becomes the current one and emits changed only when its value really
 * changes.
 */
#include "kit/motion_preference.h"

#include <QDBusArgument>
#include <QDBusVariant>

#include <gtest/gtest.h>

namespace sorvel::kit {
namespace {

TEST(MotionPreference, PortalAnswersAreUnwrappedToTheirBoolean) {
  const QVariant plain = true;
  const QVariant once = QVariant::fromValue(QDBusVariant(false));
  // Two nested QDBusVariant layers, so the unwrapping has to repeat rather than stop after one.
  const QVariant twice = QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(true))));
  EXPECT_EQ(PortalMotionPreference::enableAnimations(plain), true);
  EXPECT_EQ(PortalMotionPreference::enableAnimations(once), false);
  EXPECT_EQ(PortalMotionPreference::enableAnimations(twice), true);
  // Anything but a Boolean is no answer (and leaves the cached value alone).
  EXPECT_EQ(PortalMotionPreference::enableAnimations(QVariant(QStringLiteral("true"))), std::nullopt);
  // An integer 1 is not taken as true: only a real Boolean counts.
  EXPECT_EQ(PortalMotionPreference::enableAnimations(QVariant(1)), std::nullopt);
  EXPECT_EQ(PortalMotionPreference::enableAnimations(QVariant()), std::nullopt);
}

TEST(MotionPreference, WithoutASessionBusMotionStaysOn) {
  QDBusConnection none = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/sorvel-bus"),
                                                       QStringLiteral("sorvel-test-no-bus"));
  // Guards that the test really runs without a bus.
  ASSERT_FALSE(none.isConnected());
  PortalMotionPreference portal(none);
  EXPECT_FALSE(portal.reduceMotion());
  QDBusConnection::disconnectFromBus(QStringLiteral("sorvel-test-no-bus"));
}

TEST(MotionPreference, InstalledPreferenceIsTheCurrentOneAndAnnouncesChanges) {
  FixedMotionPreference fixed(false);
  MotionPreference::install(&fixed);
  int changes = 0;
  QObject::connect(&fixed, &MotionPreference::changed, [&] { ++changes; });
  EXPECT_FALSE(MotionPreference::current().reduceMotion());
  fixed.set(true);
  // The second set repeats the value and must not emit, so changes ends at 1.
  fixed.set(true);
  EXPECT_TRUE(MotionPreference::current().reduceMotion());
  EXPECT_EQ(changes, 1);
  MotionPreference::install(nullptr);
}

}  // namespace
}  // namespace sorvel::kit
