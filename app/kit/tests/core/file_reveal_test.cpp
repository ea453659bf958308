#include "kit/core/file_reveal.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "kit/tests/fake_engine.h"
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

}  // namespace
}  // namespace sorvel::kit
