#pragma once
// Environment variables set for one scope of a test, and where a test puts
// files that must lie outside the temporary folders.
#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QtGlobal>

namespace sorvel::kit::testing {

class EnvVar {
 public:
  // Sets `name` to `value`; a null value unsets it.
  EnvVar(const char* name, const QByteArray& value)
      : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
    if (value.isNull())
      qunsetenv(name);
    else
      qputenv(name, value);
  }
  ~EnvVar() {
    if (had_)
      qputenv(name_, old_);
    else
      qunsetenv(name_);
  }
  EnvVar(const EnvVar&) = delete;
  EnvVar& operator=(const EnvVar&) = delete;

 private:
  const char* name_;
  bool had_;
  QByteArray old_;
};

// Gives the whole test run the home `path`, with its settings, data and
// cache folders inside it, and no way to reach the user's session bus (its
// notification server, tray or portals). Set before the application is made.
inline void useOwnHome(const QString& path) {
  qputenv("HOME", path.toUtf8());
  qputenv("XDG_CONFIG_HOME", (path + QStringLiteral("/config")).toUtf8());
  qputenv("XDG_DATA_HOME", (path + QStringLiteral("/data")).toUtf8());
  qputenv("XDG_CACHE_HOME", (path + QStringLiteral("/cache")).toUtf8());
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/sorvel-test-bus");
}

// A folder for test files that must not be in a temporary folder (programs
// there count as hidden): the working folder, unless the build itself lies
// in one, else /dev/shm; empty when neither will do.
inline QString outsideTemporaryFolders() {
  const auto temporary = [](const QString& path) {
    for (const char* root : {"/tmp", "/private/tmp", "/var/tmp"}) {
      const QString r = QString::fromLatin1(root);
      if (path == r || path.startsWith(r + QLatin1Char('/'))) return true;
    }
    return false;
  };
  const QString here = QDir::currentPath();
  if (!temporary(here)) return here;
  const QFileInfo shm(QStringLiteral("/dev/shm"));
  if (shm.isDir() && shm.isWritable()) return shm.filePath();
  return {};
}

}  // namespace sorvel::kit::testing
