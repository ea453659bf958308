// Measures what the menu-bar widget costs while its overview is shown: the
// whole process's processor time (sampling the real machine, repaints,
// animations) over a stretch of wall time, with motion on and then with
// reduced motion, and again with the panel hidden.
// Usage: widget-bench [SECONDS]   (bench/widget/run.sh builds and runs it)
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "kit/core/app_closer.h"
#include "kit/core/feedback.h"
#include "kit/core/history.h"
#include "kit/core/motion_preference.h"
#include "kit/core/permission_center.h"
#include "kit/core/settings.h"
#include "kit/shell/app_model.h"
#include "ui/widget/menu_bar_popover.h"

using namespace sorvel;

namespace {

double processCpuSeconds() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
         static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// Runs the event loop for `seconds` and returns the share of one core used.
double measure(double seconds) {
  const double cpu = processCpuSeconds();
  QElapsedTimer wall;
  wall.start();
  QEventLoop loop;
  QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
  loop.exec();
  return (processCpuSeconds() - cpu) / (static_cast<double>(wall.elapsed()) / 1000.0);
}

struct NoCloser : kit::AppCloser {
  void quit(const std::vector<kit::RunningApp>&, std::function<void()> then) override {
    if (then) then();
  }
};

struct NoPermissions : kit::PermissionPlatform {
  bool hasFullDiskAccess() override { return true; }
  bool loginItemEnabled() override { return false; }
  std::optional<QString> setLoginItem(bool) override { return std::nullopt; }
  bool accessibilityTrusted() override { return false; }
  void promptAccessibility() override {}
  std::optional<QString> bundleIdentifier() override { return QStringLiteral("sorvel"); }
  void notificationStatus(std::function<void(kit::NotificationStatus)> answer) override {
    answer(kit::NotificationStatus::authorized);
  }
  void requestNotifications(std::function<void()> answered) override { answered(); }
  bool opensUrl(const QString&) override { return false; }
  void openUrl(const QString&) override {}
  void openNewInstance(std::function<void()> answered) override { answered(); }
  void quit() override {}
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const double seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toDouble() : 30;
  QTemporaryDir dir;
  kit::Settings settings(dir.filePath(QStringLiteral("settings.json")));
  kit::Feedback feedback(settings, std::make_shared<kit::SoundLog>());
  // The widget on this machine, as a user has it.
  kit::AppServices services;
  services.settings = &settings;
  services.feedback = &feedback;
  services.platform = std::make_shared<NoPermissions>();
  kit::AppModel model(kit::HistoryStore::open(dir.filePath(QStringLiteral("Sorvel.store"))),
                      kit::EngineClient(dir.filePath(QStringLiteral("no-engine"))), services);
  kit::WidgetModel widget(kit::WidgetModel::realServices(std::make_shared<NoCloser>()));
  kit::FixedMotionPreference motion(false);
  kit::MotionPreference::install(&motion);

  QWidget window;
  window.setAttribute(Qt::WA_TranslucentBackground);
  window.resize(widget::MenuBarPopover::panelWidth, widget::MenuBarPopover::panelHeight);
  new widget::MenuBarPopover(widget, model, {}, true, &window);

  window.show();
  // The living background moves only in the active window, as when the user looks at it.
  window.activateWindow();
  measure(3);  // the first samples and the entrances
  std::printf("panel window active: %s\n", window.isActiveWindow() ? "yes" : "no");
  const double moving = measure(seconds);
  motion.set(true);
  const double still = measure(seconds);
  window.hide();
  const double hidden = measure(std::min(seconds, 10.0));
  std::printf("overview shown, motion on:      %5.2f %% of one core\n", 100 * moving);
  std::printf("overview shown, reduced motion: %5.2f %% of one core\n", 100 * still);
  std::printf("panel hidden:                   %5.2f %% of one core (sampling %s)\n", 100 * hidden,
              widget.isRunning() ? "on" : "off");
  return 0;
}
