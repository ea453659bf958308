// The settings window grabbed offscreen: both tabs, the switches and what
// they write, the permission rows following the centre, a tall page capped
// and scrolling, and the keyboard focus when the window comes back.
#include "ui/settings/settings_window.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

#include "fake_permissions.h"
#include "kit/core/settings.h"
#include "ui/settings/form_ink.h"
#include "ui/settings/switch_row.h"
#include "ui/shell/commands.h"
#include "ui/shell/main_window.h"
#include "ui/shell/sorvel_app.h"
#include "ui/shell/window_chrome.h"
#include "ui/tests/grab/grab.h"

namespace sorvel::grab {
namespace {

using kit::SettingsTab;
using settings::SettingsWindow;
using settings::FormInk;

class SettingsGrab : public ::testing::Test {
 protected:
  // A desktop with a tray unless told.
  explicit SettingsGrab(const QByteArray& json = "{\"onboarding.done\": true}", bool tray = true)
      : rig(setup, json, tray) {}
  SettingsWindow& open() {
    rig.app().openSettings();
    auto* window = qobject_cast<SettingsWindow*>(rig.app().settingsWindow());
    EXPECT_TRUE(window);
    settle();
    return *window;
  }
  GrabSetup setup;
  ShellRig rig;
};

TEST_F(SettingsGrab, GeneralShowsEverySwitchOnAndWritesAClickAtOnce) {
  SettingsWindow& window = open();
  const QImage shot = grab(window, QStringLiteral("settings-general"));
  EXPECT_EQ(window.windowTitle(), QStringLiteral("General"));
  EXPECT_EQ(shot.width(), 520);
  const QStringList texts = textsOf(window);
  for (const char* text : {"General", "Permisos", "Limpieza", "Preguntar antes de limpiar", "Sonidos al terminar",
                           "Barra de menús", "Mostrar Sorvel en la barra de menús"})
    EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
  EXPECT_FALSE(texts.contains(QStringLiteral("Desactivado")));  // absent keys read as on
  EXPECT_FALSE(window.trayNote()->isVisible());  // the desktop has a tray

  // The page is exactly as tall as its content: nothing to scroll.
  const design::FittingColumn* page = window.page(SettingsTab::general);
  EXPECT_EQ(window.height(), SettingsWindow::headerHeight + page->height());
  EXPECT_EQ(page->verticalScrollBar()->maximum(), 0);

  ASSERT_TRUE(clickText(window, QStringLiteral("Mostrar Sorvel en la barra de menús")));
  EXPECT_EQ(rig.settings().boolean(kit::SettingsKey::menuBarEnabled), false);
  EXPECT_EQ(kit::Settings(setup.settingsPath()).boolean(kit::SettingsKey::menuBarEnabled), false);
  // A change made elsewhere (the onboarding's switch) shows here too.
  rig.settings().set(kit::SettingsKey::sounds, false);
  EXPECT_FALSE(window.settingSwitch(kit::SettingsKey::sounds)->isChecked());
  EXPECT_TRUE(window.settingSwitch(kit::SettingsKey::confirmClean)->isChecked());
}

// The lightness of the darkest and the lightest pixel of a rectangle.
std::pair<int, int> lightnessRange(const QImage& image, const QRect& rect) {
  int darkest = 255, lightest = 0;
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x) {
      const int l = colorAt(image, QPoint(x, y)).lightness();
      darkest = std::min(darkest, l);
      lightest = std::max(lightest, l);
    }
  return {darkest, lightest};
}

class TraylessSettings : public SettingsGrab {
 protected:
  TraylessSettings() : SettingsGrab("{\"onboarding.done\": true}", false) {}
};

// Without a tray the switch still keeps its setting, and the line right
// under it says the widget cannot appear here: whole, inside the window,
// and the page grown to hold it.
TEST_F(TraylessSettings, SaysBesideTheMenuBarSwitchThatTheDesktopHasNoTray) {
  SettingsWindow& window = open();
  const QImage shot = grab(window, QStringLiteral("settings-general-trayless"));
  const QString note =
      QStringLiteral("Este escritorio no tiene bandeja del sistema: Sorvel no puede aparecer en ella.");
  ASSERT_TRUE(window.trayNote()->isVisible());
  EXPECT_EQ(window.trayNote()->text(), note);
  const auto line = rectOf(window, note);
  const auto toggle = rectOf(window, QStringLiteral("Mostrar Sorvel en la barra de menús"));
  ASSERT_TRUE(line && toggle);
  EXPECT_GT(line->top(), toggle->bottom());
  EXPECT_LT(line->top() - toggle->bottom(), 40);
  EXPECT_TRUE(window.rect().contains(*line));
  // Wrapped whole: its label is as tall as its words need at its width.
  const QLabel* label = window.trayNote();
  EXPECT_GE(label->height(), label->heightForWidth(label->width()));
  const design::FittingColumn* page = window.page(SettingsTab::general);
  EXPECT_EQ(window.height(), SettingsWindow::headerHeight + page->height());
  EXPECT_EQ(page->verticalScrollBar()->maximum(), 0);
  // Painted: the line's rectangle holds text over the window's colour.
  const auto [darkest, lightest] = lightnessRange(shot, *line);
  EXPECT_GT(lightest - darkest, 40);

  ASSERT_TRUE(clickText(window, QStringLiteral("Mostrar Sorvel en la barra de menús")));
  EXPECT_EQ(rig.settings().boolean(kit::SettingsKey::menuBarEnabled), false);
}

// Unlike the main window, the settings window follows the system
// appearance: light on a light palette, dark again on the dark one, its
// texts in the palette's text colour and its sections shaded from it.
TEST_F(SettingsGrab, FollowsTheSystemAppearance) {
  struct Restore {
    QPalette palette = QApplication::palette();
    ~Restore() { QApplication::setPalette(palette); }
  } restore;
  const QColor light(0xEC, 0xEC, 0xEC);
  QPalette bright;
  bright.setColor(QPalette::Window, light);
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    bright.setColor(role, QColor(0x1D, 0x1D, 0x1F));
  const QPalette dark = shell::SorvelApp::startPalette();
  SettingsWindow& window = open();
  QApplication::setPalette(bright);
  settle();
  QImage shot = grab(window, QStringLiteral("settings-general-light"));
  EXPECT_LE(distance(colorAt(shot, QPoint(6, 6)), light), 2);
  const auto header = rectOf(window, QStringLiteral("Limpieza"));
  const auto row = rectOf(window, QStringLiteral("Preguntar antes de limpiar"));
  ASSERT_TRUE(header && row);
  EXPECT_LT(lightnessRange(shot, *header).first, 120);  // dark letters on the light window
  // The section behind the rows is a shade of the window, a little darker,
  // not the kit's night.
  const QColor section = colorAt(shot, QPoint(row->left() + 6, row->center().y()));
  EXPECT_LT(section.lightness(), light.lightness() - 4);
  EXPECT_GT(section.lightness(), 200);

  QApplication::setPalette(dark);
  settle();
  shot = grab(window, QStringLiteral("settings-general-dark"));
  EXPECT_LE(distance(colorAt(shot, QPoint(6, 6)), dark.color(QPalette::Window)), 2);
  EXPECT_GT(lightnessRange(shot, *header).second, 160);
  EXPECT_LT(colorAt(shot, QPoint(row->left() + 6, row->center().y())).lightness(), 60);
}

TEST_F(SettingsGrab, TheTabsSwitchPageAndTitleAndAreRemembered) {
  SettingsWindow& window = open();
  ASSERT_TRUE(clickText(window, QStringLiteral("Permisos")));
  EXPECT_EQ(rig.model().settingsTab(), SettingsTab::permissions);
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Permisos"));
  EXPECT_FALSE(window.page(SettingsTab::general)->isVisible());
  EXPECT_EQ(window.height(), SettingsWindow::headerHeight + window.page(SettingsTab::permissions)->height());
  // Remembered by the model; a test store never writes it to the settings.
  EXPECT_FALSE(kit::Settings(setup.settingsPath()).text(kit::SettingsKey::settingsTab).has_value());
}

class StoredPermissionsTab : public SettingsGrab {
 protected:
  StoredPermissionsTab() : SettingsGrab("{\"onboarding.done\": true, \"settings.tab\": \"permissions\"}") {}
};

TEST_F(StoredPermissionsTab, OpensThereAndFollowsTheCentre) {
  rig.permissions().status = kit::NotificationStatus::provisional;
  SettingsWindow& window = open();
  const QImage shot = grab(window, QStringLiteral("settings-permissions"));
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Permisos"));
  // Showing the page asked the centre, whose notification answer comes later.
  ASSERT_TRUE(waitFor([&] { return textsOf(window).contains(QStringLiteral("Sin decidir")); }));
  const QStringList texts = textsOf(window);
  for (const char* text : {"Acceso total al disco", "No concedido", "Abrir Privacidad y seguridad…", "Avisos",
                           "Abrir Sorvel al iniciar sesión"})
    EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
  EXPECT_TRUE(
      texts.contains(QStringLiteral("Sorvel lo necesita para vaciar la Papelera y ver algunas cachés "
                                    "protegidas. Puedes quitarlo cuando quieras en Ajustes del Sistema.")));

  // Granted in the system's settings, then back in the application.
  rig.permissions().fullDiskAccess = true;
  emit qApp->applicationStateChanged(Qt::ApplicationActive);
  settle();
  EXPECT_TRUE(textsOf(window).contains(QStringLiteral("Concedido")));
  const auto value = rectOf(window, QStringLiteral("Concedido"));
  ASSERT_TRUE(value);
  const QImage after = grab(window, QStringLiteral("settings-permissions-granted"));
  EXPECT_GT(shareNear(after, *value, FormInk::of(window.palette()).granted, 40), 0.02);

  // A refused login change leaves the switch where the system is.
  settings::SwitchRow* login = window.settingSwitch(SettingsWindow::loginSwitchKey);
  rig.permissions().loginFailure = QStringLiteral("denegado");
  login->click();
  settle();
  EXPECT_FALSE(login->isChecked());
  EXPECT_FALSE(rig.model().permissions().openAtLogin());
  rig.permissions().loginFailure.reset();
  login->click();
  settle();
  EXPECT_TRUE(login->isChecked());
  EXPECT_EQ(rig.permissions().calls.count(QStringLiteral("register")), 2);
}

// "Concedido" is the system's green of the appearance, reading at 4.5 : 1
// on the light window as on the dark one (the main window's mint would not
// read on the light one).
TEST_F(StoredPermissionsTab, GrantedIsAGreenThatReadsInBothAppearances) {
  struct Restore {
    QPalette palette = QApplication::palette();
    ~Restore() { QApplication::setPalette(palette); }
  } restore;
  rig.permissions().fullDiskAccess = true;
  SettingsWindow& window = open();
  emit qApp->applicationStateChanged(Qt::ApplicationActive);
  settle();
  QPalette bright;
  bright.setColor(QPalette::Window, QColor(0xEC, 0xEC, 0xEC));
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    bright.setColor(role, QColor(0x1D, 0x1D, 0x1F));
  const QPalette dark = shell::SorvelApp::startPalette();
  for (const auto& [name, palette] : {std::pair{"light", bright}, std::pair{"dark", dark}}) {
    SCOPED_TRACE(name);
    QApplication::setPalette(palette);
    settle();
    const QImage shot = grab(window, QStringLiteral("settings-granted-") + QLatin1String(name));
    const auto value = rectOf(window, QStringLiteral("Concedido"));
    ASSERT_TRUE(value);
    // The strongest ink of the word against the row behind it.
    const QColor behind = colorAt(shot, QPoint(value->left() - 4, value->center().y()));
    QColor ink = behind;
    for (int y = value->top(); y <= value->bottom(); ++y)
      for (int x = value->left(); x <= value->right(); ++x)
        if (distance(colorAt(shot, {x, y}), behind) > distance(ink, behind)) ink = colorAt(shot, {x, y});
    EXPECT_GE(FormInk::contrast(ink, behind), 4.5) << ink.name().toStdString() << " on " << behind.name().toStdString();
    EXPECT_GT(ink.green(), ink.red() + 40);
    EXPECT_GT(ink.green(), ink.blue() + 40);
    EXPECT_GT(distance(ink, design::Palette::healthGood), 40);
  }
}

TEST_F(StoredPermissionsTab, NoSettingsButtonWhereTheSystemHasNoSuchPage) {
  rig.permissions().opensEveryLink = false;  // a desktop without a full-disk-access page
  SettingsWindow& window = open();
  grab(window, QStringLiteral("settings-permissions-no-page"));
  const QStringList texts = textsOf(window);
  EXPECT_TRUE(texts.contains(QStringLiteral("Acceso total al disco")));
  EXPECT_FALSE(texts.contains(QStringLiteral("Abrir Privacidad y seguridad…")));
  for (auto* button : window.findChildren<QAbstractButton*>())
    EXPECT_NE(button->text(), QStringLiteral("Abrir Privacidad y seguridad…"));
}

TEST_F(SettingsGrab, ATallPageIsCappedAndScrolls) {
  SettingsWindow& window = open();
  design::FittingColumn* page = window.page(SettingsTab::general);
  auto* tall = new QWidget;
  tall->setFixedHeight(900);
  page->widget()->layout()->addWidget(tall);
  settle();
  grab(window, QStringLiteral("settings-tall"));
  EXPECT_EQ(page->height(), SettingsWindow::pageMax);
  EXPECT_EQ(window.height(), SettingsWindow::headerHeight + SettingsWindow::pageMax);
  EXPECT_GT(page->verticalScrollBar()->maximum(), 0);
  // And the window follows the content back down.
  delete tall;
  settle();
  EXPECT_LT(window.height(), SettingsWindow::headerHeight + SettingsWindow::pageMax);
  EXPECT_EQ(page->verticalScrollBar()->maximum(), 0);
}

TEST_F(SettingsGrab, FocusIsClearedWhenTheWindowComesBackNotWhenItIsOnlySwitchedTo) {
  SettingsWindow& window = open();
  auto activate = [&] {
    QEvent active(QEvent::WindowActivate);
    QApplication::sendEvent(&window, &active);
    settle();
  };
  activate();
  EXPECT_TRUE(shell::NoInitialFocus::noControlFocused(&window)) << window.focusWidget();
  settings::SwitchRow* sounds = window.settingSwitch(kit::SettingsKey::sounds);
  sounds->setFocus();
  QEvent away(QEvent::WindowDeactivate);
  QApplication::sendEvent(&window, &away);
  activate();
  EXPECT_EQ(window.focusWidget(), sounds);  // only switched away and back

  window.close();
  settle();
  EXPECT_EQ(window.focusWidget(), sounds);  // kept while closed, given back when shown
  rig.app().openSettings();
  settle();
  activate();
  EXPECT_TRUE(shell::NoInitialFocus::noControlFocused(&window)) << window.focusWidget();
}

TEST_F(SettingsGrab, TheApplicationsCommandsWorkFromItsWindowToo) {
  SettingsWindow& window = open();
  QApplication::setActiveWindow(&window);
  settle();
  ASSERT_EQ(QApplication::activeWindow(), &window);
  // What quitting does is the application's own; here only that Ctrl+Q and
  // Ctrl+, reach their commands from this window.
  shell::ShellCommands* commands = rig.mainWindow()->commands();
  int quits = 0;
  int settingsOpened = 0;
  QObject::disconnect(commands->quit(), &QAction::triggered, nullptr, nullptr);
  QObject::disconnect(commands->settings(), &QAction::triggered, nullptr, nullptr);
  QObject::connect(commands->quit(), &QAction::triggered, [&] { ++quits; });
  QObject::connect(commands->settings(), &QAction::triggered, [&] { ++settingsOpened; });
  pressKey(window, Qt::Key_Q, Qt::ControlModifier);
  pressKey(window, Qt::Key_Comma, Qt::ControlModifier);
  EXPECT_EQ(quits, 1);
  EXPECT_EQ(settingsOpened, 1);
}

}  // namespace
}  // namespace sorvel::grab
