#pragma once
// Offscreen page grabs: the application's real objects on a throwaway setup,
// shown at their default size on the offscreen platform at pixel ratio 1,
// motion jumped to its end, the event loop settled, and the picture read by
// its texts, geometry and a few pixels (never compared whole).
//
// Link `sorvel_grab`: it brings a gtest main that runs every test inside a
// QApplication on the offscreen platform, with reduce motion off, a fixed
// kit clock, no session bus and no snapshot run.
//
//   GrabSetup setup;                      // temp APP_STORE, APP_HOME, XDG_*, HOME, fake engine
//   ShellRig rig(setup);                  // the app model, main window, tray, settings window
//   Phases::scanning(rig.model(), 0.4);   // a session put into a phase with sample records
//   QImage shot = grab(*rig.mainWindow(), "tuneup-scanning");
//   EXPECT_TRUE(near(colorAt(shot, {706, 654}), design::WorldPalette::tuneup.from, 60));
//   auto texts = visibleTexts(*rig.mainWindow());   // every painted text with its rectangle
//   clickText(*rig.mainWindow(), "Limpieza");
//
// Grabs are also written as `<name>.png` into $SORVEL_GRAB_DIR when set.
//
// The application of a rig reads nothing of the machine it runs on: game
// mode's desktop is the Linux one over a /proc and an applications folder of
// the rig's own, which hold nothing unless a test puts it there; the tray's
// widget samples a machine that never changes (`fixedWidget`); notifications
// are kept, never sent; sounds play nothing and permissions ask nothing.
#include <QAccessible>
#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include "kit/core/module.h"
#include "kit/monitor/widget_model.h"
#include "kit/shell/app_model.h"
#include "own_machine.h"
#include "ui/design/tests/widget_grab.h"  // readable QStrings in test failures

class QProcess;
class QWidget;


namespace sorvel::kit {
class Feedback;
class Settings;
namespace testing {
class FakePermissions;
}
}  // namespace sorvel::kit

namespace sorvel::shell {
class MainWindow;
class SorvelApp;
class TrayPlatform;
}  // namespace sorvel::shell

namespace sorvel::grab {

// A throwaway setup under /tmp: APP_STORE, APP_HOME, HOME, XDG_CONFIG_HOME,
// XDG_DATA_HOME, XDG_CACHE_HOME and SORVEL_ENGINE point into it for as long
// as it lives (the previous values come back afterwards). The engine is the
// app kit's scripted fake, answering every subcommand with its canned good
// result from app/kit/tests/data/results/, or the built engine when asked.
class GrabSetup {
 public:
  enum class Engine { fake, built };
  explicit GrabSetup(Engine engine = Engine::fake);
  ~GrabSetup();
  GrabSetup(const GrabSetup&) = delete;
  GrabSetup& operator=(const GrabSetup&) = delete;

  QString root() const { return dir_.path(); }
  QString home() const;
  QString store() const;
  QString settingsPath() const;
  // The fake engine's own folder (its scripted answers and its run log).
  QString engineHome() const;
  // Makes the fake engine answer `subcommand` with `stdoutBytes`, or sleep
  // `seconds` before ending (a long run, to be cancelled).
  void answer(const QString& subcommand, const QByteArray& stdoutBytes) const;
  void stall(const QString& subcommand, int seconds) const;
  // Makes the fake engine's runs of `subcommand` take at least `seconds`
  // after their answer, then end on their own, as a slow engine's do.
  void hold(const QString& subcommand, double seconds) const;
  // The subcommands the fake engine was started with, in order.
  QStringList started() const;

 private:
  QTemporaryDir dir_;
  std::vector<std::pair<QByteArray, std::optional<QByteArray>>> saved_;
};

// The menu-bar widget's services on a machine that never changes: fixed
// figures (16 GB of memory, 8 processors at 37 %, a boot disk, steady
// network rates), six made-up processes, no application to quit, no volume
// to eject, no folders to measure, a system called "Debian GNU/Linux 12",
// its clock at 2026-03-01 10:00 UTC and its samples after the first a long
// way off. `home` is the home it shows.
std::function<kit::WidgetModel::Services()> fixedWidget(const QString& home);

// A desktop application running on this machine for as long as it lives, as
// a user's would: its entry ("Notas de prueba") in an applications folder
// the machine reads (a data folder put first in XDG_DATA_DIRS) and its
// program (a copy of sleep named as the entry's Exec says, in a folder put
// first in PATH) running. Both variables come back afterwards.
class StandInApplication {
 public:
  StandInApplication();
  ~StandInApplication();
  StandInApplication(const StandInApplication&) = delete;
  StandInApplication& operator=(const StandInApplication&) = delete;

