#pragma once
// Stand-in system tools for one test: shell scripts in a temp folder that
// becomes the whole PATH while the object lives, and a fixture root for the
// files a reader looks for under "/". Scripts call other programs by their
// absolute paths.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include "test_env.h"

namespace sorvel::kit::testing {

class StubTools {
 public:
  StubTools() : path_("PATH", dir_.path().toUtf8()) { EXPECT_TRUE(dir_.isValid() && root_.isValid()); }

  QString folder() const { return dir_.path(); }
  QString root() const { return root_.path(); }

  // A tool named `name` on PATH that runs `script` (a /bin/sh body).
  void tool(const QString& name, const QByteArray& script) const { writeScript(dir_.filePath(name), script); }
  // A tool at the absolute `path` under the fixture root.
  void rootTool(const QString& path, const QByteArray& script) const { writeScript(rooted(path), script); }
  // Writes `bytes` at the absolute `path` under the fixture root.
  void file(const QString& path, const QByteArray& bytes) const {
    const QString at = rooted(path);
    QDir().mkpath(QFileInfo(at).path());
    QFile f(at);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << at.toStdString();
    f.write(bytes);
  }
  QString rooted(const QString& path) const { return root_.path() + path; }

 private:
  static void writeScript(const QString& at, const QByteArray& script) {
    QDir().mkpath(QFileInfo(at).path());
    QFile f(at);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << at.toStdString();
    f.write("#!/bin/sh\n" + script + "\n");
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }

  QTemporaryDir dir_;
  QTemporaryDir root_;
  EnvVar path_;
};

}  // namespace sorvel::kit::testing
