#pragma once
// Shows a file in the desktop's file manager with the file selected: the
// freedesktop file-manager interface on the session bus ("ShowItems"), or,
// when no file manager answers there, the file's folder opened with
// "xdg-open". Neither waits: the call returns at once and a failure shows
// nothing. Paths travel as arguments and URIs, never through a shell. With
// neither a file manager on the bus nor "xdg-open", a file cannot be shown:
// the buttons that would show one are left out.
#include <QDBusConnection>
#include <QString>

namespace sorvel::kit {

class FileRevealer {
 public:
  virtual ~FileRevealer() = default;
  virtual void reveal(const QString& path) = 0;
  // Whether a file can be shown now at all.
  virtual bool canReveal() { return true; }

  // The application's revealer: the desktop's, unless one was installed.
  static FileRevealer& shared();
  // Installs `revealer` for `shared()` (tests); null brings the desktop's back.
  static void install(FileRevealer* revealer);
};

class DesktopFileRevealer : public FileRevealer {
 public:
  explicit DesktopFileRevealer(QDBusConnection bus = QDBusConnection::sessionBus());
  void reveal(const QString& path) override;
  // "xdg-open" is on PATH, or the file manager's service is on the bus
  // (running, or started when called).
  bool canReveal() override;
  // Opens the folder that holds `path` with "xdg-open" from PATH.
  static void openFolder(const QString& path);

 private:
  QDBusConnection bus_;
};

}  // namespace sorvel::kit