  // The names of the regular applications this machine's own desktop (game
  // mode's, on /proc and the standard applications folders) sees running
  // now: the stand-in's among them, or the application the test itself runs
  // in when the desktop started it in a unit of its own.
  static QStringList shownByTheMachine();

 private:
  QTemporaryDir dir_;
  std::optional<QByteArray> dataDirs_;
  QByteArray path_;
  std::unique_ptr<QProcess> program_;
};

class FixedTray;

// The real application objects on a setup: SorvelApp with its own settings
// file (written from `settingsJson` first), sounds that play nothing,
// permissions that ask nothing of the system, and a machine of its own (see
// above). No tray unless `trayAvailable`.
class ShellRig {
 public:
  explicit ShellRig(const GrabSetup& setup, const QByteArray& settingsJson = "{\"onboarding.done\": true}",
                    bool trayAvailable = false, QStringList arguments = {QStringLiteral("Sorvel")});
  ~ShellRig();

  shell::SorvelApp& app() const { return *app_; }
  kit::AppModel& model() const;
  shell::MainWindow* mainWindow() const;
  kit::Settings& settings() const { return *settings_; }
  // What the permission centre is told by the system; set it, then refresh.
  kit::testing::FakePermissions& permissions() const { return *permissions_; }
  // The machine game mode sees: put processes and entries there.
  kit::testing::OwnMachine& machine() { return machine_; }
  // Whether the desktop has a tray from now on (a panel that comes or goes).
  void setTrayAvailable(bool available);

 private:
  kit::testing::OwnMachine machine_;
  std::shared_ptr<FixedTray> tray_;
  std::unique_ptr<kit::Settings> settings_;
  std::shared_ptr<kit::testing::FakePermissions> permissions_;
  std::unique_ptr<kit::Feedback> feedback_;
  std::unique_ptr<shell::SorvelApp> app_;
};

// Sessions put into a phase, with sample records where the phase has them.
namespace Phases {
void scanning(kit::AppModel& model, double progress, QString status = QStringLiteral("Cachés del sistema"));
// Results of the sample scan with its default selection.
void results(kit::AppModel& model);
void failed(kit::AppModel& model, kit::Module module, const QString& why);
void health(kit::AppModel& model, kit::HealthStatus status);
}  // namespace Phases

// Runs the event loop a few passes and jumps every animation to its end.
void settle(int passes = 5);
// Runs the event loop until `done()` holds or `timeoutMs` have passed;
// returns whether it holds.
bool waitFor(const std::function<bool()>& done, int timeoutMs = 10000);

// Shows `window` (a top-level) at its default size if it is hidden, settles,
// and returns its picture at pixel ratio 1; written to $SORVEL_GRAB_DIR/<name>.png.
QImage grab(QWidget& window, const QString& name);
// The same picture of a shown window as it is now, motion left part-way.
QImage grabPartWay(QWidget& window, const QString& name);

QColor colorAt(const QImage& image, QPoint at);
// Channel by channel, the largest difference (0 = equal).
int distance(const QColor& a, const QColor& b);
bool near(const QColor& a, const QColor& b, int tolerance);
// The share (0 … 1) of the pixels in `rect` within `tolerance` of `color`.
double shareNear(const QImage& image, const QRect& rect, const QColor& color, int tolerance);
// The average colour of `rect`.
QColor averageIn(const QImage& image, const QRect& rect);

// A text the window shows: an accessible name or value of a visible
// element (a button's own text where its name says more), with the
// element's rectangle in the window's coordinates.
struct VisibleText {
  QString text;
  QRect rect;
};
std::vector<VisibleText> visibleTexts(QWidget& window);
// Just the texts, in order.
QStringList textsOf(QWidget& window);
// The first visible element saying exactly `text`.
std::optional<QRect> rectOf(QWidget& window, const QString& text);

// What a screen reader says of a widget: its role and its name.
struct Heard {
  QAccessible::Role role = QAccessible::NoRole;
  QString name;
  bool operator==(const Heard&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Heard& heard);
// What it says of `widget`; nothing for no widget.
Heard heard(QWidget* widget);

// Clicks the centre of the first visible element saying `text`; false when
// there is none.
bool clickText(QWidget& window, const QString& text);
// Sends a key press and release to the window's focus widget (or the window).
void pressKey(QWidget& window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

}  // namespace sorvel::grab
