#include "kit/apps/app_processes.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "fake_engine.h"
#include "kit/core/linux/terminating_app_closer.h"

namespace sorvel::kit {
namespace {

using testing::waitUntil;
using testing::writeFile;

// A program under a name no other process has, started as its desktop
// entry says, is found by its program even though the application's name
// differs; by its name when the name is the program's; and asked to quit.
TEST(AppProcesses, FindsAChildByItsProgramOrItsNameAndTheCloserEndsIt) {
  QTemporaryDir dir;
  const QString unique = QStringLiteral("sorvelprobe%1").arg(QCoreApplication::applicationPid() % 100000);
  const QString program = dir.filePath(unique);
  ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), program));
  QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QString entry = dir.filePath(QStringLiteral("probe.desktop"));
  writeFile(entry, QStringLiteral("[Desktop Entry]\nType=Application\nName=Probe Viewer\nExec=%1 30 %U\n")
                       .arg(unique)
                       .toUtf8());

  AppInfo app;
  app.id = entry;
  app.path = entry;
  app.name = QStringLiteral("Probe Viewer");
  AppProcesses::Options options;
  options.searchPath = dir.path();  // the entry names its program without a folder
  EXPECT_EQ(AppProcesses::program(app, options), program);
  EXPECT_TRUE(AppProcesses::find(app, options).empty());

  QProcess child;
  child.start(program, {QStringLiteral("30")});
  ASSERT_TRUE(child.waitForStarted());
  const auto pid = std::int32_t(child.processId());

  const auto found = AppProcesses::find(app, options);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, QStringLiteral("Probe Viewer"));
  EXPECT_EQ(found[0].pids, std::vector<std::int32_t>{pid});

  AppInfo byName;
  byName.id = QStringLiteral("org.example.Other");
  byName.path = QStringLiteral("/nowhere");
  byName.name = unique.toUpper();
  ASSERT_EQ(AppProcesses::find(byName, options).size(), 1u);
  EXPECT_EQ(AppProcesses::find(byName, options)[0].pids, std::vector<std::int32_t>{pid});
  byName.name = QStringLiteral("Probe Viewer");
  EXPECT_TRUE(AppProcesses::find(byName, options).empty());

  bool done = false;
  TerminatingAppCloser closer({50, 40});
  closer.quit(found, [&] { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }, 5000));
  ASSERT_TRUE(waitUntil([&] { return child.state() == QProcess::NotRunning; }, 3000));
  EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);  // ended by the polite signal
}

}  // namespace
}  // namespace sorvel::kit
