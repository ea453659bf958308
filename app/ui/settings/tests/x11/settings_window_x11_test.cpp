// The settings window as an X server sees it: the size it is mapped at (its
// content's, before it shows: a window resized after it was mapped has been
// placed by the desktop at the wrong size), where it is placed (centred over
// the main window, whole on the screen), whose window it is (the main
// window's, WM_TRANSIENT_FOR), and the keys that close it.
#include "ui/settings/settings_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeySequence>
#include <QScreen>
#include <QTest>
#include <algorithm>

#include "kit/shell/app_model.h"
#include "ui/design/window_size.h"
#include "ui/shell/main_window.h"
#include "ui/shell/sorvel_app.h"
#include "ui/tests/grab/grab.h"
#include "ui/tests/x11/x_display.h"

namespace sorvel::grab {
namespace {

using Change = testing::XDisplay::Change;

class SettingsOnX : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(x.ok()); }

  // The main window at `at`, its default size, shown.
  void showMain(QPoint at) {
    QWidget* main = rig.mainWindow();
    main->resize(design::defaultWindowSize);
    main->move(at);
    rig.app().showMainWindow();
    ASSERT_TRUE(x.until([&] { return x.viewable(xid(main)) && x.geometry(xid(main)).topLeft() == at; }));
  }

  // Opens the settings window and waits until it is mapped and the event
  // loop has done what it had to do; returns the window.
  QWidget* openSettings() {
    const std::size_t from = x.changes().size();
    rig.app().openSettings();
    QWidget* window = rig.app().settingsWindow();
    EXPECT_TRUE(window);
    if (!window) return nullptr;
    EXPECT_TRUE(x.until([&] { return mappedSince(from, xid(window)); }));
    settle(10);
    x.poll();
    openedAt = from;
    return window;
  }

  bool mappedSince(std::size_t from, xcb_window_t window) const {
    const auto& changes = x.changes();
    for (std::size_t i = from; i < changes.size(); ++i)
      if (changes[i].window == window && changes[i].kind == Change::mapped) return true;
    return false;
  }

  // The window's geometry when it was last mapped, and every one it took
  // afterwards.
  std::pair<QRect, std::vector<QRect>> geometries(xcb_window_t window) const {
    QRect current, atMap;
    std::vector<QRect> after;
    for (const Change& change : x.changes()) {
      if (change.window != window) continue;
      if (change.kind == Change::mapped) {
        atMap = current;
        after.clear();
      } else if (change.kind == Change::made || change.kind == Change::configured) {
        current = change.geometry;
        after.push_back(current);
      }
    }
    return {atMap, after};
  }

  static xcb_window_t xid(const QWidget* window) { return static_cast<xcb_window_t>(window->winId()); }

  GrabSetup setup;
  ShellRig rig{setup};
  testing::XDisplay x;
  std::size_t openedAt = 0;
};

TEST_F(SettingsOnX, OpensAtItsContentsSizeCentredOverTheMainWindowAndWholeOnTheScreen) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  ASSERT_EQ(screen, QRect(0, 0, 1920, 1080));
  const struct {
    const char* name;
    QPoint main;
    bool centred;  // else held inside the screen
  } cases[] = {
      {"the main window off the screen's centre", {120, 90}, true},
      {"the main window low and to the right", {1500, 820}, false},
      {"the main window partly above and left of the screen", {-700, -500}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    showMain(c.main);
    QWidget* settings = openSettings();
    ASSERT_TRUE(settings);
    const xcb_window_t window = xid(settings);
    const auto [atMap, after] = geometries(window);
    const QRect now = x.geometry(window);
    // Mapped at its final size and place: nothing moved or resized it after.
    EXPECT_EQ(atMap, now);
    for (const QRect& later : after) EXPECT_EQ(later, atMap) << "moved or resized once shown";
    EXPECT_EQ(now.size(), settings->size());
    EXPECT_EQ(now.width(), settings::SettingsWindow::pageWidth);
    EXPECT_GT(now.height(), settings::SettingsWindow::headerHeight + 100);
    EXPECT_TRUE(screen.contains(now)) << now.x() << "," << now.y();
    const QRect main = x.geometry(xid(rig.mainWindow()));
    if (c.centred) {
      EXPECT_LE((now.center() - main.center()).manhattanLength(), 1)
          << now.center().x() << "," << now.center().y() << " over " << main.center().x() << "," << main.center().y();
    }
    // A window of the main window's.
    EXPECT_EQ(x.transientFor(window), xid(rig.mainWindow()));
    settings->close();
    ASSERT_TRUE(x.until([&] { return !x.viewable(window); }));
  }
}

