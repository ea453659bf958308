#include "ui/devtools/snapshot_run.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScopeGuard>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>

#include "kit/core/file_reveal.h"
#include "kit/core/linux/terminating_app_closer.h"
#include "kit/devtools/layout_file.h"
#include "kit/devtools/self_test.h"
#include "kit/devtools/startup_task.h"
#include "kit/shell/app_model.h"
#include "ui/devtools/self_test_run.h"
#include "ui/shell/layout_probes.h"
#include "ui/shell/main_window.h"
#include "ui/shell/sorvel_app.h"
#include "ui/widget/menu_bar_popover.h"

namespace sorvel::devtools {
namespace {

const QStringList appearances{QStringLiteral("light"), QStringLiteral("dark")};

// What Qt's PNG writer turns into zlib's level 1.
constexpr int pngQuality = 80;

QPalette& savedDark() {
  static QPalette dark;
  return dark;
}

}  // namespace

QPalette darkPalette() { return savedDark(); }

QPalette lightPalette() {
  QPalette pal;
  pal.setColor(QPalette::Window, QColor(0xEC, 0xEC, 0xEC));
  pal.setColor(QPalette::Base, Qt::white);
  pal.setColor(QPalette::AlternateBase, QColor(0xF5, 0xF5, 0xF5));
  pal.setColor(QPalette::Button, QColor(0xFA, 0xFA, 0xFA));
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    pal.setColor(role, QColor(0x1D, 0x1D, 0x1F));
  pal.setColor(QPalette::BrightText, Qt::black);
  pal.setColor(QPalette::Highlight, QColor(0x0A, 0x84, 0xFF));
  pal.setColor(QPalette::HighlightedText, Qt::white);
  pal.setColor(QPalette::ToolTipBase, Qt::white);
  pal.setColor(QPalette::ToolTipText, Qt::black);
  return pal;
}

SnapshotRun::SnapshotRun(shell::SorvelApp& app, Options options) : app_(app), options_(std::move(options)) {
  if (savedDark() == QPalette()) savedDark() = QApplication::palette();
  // The main window and the widget are dark by design: the appearance only
  // reaches what follows the application's palette (Settings, dialogs).
  if (QWidget* main = app_.mainWindow()) main->setPalette(darkPalette());
  if (!options_.warn) {
    options_.warn = [](const QString& line) {
      std::fputs(qPrintable(line + QLatin1Char('\n')), stderr);
      std::fflush(stderr);
    };
  }
  if (!options_.widgetServices) {
    options_.widgetServices = [] {
      return kit::WidgetModel::realServices(std::make_shared<kit::TerminatingAppCloser>());
    };
  }
}

SnapshotRun::~SnapshotRun() { closeWidget(); }

kit::Snapshot::WidgetHooks SnapshotRun::widgetHooks() {
  return {[this](kit::WidgetPage page, kit::AppModel& model) { showWidget(page, model); }, [this] { closeWidget(); }};
}

void SnapshotRun::setAppearance(const QString& name) {
  QApplication::setPalette(name == QLatin1String("light") ? lightPalette() : darkPalette());
}

void SnapshotRun::showWidget(kit::WidgetPage page, kit::AppModel& model) {
  closeWidget();
  widgetModel_ = std::make_unique<kit::WidgetModel>(options_.widgetServices());
  widgetModel_->setPage(page);
  if (page == kit::WidgetPage::disk) widgetModel_->showSampleFolders();
  auto* window = new QWidget(nullptr, Qt::FramelessWindowHint);
  window->setPalette(darkPalette());
  window->setAttribute(Qt::WA_TranslucentBackground);
  window->setAttribute(Qt::WA_DeleteOnClose, false);
  window->setFixedSize(widget::MenuBarPopover::panelWidth, widget::MenuBarPopover::panelHeight);
  auto* column = new QVBoxLayout(window);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(new widget::MenuBarPopover(*widgetModel_, model, {}, false, window));
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    window->move(screen->availableGeometry().center() - window->rect().center());
  }
  window->show();
  window->raise();
  widgetWindow_ = window;
}

void SnapshotRun::closeWidget() {
  if (widgetModel_) widgetModel_->stop(false);
  // The window's popover holds the model: the window goes first, hidden
  // before it is deleted (hiding turns the popover back to its overview).
  if (widgetWindow_) widgetWindow_->hide();
  delete widgetWindow_.data();
  widgetModel_.reset();
}

