#pragma once
// The snapshot run: with APP_SNAPSHOT naming a folder (and a test store
// under /tmp), the application puts itself into each page preset in turn,
// in the light and then the dark appearance, captures the window showing it
// as "<page>-<appearance>.png" with its layout-probe file beside it, then the
// Settings window's two tabs, and quits. One console line per image
// ("SNAPSHOT <path>", or "SNAPSHOT failed <path>: <reason>"), then
// "SNAPSHOT done <folder>". The status is 1 when an image or layout file was
// not written or a window was missing. A name of the page filter that
// matches no page captures nothing and fails nothing: the run warns of it
// apart from the console lines, on standard error.
//
// The project's snapshot check also asks for each page of the main window
// at the window's minimum size (`Options::atMinimumSize`): captured after
// the page as "<page>-<appearance>-980x640.png", with its line, and the
// window then goes back to the size it had. A run of the application never
// does.
//
// A capture is the window's own rendering (QWidget::grab) at pixel ratio 1.
// The pages show what they would on a desktop that can show files (their
// "Mostrar" buttons), whatever this machine has.
#include <QPalette>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "kit/devtools/snapshot_pages.h"
#include "kit/monitor/widget_model.h"

namespace sorvel::shell {
class SorvelApp;
}

namespace sorvel::devtools {

// The application's two appearances. The pages are dark by design and look
// the same in both; what the platform draws (Settings, dialogs) follows.
QPalette lightPalette();
QPalette darkPalette();

class SnapshotRun {
 public:
  struct Options {
    // Lets `ms` pass with the application running (the app's fixed waits);
    // a check jumps motion to its end instead.
    std::function<void(int ms)> wait;
    std::function<void(const QString& line)> say;
    // What is worth a developer's notice but is no console line (standard
    // error by default).
    std::function<void(const QString& line)> warn;
    // The widget window's model services (this machine's by default).
    std::function<kit::WidgetModel::Services()> widgetServices;
    // Told of each image written, with the window it shows as it is then.
    std::function<void(const QString& image, QWidget& window)> captured;
    // Each page of the main window captured again at the window's minimum
    // size; for the snapshot check only.
    bool atMinimumSize = false;
  };

  // The name part of the captures at the main window's minimum size.
  static QString smallSuffix();
  // How long the window is given to take its minimum size (ms).
  static constexpr int smallWait = 400;

  SnapshotRun(shell::SorvelApp& app, Options options);
  ~SnapshotRun();

  // The whole run into `folder`; returns the exit status.
  int run(const QString& folder, const std::optional<QSet<QString>>& filter);

  kit::Snapshot::WidgetHooks widgetHooks();
  QWidget* widgetWindow() const { return widgetWindow_; }

 private:
  // Writes the layout file, then the image; false when something failed.
  bool capture(const QString& path, QWidget* window);
  // The same of the main window at its minimum size.
  bool captureSmall(const QString& path);
  void showWidget(kit::WidgetPage page, kit::AppModel& model);
  void closeWidget();
  void setAppearance(const QString& name);

  shell::SorvelApp& app_;
  Options options_;
  std::unique_ptr<kit::WidgetModel> widgetModel_;
  QPointer<QWidget> widgetWindow_;
};

// Installs the run into the application's start-up task.
void installSnapshot(shell::SorvelApp& app);

}  // namespace sorvel::devtools
