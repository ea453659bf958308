#pragma once
// A hand-made /proc and applications folder for the Linux desktop's process
// readers: each process with its owner, parent, start, cgroup and
// executable, as the kernel shows them.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/types.h>

#include <cstdint>

#include "kit/automation/linux/linux_app_workspace.h"

namespace sorvel::kit::testing {

class FakeProc {
 public:
  static constexpr uid_t me = 1000;

  FakeProc() {
    QDir(dir_.path()).mkpath(QStringLiteral("proc"));
    QDir(dir_.path()).mkpath(QStringLiteral("apps"));
    QDir(dir_.path()).mkpath(QStringLiteral("bin"));
  }
  QString proc() const { return dir_.filePath(QStringLiteral("proc")); }
  QString apps() const { return dir_.filePath(QStringLiteral("apps")); }
  // The folder the entries' bare programs are found in (their PATH).
  QString bin() const { return dir_.filePath(QStringLiteral("bin")); }
  // A program of that name installed there: its path.
  QString program(const QString& name) const {
    const QString path = bin() + QLatin1Char('/') + name;
    if (!QFileInfo::exists(path)) {
      put(path, "#!/bin/sh\n");
      QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return path;
  }
  // `start`: when it started, in clock ticks after boot.
  void process(int pid, int parent, uid_t uid, const QByteArray& cgroup, const QString& exe = {},
               std::uint64_t start = 4321) {
    const QString d = proc() + QLatin1Char('/') + QString::number(pid);
    QDir().mkpath(d);
    state(pid, uid, parent, start, 'S');
    put(d + QStringLiteral("/cgroup"), "0::" + cgroup + "\n");
    // The kernel names a process after its program's file.
    put(d + QStringLiteral("/comm"), (exe.isEmpty() ? QByteArray("x") : QFileInfo(exe).fileName().toUtf8()) + "\n");
    if (!exe.isEmpty()) QFile::link(exe, d + QStringLiteral("/exe"));
  }
  // The process has ended and its parent has not waited for it: a zombie,
  // whose entry stays without its program.
  void zombie(int pid, int parent, uid_t uid, std::uint64_t start = 4321) {
    state(pid, uid, parent, start, 'Z');
    QFile::remove(proc() + QLatin1Char('/') + QString::number(pid) + QStringLiteral("/exe"));
  }
  // The process runs in a process namespace of its own, as a sandboxed
  // (Flatpak) application does, where its id is `inner`.
  void sandboxed(int pid, int inner) {
    QFile f(proc() + QLatin1Char('/') + QString::number(pid) + QStringLiteral("/status"));
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("NSpid:\t" + QByteArray::number(pid) + "\t" + QByteArray::number(inner) + "\n");
  }
  void gone(int pid) { QDir(proc() + QLatin1Char('/') + QString::number(pid)).removeRecursively(); }
  void entry(const QString& file, const QByteArray& body) { put(apps() + QLatin1Char('/') + file, body); }

  // A desktop over this /proc whose poll never comes within a test: the
  // test looks itself.
  LinuxAppWorkspace::Options options() const {
    LinuxAppWorkspace::Options o;
    o.procRoot = proc();
    o.applicationDirs = {apps()};
    o.uid = me;
    o.ownId = QStringLiteral("sorvel");
    o.pollMs = 3600 * 1000;
    o.entriesSettleMs = 20;
    o.searchPath = bin();
    // The user last acted 4 s after the X server started.
    o.lastUserTime = [] { return std::optional<std::uint32_t>(4000); };
    return o;
  }

 private:
  void state(int pid, uid_t uid, int parent, std::uint64_t start, char letter) {
    const QString d = proc() + QLatin1Char('/') + QString::number(pid);
    const QByteArray words = letter == 'Z' ? "Z (zombie)" : "S (sleeping)";
    put(d + QStringLiteral("/status"), "Name:\tx\nState:\t" + words + "\nUid:\t" + QByteArray::number(uid) + "\t" +
                                           QByteArray::number(uid) + "\t0\t0\n");
    put(d + QStringLiteral("/stat"), QByteArray::number(pid) + " (some (odd) name) " + QByteArray(1, letter) + " " +
                                         QByteArray::number(parent) + " 1 1 0 -1 4194560 90 0 0 0 3 1 0 0 20 0 1 0 " +
                                         QByteArray::number(static_cast<qulonglong>(start)) + " 1000 20\n");
  }
  static void put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  QTemporaryDir dir_;
};

}  // namespace sorvel::kit::testing
