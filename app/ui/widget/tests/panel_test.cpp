// The popover in the real application's tray panel, through the offscreen
// grab harness: it fills the panel, samples only while the panel is open,
// goes back on Escape without closing the panel, and its footer reaches the
// main window.
#include <gtest/gtest.h>

#include <QWidget>

#include "ui/shell/main_window.h"
#include "ui/shell/sorvel_app.h"
#include "ui/shell/tray.h"
#include "ui/tests/grab/grab.h"
#include "ui/widget/menu_bar_popover.h"

namespace sorvel::widget {
namespace {

TEST(WidgetPanel, TrayPanelHoldsThePopoverThatSamplesOnlyWhileOpen) {
  grab::GrabSetup setup;
  grab::ShellRig rig(setup, "{\"onboarding.done\": true}", true);
  shell::Tray* tray = rig.app().tray();
  ASSERT_NE(tray, nullptr);
  kit::WidgetModel& model = rig.app().widget();
  EXPECT_FALSE(model.isRunning());  // nothing samples before the panel opens

  tray->togglePanel();
  shell::TrayPanel* panel = tray->panel();
  ASSERT_NE(panel, nullptr);
  auto* popover = qobject_cast<MenuBarPopover*>(panel->content());
  ASSERT_NE(popover, nullptr);
  EXPECT_EQ(popover->geometry(), panel->rect());
  EXPECT_TRUE(model.isRunning());
  ASSERT_TRUE(grab::waitFor([&] { return model.snapshot().has_value(); }));
  const QImage shot = grab::grab(*panel, QStringLiteral("widget-overview"));
  EXPECT_EQ(shot.size(), QSize(380, 628));
  EXPECT_EQ(grab::colorAt(shot, {0, 0}).alpha(), 0);  // rounded corners stay clear
  EXPECT_EQ(grab::colorAt(shot, {190, 314}).alpha(), 255);
  const QStringList texts = grab::textsOf(*panel);
  for (const char* text : {"Estado de tu Mac", "Memoria", "Procesador", "Red", "Abrir Sorvel", "Ajustes"})
    EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;

  // A detail page, and Escape back: the panel stays open.
  ASSERT_TRUE(grab::clickText(*panel, QStringLiteral("Detalles de Memoria")));
  grab::settle();
  EXPECT_EQ(model.page(), kit::WidgetPage::memory);
  grab::grab(*panel, QStringLiteral("widget-memory"));
  grab::pressKey(*panel, Qt::Key_Escape);
  grab::settle();
  EXPECT_EQ(model.page(), kit::WidgetPage::overview);
  EXPECT_TRUE(panel->isVisible());

  // Closing the panel stops sampling and returns to the overview.
  popover->go(kit::WidgetPage::cpu);
  grab::settle();
  tray->togglePanel();
  EXPECT_FALSE(panel->isVisible());
  EXPECT_FALSE(model.isRunning());
  EXPECT_EQ(model.page(), kit::WidgetPage::overview);

  // "Abrir Sorvel" brings the main window on the module shown last, and the panel goes.
  rig.mainWindow()->hide();
  rig.model().setModule(kit::Module::activity);
  tray->togglePanel();
  grab::settle();
  ASSERT_TRUE(grab::clickText(*panel, QStringLiteral("Abrir Sorvel")));
  grab::settle();
  EXPECT_TRUE(rig.mainWindow()->isVisible());
  EXPECT_FALSE(panel->isVisible());
  EXPECT_EQ(rig.model().module(), kit::Module::activity);
  EXPECT_FALSE(model.isRunning());
}

TEST(WidgetPanel, AClickOutsideClosesThePanelAndTheIconClickThatMadeItDoesNotReopenIt) {
  grab::GrabSetup setup;
  grab::ShellRig rig(setup, "{\"onboarding.done\": true}", true);
  design::testing::ScopedClock clock(0, 100);
  shell::Tray* tray = rig.app().tray();
  ASSERT_NE(tray, nullptr);
  tray->togglePanel();
  shell::TrayPanel* panel = tray->panel();
  ASSERT_TRUE(grab::waitFor([&] { return panel->isActiveWindow(); }));
  EXPECT_TRUE(rig.app().widget().isRunning());

  // Another window takes the focus: the panel goes, and sampling with it.
  QWidget elsewhere;
  elsewhere.resize(100, 100);
  elsewhere.show();
  elsewhere.activateWindow();
  ASSERT_TRUE(grab::waitFor([&] { return !panel->isVisible(); }));
  EXPECT_FALSE(rig.app().widget().isRunning());
  // The icon's click arrives just after: it closed the panel, it does not reopen it.
  tray->togglePanel();
  EXPECT_FALSE(panel->isVisible());
  // A later click opens it.
  clock.advance(1);
  tray->togglePanel();
  EXPECT_TRUE(panel->isVisible());
}

}  // namespace
}  // namespace sorvel::widget
