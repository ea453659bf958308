#include "kit/core/file_reveal.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "kit/tests/fake_engine.h"
#include "kit/tests/private_bus.h"
#include "kit/tests/test_env.h"

namespace sorvel::kit {
namespace {

TEST(FileReveal, WithoutAFileManagerOnTheBusTheFolderOpensAsOneArgument) {
  QTemporaryDir dir;
  const QString log = dir.filePath("args");
  QFile stub(dir.filePath("xdg-open"));
  ASSERT_TRUE(stub.open(QIODevice::WriteOnly));
  stub.write(QStringLiteral("#!/bin/sh\nprintf '%s|' \"$@\" > '%1'\n").arg(log).toUtf8());
  stub.close();
  stub.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  testing::EnvVar path("PATH", dir.path().toUtf8());

  DesktopFileRevealer revealer(QDBusConnection(QStringLiteral("no-bus")));
  const QString folder = dir.filePath("Mi unidad/$(touch pwned); x");
  revealer.reveal(folder + "/Vídeo final.mov");
  ASSERT_TRUE(testing::waitUntil([&] { return QFile::exists(log); }, 5000));
  ASSERT_TRUE(testing::waitUntil([&] { return QFile(log).size() > 0; }, 5000));
  QFile written(log);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(written.readAll()), folder + "|");
  EXPECT_FALSE(QFile::exists(QDir::current().filePath("pwned")));
}

// A file can be shown only with a file manager on the bus or xdg-open on
// PATH; without either the buttons that would show one are left out.
TEST(FileReveal, AFileCanBeShownWithAFileManagerOnTheBusOrXdgOpen) {
  testing::PrivateBus bus;  // its daemon found on the PATH of before
  QTemporaryDir dir;
  testing::EnvVar path("PATH", dir.path().toUtf8());
  EXPECT_FALSE(DesktopFileRevealer(QDBusConnection(QStringLiteral("no-bus"))).canReveal());

  if (!bus.ok()) GTEST_SKIP() << "no dbus-daemon for a private bus";
  QDBusConnection client = bus.connect(QStringLiteral("reveal-client"));
  EXPECT_FALSE(DesktopFileRevealer(client).canReveal());
  QDBusConnection manager = bus.connect(QStringLiteral("reveal-manager"));
  ASSERT_TRUE(manager.registerService(QStringLiteral("org.freedesktop.FileManager1")));
  EXPECT_TRUE(DesktopFileRevealer(client).canReveal());
  ASSERT_TRUE(manager.unregisterService(QStringLiteral("org.freedesktop.FileManager1")));
  EXPECT_FALSE(DesktopFileRevealer(client).canReveal());

  QFile opener(dir.filePath("xdg-open"));
  ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
  opener.write("#!/bin/sh\nexit 0\n");
  opener.close();
  opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  EXPECT_TRUE(DesktopFileRevealer(QDBusConnection(QStringLiteral("no-bus"))).canReveal());
}

}  // namespace
}  // namespace sorvel::kit