// What the page shows can change while the window is hidden: the desktop's
// tray went away (a panel restarted without one), so the line that says so
// now shows under the menu-bar switch. The window is mapped at the height
// that takes, not grown once the desktop has placed it.
TEST_F(SettingsOnX, OpensAtTheSizeOfWhatItShowsNow) {
  rig.setTrayAvailable(true);
  showMain({200, 100});
  QWidget* settings = openSettings();
  ASSERT_TRUE(settings);
  const int withTray = settings->height();
  settings->close();
  ASSERT_TRUE(x.until([&] { return !x.viewable(xid(settings)); }));

  rig.setTrayAvailable(false);
  ASSERT_TRUE(openSettings());
  const auto [atMap, after] = geometries(xid(settings));
  EXPECT_GT(atMap.height(), withTray);
  EXPECT_EQ(atMap, x.geometry(xid(settings)));
  for (const QRect& later : after) EXPECT_EQ(later, atMap) << "moved or resized once shown";
  EXPECT_EQ(atMap.size(), settings->size());
}

// Opened low on the screen (the main window partly below it) on its shorter
// tab, the window grows when the other tab is clicked: it stays whole on
// the screen, its bottom where it was and its top up by what it grew, and
// over the main window. Back on the shorter tab it shrinks from its top.
TEST_F(SettingsOnX, ATallerTabKeepsItWholeOnTheScreenAndOverTheMainWindow) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  rig.setTrayAvailable(false);  // General says so, one line more
  QWidget* settings = nullptr;
  // Which tab is the shorter one, as the pages measure themselves.
  {
    rig.app().openSettings();
    auto* window = static_cast<settings::SettingsWindow*>(rig.app().settingsWindow());
    ASSERT_TRUE(window);
    const auto tall = [&](kit::SettingsTab tab) { return window->page(tab)->fit().frameHeight().value_or(0); };
    const bool generalShorter = tall(kit::SettingsTab::general) < tall(kit::SettingsTab::permissions);
    ASSERT_NE(tall(kit::SettingsTab::general), tall(kit::SettingsTab::permissions));
    window->close();
    settings = window;
    rig.model().setSettingsTab(generalShorter ? kit::SettingsTab::general : kit::SettingsTab::permissions);
  }
  const kit::SettingsTab shorter = rig.model().settingsTab();
  const kit::SettingsTab taller =
      shorter == kit::SettingsTab::general ? kit::SettingsTab::permissions : kit::SettingsTab::general;
  showMain({700, 900});
  ASSERT_EQ(openSettings(), settings);
  const xcb_window_t window = xid(settings);
  const QRect opened = x.geometry(window);
  ASSERT_EQ(opened.bottom(), screen.bottom());  // held inside the screen

  ASSERT_TRUE(clickText(*settings, kit::settings_tab::title(taller)));
  ASSERT_EQ(rig.model().settingsTab(), taller);
  settle(10);
  ASSERT_TRUE(x.until([&] { return x.geometry(window).height() == settings->height(); }));
  const QRect grown = x.geometry(window);
  EXPECT_GT(grown.height(), opened.height());
  EXPECT_TRUE(screen.contains(grown)) << grown.y() << " to " << grown.bottom();
  EXPECT_EQ(grown.bottom(), opened.bottom());
  EXPECT_EQ(grown.x(), opened.x());
  // Over the main window, in one move: no picture of it past the screen.
  const std::vector<xcb_window_t> order = x.stacking();
  const auto place = [&](xcb_window_t w) { return std::find(order.begin(), order.end(), w) - order.begin(); };
  EXPECT_GT(place(window), place(xid(rig.mainWindow())));
  for (std::size_t i = openedAt; i < x.changes().size(); ++i)
    if (x.changes()[i].window == window && x.changes()[i].kind == Change::configured) {
      EXPECT_TRUE(screen.contains(x.changes()[i].geometry)) << x.changes()[i].geometry.y();
    }

  ASSERT_TRUE(clickText(*settings, kit::settings_tab::title(shorter)));
  settle(10);
  ASSERT_TRUE(x.until([&] { return x.geometry(window).height() == settings->height(); }));
  const QRect back = x.geometry(window);
  EXPECT_EQ(back.height(), opened.height());
  EXPECT_EQ(back.top(), grown.top());
  EXPECT_TRUE(screen.contains(back));
}

TEST_F(SettingsOnX, CtrlWAndEscapeCloseIt) {
  showMain({300, 160});
  for (const QKeyCombination key : {QKeyCombination(Qt::ControlModifier, Qt::Key_W), QKeyCombination(Qt::Key_Escape)}) {
    SCOPED_TRACE(QKeySequence(key).toString().toStdString());
    QWidget* settings = openSettings();
    ASSERT_TRUE(settings);
    ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == settings; }));
    QTest::keyClick(settings, key.key(), key.keyboardModifiers());
    EXPECT_FALSE(settings->isVisible());
    EXPECT_TRUE(x.until([&] { return !x.viewable(xid(settings)); }));
    // The main window stays.
    EXPECT_TRUE(rig.mainWindow()->isVisible());
  }
}

}  // namespace
}  // namespace sorvel::grab