bool SnapshotRun::capture(const QString& path, QWidget* window) {
  if (!window) window = app_.mainWindow();
  if (!window || !window->isVisible()) {
    options_.say(QStringLiteral("SNAPSHOT no window"));
    return false;
  }
  window->raise();
  window->activateWindow();
  // Inactive windows draw their selection dimmer: the activation must have
  // landed before the picture is taken.
  QApplication::setActiveWindow(window);
  options_.wait(0);
  bool ok = true;
  const QString layout = kit::LayoutFile::pathFor(path);
  if (const auto failure =
          kit::LayoutFile::write(layout, shell::LayoutProbes::records(), window->width(), window->height())) {
    options_.say(QStringLiteral("SNAPSHOT failed %1: %2").arg(layout, *failure));
    ok = false;
  }
  QFile::remove(path);  // a stale image never counts
  QImage image = window->grab().toImage();
  if (image.devicePixelRatio() != 1.0) {
    image = image.scaled(window->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    image.setDevicePixelRatio(1.0);
  }
  // The fastest compression: a run writes about a hundred window-sized
  // pictures, and the default level takes five times as long over each for
  // a file a sixth smaller.
  if (image.isNull() || !image.save(path, "PNG", pngQuality)) {
    QFile probe(path);
    const QString reason = probe.open(QIODevice::WriteOnly) ? QStringLiteral("the image could not be encoded")
                                                            : probe.errorString();
    probe.remove();
    options_.say(QStringLiteral("SNAPSHOT failed %1: %2").arg(path, reason));
    return false;
  }
  options_.say(QStringLiteral("SNAPSHOT ") + path);
  if (options_.captured) options_.captured(path, *window);
  return ok;
}

QString SnapshotRun::smallSuffix() {
  const QSize size = shell::MainWindow::minimumWindowSize;
  return QStringLiteral("-%1x%2").arg(size.width()).arg(size.height());
}

bool SnapshotRun::captureSmall(const QString& path) {
  QWidget* window = app_.mainWindow();
  if (!window || !window->isVisible()) return capture(path, window);
  const QSize size = window->size();
  window->resize(window->minimumSize());
  options_.wait(smallWait);
  const bool ok = capture(path, window);
  window->resize(size);
  return ok;
}

namespace {

// Shows nothing, but lets the pages offer it.
struct PageRevealer : kit::FileRevealer {
  void reveal(const QString&) override {}
  bool canReveal() override { return true; }
};

}  // namespace

int SnapshotRun::run(const QString& folder, const std::optional<QSet<QString>>& filter) {
  kit::AppModel& model = app_.model();
  PageRevealer pages;
  kit::FileRevealer& before = kit::FileRevealer::shared();
  kit::FileRevealer::install(&pages);
  const auto restore = qScopeGuard([&before] { kit::FileRevealer::install(&before); });
  bool failed = false;
  QDir().mkpath(folder);
  const auto base = [&](const QString& name) { return folder + QLatin1Char('/') + name; };
  // The permissions are read before the first page: otherwise the first
  // page that reads them (onboarding) changes what the pages of the second
  // appearance show against those of the first.
  model.permissions().refresh();
  options_.wait(1500);
  for (const QString& appearance : appearances) {
    setAppearance(appearance);
    for (const kit::Snapshot::Page& page : kit::Snapshot::pages(widgetHooks())) {
      if (!kit::Snapshot::selected(page.name, filter)) continue;
      page.prepare(model);
      if (page.name.startsWith(QLatin1Char('_'))) continue;
      const bool menuBar = page.name.startsWith(QLatin1String("menubar"));
      options_.wait(menuBar ? 3600 : 1200);
      const QString name = base(page.name + QLatin1Char('-') + appearance);
      if (!capture(name + QStringLiteral(".png"), menuBar ? widgetWindow_.data() : nullptr)) failed = true;
      if (!menuBar && options_.atMinimumSize && !captureSmall(name + smallSuffix() + QStringLiteral(".png")))
        failed = true;
    }
  }
  if (!filter || filter->contains(QStringLiteral("settings"))) {
    QWidget* main = app_.mainWindow();
    app_.openSettings();
    options_.wait(1000);
    for (const QString& appearance : appearances) {
      setAppearance(appearance);
      for (kit::SettingsTab tab : kit::settings_tab::allCases) {
        model.setSettingsTab(tab);
        options_.wait(800);
        QWidget* settings = app_.settingsWindow();
        if (settings == main || (settings && !settings->isVisible())) settings = nullptr;
        if (!settings) {
          options_.say(QStringLiteral("SNAPSHOT no window"));
          failed = true;
          continue;
        }
        if (!capture(base(QStringLiteral("settings-") + kit::settings_tab::rawValue(tab) + QLatin1Char('-') +
                          appearance + QStringLiteral(".png")),
                     settings))
          failed = true;
      }
    }
  }
  // Names are taken as written, blanks included: say which matched nothing,
  // quoted, so that a stray blank shows.
  for (const QString& name : kit::Snapshot::unknownNames(filter, kit::Snapshot::capturedNames(widgetHooks())))
    options_.warn(QStringLiteral("SNAPSHOT no page named \"%1\"").arg(name));
  options_.say(QStringLiteral("SNAPSHOT done ") + folder);
  return failed ? 1 : 0;
}

void installSnapshot(shell::SorvelApp& app) {
  app.startup().setSnapshotRun([&app](kit::AppModel&, const std::function<void()>&) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QTimer::singleShot(0, &app, [&app] {
      const auto folder = kit::Snapshot::outputFolder();
      if (!folder) return;
      SnapshotRun::Options options;
      options.wait = [](int ms) { kit::SelfTest::EventLoopPause().sleep(ms); };
      options.say = [](const QString& line) {
        std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
        std::fflush(stdout);
      };
      SnapshotRun run(app, options);
      const int status = run.run(*folder, kit::Snapshot::pageFilter());
      finishRun(status);
    });
  });
}

}  // namespace sorvel::devtools
