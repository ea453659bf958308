#include "kit/core/feedback.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include "fake_engine.h"
#include "kit/core/run_switches.h"
#include "kit/core/settings.h"
#include "test_env.h"

namespace sorvel::kit {
namespace {

using testing::EnvVar;

TEST(RunSwitches, SelfTestAndSnapshot) {
  EXPECT_TRUE(RunSwitches::selfTest({"Sorvel", "--selftest"}));
  EXPECT_FALSE(RunSwitches::selfTest({"Sorvel", "--selftest=1", "selftest"}));
  {
    EnvVar snapshot("APP_SNAPSHOT", "");
    EXPECT_FALSE(RunSwitches::snapshotRequested());
  }
  EnvVar snapshot("APP_SNAPSHOT", "1");
  EXPECT_TRUE(RunSwitches::snapshotRequested());
  EXPECT_TRUE(RunSwitches::silent());
}

TEST(Feedback, PlaysOnlyWhenSoundsAreOnAndTheRunIsNotSilent) {
  struct Case {
    const char* settings;
    const char* snapshot;
    bool plays;
  };
  const Case cases[] = {
      {"{}", "", true},
      {R"({"sounds": true})", "", true},
      {R"({"sounds": "no"})", "", true},  // not a boolean: on
      {R"({"sounds": false})", "", false},
      {"{}", "1", false},
  };
  QTemporaryDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.settings) + " APP_SNAPSHOT=" + c.snapshot);
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    testing::writeFile(path, c.settings);
    Settings settings(path);
    auto log = std::make_shared<SoundLog>();
    const Feedback feedback(settings, log);
    EnvVar snapshot("APP_SNAPSHOT", c.snapshot);
    feedback.success();
    feedback.cleanFinished();
    EXPECT_EQ(log->played, c.plays ? QStringList({"Glass", "Hero"}) : QStringList());
  }
}

TEST(SystemSounds, PlaysTheThemeEventThroughCanberra) {
  QTemporaryDir bin;
  const QString log = bin.filePath(QStringLiteral("played"));
  const QString tool = bin.filePath(QStringLiteral("canberra-gtk-play"));
  testing::writeFile(tool, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + log.toUtf8() + ".tmp\" && mv \"" + log.toUtf8() +
                               ".tmp\" \"" + log.toUtf8() + "\"\n");
  QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  EnvVar path("PATH", bin.path().toUtf8() + ":/usr/bin:/bin");

  SystemSounds sounds;
  sounds.play(QStringLiteral("Unknown"));
  sounds.play(QStringLiteral("Hero"));
  const QDeadlineTimer deadline(5000);
  while (!QFile::exists(log) && !deadline.hasExpired()) QThread::msleep(10);
  EXPECT_EQ(testing::readFile(log), "--id\ncomplete\n--description\nHero\n");
  EXPECT_EQ(SystemSounds::themeEventId(QStringLiteral("Glass")), QStringLiteral("message"));
}

}  // namespace
}  // namespace sorvel::kit
