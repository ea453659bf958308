/*
 * Checks the game watcher against a fake engine and a settings file in a temporary folder: its
 * auto, reopen and close settings are read with their defaults, and start() sends a games request
 * and returns before the answer, which lands later through the event loop.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "fake_engine.h"
#include "kit/automation_session.h"
#include "kit/settings.h"

namespace sorvel::kit {
namespace {

using testing::FakeEngine;
using testing::waitUntil;

TEST(GameWatcher, ReadsItsSettingsWithTheirDefaults) {
  struct Case {
    QByteArray json;
    bool isAuto;
    bool reopen;
    QStringList close;
  };
  // The last case gives each key the wrong type (a string flag, a numeric flag and a lone string
  // for the list), and each still reads as its default.
  const Case cases[] = {
      {"{}", false, true, {}},
      {R"({"gamemode.auto": true, "gamemode.reopen": false, "gamemode.close": ["Discord", "Steam"]})",
       true,
       false,
       {"Discord", "Steam"}},
      {R"({"gamemode.auto": "true", "gamemode.reopen": 0, "gamemode.close": "Discord"})", false, true, {}},
  };
  QTemporaryDir dir;
  FakeEngine fake;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json.toStdString());
    testing::writeFile(dir.filePath(QStringLiteral("settings.json")), c.json);
    Settings settings(dir.filePath(QStringLiteral("settings.json")));
    const GameWatcher watcher(fake.client(), settings);
    EXPECT_EQ(watcher.isAuto(), c.isAuto);
    EXPECT_EQ(watcher.reopen(), c.reopen);
    EXPECT_EQ(watcher.close(), c.close);
    EXPECT_FALSE(watcher.isWatching());
  }
  // Fifty milliseconds of event loop, so any request a watcher set off would reach the fake before
  // ran() is checked.
  waitUntil([] { return false; }, 50);
  EXPECT_FALSE(fake.ran());
}

TEST(GameWatcher, StartAsksForGamesWithoutWaiting) {
  QTemporaryDir dir;
  FakeEngine fake;
  fake.setStdout(QStringLiteral("games"), testing::resultLine(QStringLiteral("games")));
  Settings settings(dir.filePath(QStringLiteral("settings.json")));
  GameWatcher watcher(fake.client(), settings);
  watcher.start();
  EXPECT_FALSE(watcher.games().has_value());
  ASSERT_TRUE(waitUntil([&] { return watcher.games().has_value(); }));
  EXPECT_EQ(fake.started(), QStringList{"games"});
}

}  // namespace
}  // namespace sorvel::kit
