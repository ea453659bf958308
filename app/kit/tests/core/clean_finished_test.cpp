#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

#include "fake_engine.h"
#include "kit/core/feedback.h"
#include "kit/core/linux/canberra_sounds.h"
#include "kit/core/settings.h"

namespace sorvel::kit {
namespace {

TEST(CleanFinished, SoundFollowsItsGatesTheHapticAlwaysPlays) {
  struct Case {
    const char* settings;
    const char* snapshot;
    bool sound;
  };
  const Case cases[] = {
      {"{}", "", true},                     // key absent: sounds on
      {R"({"sounds": "off"})", "", true},   // a string is not a boolean: on
      {R"({"sounds": false})", "", false},  // off: no sound, still the haptic
      {"{}", "1", false},                   // snapshot run: silent, still the haptic
  };
  QTemporaryDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.settings) + " APP_SNAPSHOT=" + c.snapshot);
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    testing::writeFile(path, c.settings);
    Settings settings(path);
    auto sounds = std::make_shared<SoundLog>();
    auto haptics = std::make_shared<HapticLog>();
    const Feedback feedback(settings, sounds, haptics);
    const QByteArray old = qgetenv("APP_SNAPSHOT");
    qputenv("APP_SNAPSHOT", c.snapshot);
    feedback.cleanFinished();
    qputenv("APP_SNAPSHOT", old);
    EXPECT_EQ(sounds->played, c.sound ? QStringList{"Hero"} : QStringList{});
    EXPECT_EQ(haptics->performed, 1);
  }
}

TEST(CleanFinished, CanberraPlayerNeverBlocksOrFailsWithoutASoundServer) {
  // The test machine has no sound server (and the tests no session): the
  // player must return at once and stay silent, for known and unknown names.
  QTemporaryDir runtime;
  const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
  qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
  QElapsedTimer timer;
  timer.start();
  {
    CanberraSounds sounds;
    sounds.play(QStringLiteral("Hero"));
    sounds.play(QStringLiteral("Glass"));
    sounds.play(QStringLiteral("Basso"));
  }
  EXPECT_LT(timer.elapsed(), 3000);
  qputenv("XDG_RUNTIME_DIR", oldRuntime);
}

}  // namespace
}  // namespace sorvel::kit
