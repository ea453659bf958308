#pragma once
// What a test sets up around it: environment variables for one scope, a
// home of its own for the whole run (no reach to the user's session bus),
// a folder outside the temporary ones for files that must lie there, stub
// scripts, and the desktop and environment an application run as a process
// gets (its own folders, no display or bus, its stub tools first on PATH).
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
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

// Writes `text` to an executable file at `path`; false when it cannot.
inline bool writeScript(const QString& path, const QByteArray& text) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  f.write(text);
  f.close();
  return f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A desktop of its own for the application run as a process, under `root`:
// a home (with its applications folder), settings, data, cache, state and
// runtime folders, data folders that hold only what the test puts there
// ("share"), and "bin" for stub tools.
inline void makeOwnDesktop(const QString& root) {
  const QDir folder(root);
  for (const char* sub : {"home/.local/share/applications", "config", "data", "share", "cache", "state", "runtime", "bin"})
    folder.mkpath(QString::fromLatin1(sub));
  // Private, or Qt says so on standard error.
  QFile::setPermissions(folder.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The environment that runs the application on that desktop: offscreen, no
// display, no desktop named and no session bus (no tray, no notification
// server), no switch of the developer's own, "bin" first on PATH, its store
// `store` and its engine `engine`.
inline QProcessEnvironment ownDesktopEnvironment(const QString& root, const QString& store, const QString& engine) {
  const QDir folder(root);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"APP_HOME", "APP_SNAPSHOT", "APP_SNAPSHOT_PAGES", "APP_GRID", "DISPLAY", "WAYLAND_DISPLAY",
                           "XDG_CURRENT_DESKTOP", "XDG_SESSION_TYPE"})
    env.remove(QString::fromLatin1(name));
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("HOME", folder.filePath("home"));
  env.insert("XDG_CONFIG_HOME", folder.filePath("config"));
  env.insert("XDG_DATA_HOME", folder.filePath("data"));
  env.insert("XDG_DATA_DIRS", folder.filePath("share"));
  env.insert("XDG_CACHE_HOME", folder.filePath("cache"));
  env.insert("XDG_STATE_HOME", folder.filePath("state"));
  env.insert("XDG_RUNTIME_DIR", folder.filePath("runtime"));
  env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + folder.filePath("no-bus"));
  env.insert("PATH", folder.filePath("bin") + ":" + env.value("PATH"));
  env.insert("APP_STORE", store);
  env.insert("SORVEL_ENGINE", engine);
  return env;
}

}  // namespace sorvel::kit::testing
