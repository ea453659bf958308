// The main window grabbed offscreen in the states a user meets first: the
// tune-up page idle, a scan under way, its results, a failure, the pages
// without an orb; and what keys, commands, the confirmations, the start-up
// task and the tray do to it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>

#include "fake_permissions.h"
#include "kit/core/feedback.h"
#include "kit/core/motion_preference.h"
#include "kit/core/settings.h"
#include "kit/shell/app_commands.h"
#include "ui/design/hero_art.h"
#include "ui/design/module_stage.h"
#include "ui/design/tokens.h"
#include "ui/design/world_canvas.h"
#include "ui/shell/commands.h"
#include "ui/shell/confirmations.h"
#include "ui/shell/layout_probes.h"
#include "ui/shell/main_window.h"
#include "ui/shell/module_orb.h"
#include "ui/shell/module_page.h"
#include "ui/shell/sidebar.h"
#include "ui/shell/sorvel_app.h"
#include "ui/shell/tray.h"
#include "ui/shell/window_chrome.h"
#include "ui/tests/grab/grab.h"

namespace sorvel::grab {
namespace {

using kit::Module;
using shell::MainWindow;

// Moves the tests' manual kit clock on and steps every running animation to
// that moment, leaving them part-way.
using design::testing::advance;

class ShellGrab : public ::testing::Test {
 protected:
  // The health request stays unanswered: the pill shows no status.
  ShellGrab() { setup.stall(QStringLiteral("system"), 5); }
  MainWindow& window() { return *rig.mainWindow(); }
  kit::AppModel& model() { return rig.model(); }
  QImage shot(const QString& name) { return grab(window(), name); }
  // The value a sidebar row tells assistive technology ("Trabajando", ...).
  QString rowValue(Module m) { return window().sidebar()->row(m)->accessibleValue(); }

  GrabSetup setup;
  ShellRig rig{setup};
};

TEST_F(ShellGrab, TuneupIdleShowsCanvasRowsGreyPillOrbAndWindowButtons) {
  const QImage image = shot(QStringLiteral("tuneup-idle"));
  EXPECT_EQ(image.size(), QSize(1180, 760));
  EXPECT_EQ(window().minimumSize(), QSize(980, 640));

  // Every module row, in order, inside the 232-wide sidebar.
  int lastY = 0;
  for (Module m : kit::modules::allCases) {
    const auto rect = rectOf(window(), kit::modules::title(m));
    ASSERT_TRUE(rect) << kit::modules::rawValue(m).toStdString();
    EXPECT_LT(rect->right(), 232);
    EXPECT_GT(rect->top(), lastY);
    lastY = rect->top();
  }
  EXPECT_TRUE(rectOf(window(), QStringLiteral("Sorvel")));

  // No health yet: a grey dot and "Salud: …".
  const auto pill = rectOf(window(), QStringLiteral("Salud: …"));
  ASSERT_TRUE(pill);
  EXPECT_GT(pill->top(), 600);
  const QColor dot = colorAt(image, QPoint(pill->left() + 16, pill->center().y()));
  // Tertiary white over the dark pill: a grey (tinted a little by the world's
  // mesh showing through), none of the health colours.
  EXPECT_LT(std::max({dot.red(), dot.green(), dot.blue()}) - std::min({dot.red(), dot.green(), dot.blue()}), 24)
      << dot.name().toStdString();
  EXPECT_GT(dot.lightness(), 100);
  EXPECT_LT(dot.lightness(), 200);

  // The orb's disc centred at (706, 654) in the tune-up world's colours.
  const auto orb = rectOf(window(), QStringLiteral("Analizar"));
  ASSERT_TRUE(orb);
  EXPECT_EQ(QRectF(*orb).center(), QPointF(706, 654));
  const QColor disc = averageIn(image, QRect(706 - 30, 654 - 50, 60, 20));
  EXPECT_LT(distance(disc, design::WorldPalette::tuneup.from), 90);

  // The three window buttons, centred at (24,24), (44,24), (64,24).
  EXPECT_TRUE(near(colorAt(image, {24, 24}), QColor(0xFF, 0x5F, 0x57), 12));
  EXPECT_TRUE(near(colorAt(image, {44, 24}), QColor(0xFE, 0xBC, 0x2E), 12));
  EXPECT_TRUE(near(colorAt(image, {64, 24}), QColor(0x28, 0xC8, 0x40), 12));

  // The canvas: the tune-up world's colours, darker towards the bottom.
  const QColor top = averageIn(image, QRect(1100, 10, 40, 10));
  EXPECT_LT(distance(top, design::WorldPalette::tuneup.canvasTop), 40);
  // The intro words.
  const QStringList texts = textsOf(window());
  EXPECT_TRUE(texts.contains(kit::modules::subtitle(Module::tuneup)));
  EXPECT_TRUE(shell::NoInitialFocus::noControlFocused(&window())) << window().focusWidget();
}

// Each row shows its module's own artwork at 28, not an icon tile: the
// middle of the icon is the module's picture, pixel for pixel.
TEST_F(ShellGrab, EachSidebarRowShowsItsModulesArtwork) {
  const QImage image = shot(QStringLiteral("sidebar-art"));
  constexpr int room = 20;  // around the picture's frame, for its overhang and glow
  for (Module m : kit::modules::allCases) {
    const shell::SidebarRow* row = window().sidebar()->row(m);
    const QImage art = design::artIconPicture(design::Art::module(m), design::world(m), shell::SidebarRow::iconSize,
                                              QSizeF(row->iconRect().size()) + QSizeF(2 * room, 2 * room), 1);
    const QPoint origin = row->mapTo(&window(), row->iconRect().topLeft().toPoint());
    int worst = 0;
    for (int y = 8; y < 20; ++y)
      for (int x = 8; x < 20; ++x)
        worst = std::max(worst, distance(colorAt(image, origin + QPoint(x, y)), art.pixelColor(room + x, room + y)));
    EXPECT_LE(worst, 2) << kit::modules::rawValue(m).toStdString();
  }
}

TEST_F(ShellGrab, WindowButtonsReturnToTheirPlacesAfterAResize) {
  window().show();
  window().resize(1400, 900);
  const QImage image = shot(QStringLiteral("resized"));
  for (auto [x, kind] : std::vector<std::pair<int, shell::ChromeButton::Kind>>{
           {24, shell::ChromeButton::Kind::close}, {44, shell::ChromeButton::Kind::minimise},
           {64, shell::ChromeButton::Kind::zoom}})
    EXPECT_EQ(QRectF(window().chrome()->button(kind)->geometry()).center(), QPointF(x, 24));
  const auto orb = rectOf(window(), QStringLiteral("Analizar"));
  ASSERT_TRUE(orb);
  EXPECT_EQ(QRectF(*orb).center(), QPointF(232 + (1400 - 232) / 2.0, 900 - 16 - 90));
  window().resize(500, 300);
  EXPECT_EQ(window().size(), QSize(980, 640));
}

TEST_F(ShellGrab, ScanningBadgesBothCleaningRowsAndShowsProgressWords) {
  Phases::scanning(model(), 0.4);
  const QImage image = shot(QStringLiteral("tuneup-scanning"));
  EXPECT_EQ(rowValue(Module::tuneup), QStringLiteral("Seleccionado, Trabajando"));
  EXPECT_EQ(rowValue(Module::cleanup), QStringLiteral("Trabajando"));
  EXPECT_EQ(rowValue(Module::apps), QString());
  const QStringList texts = textsOf(window());
  EXPECT_TRUE(texts.contains(QStringLiteral("Analizando…")));
  EXPECT_TRUE(texts.contains(QStringLiteral("Cachés del sistema")));
  // The figure and its words are one line to assistive technology.
  EXPECT_TRUE(texts.contains(QStringLiteral("1,2 GB encontrados hasta ahora")));
  EXPECT_TRUE(texts.contains(QStringLiteral("Detener")));
  // The badge's arc starts at the top of the cleanup row's icon corner, on
  // the outline of the mark's 12 px disc: white there, just above the row.
  const auto row = window().sidebar()->row(Module::cleanup);
  const QPoint corner = row->mapTo(&window(), row->iconRect().topRight().toPoint());
  EXPECT_GT(colorAt(image, corner + QPoint(0, -7)).lightness(), 180);
}

// A scan that starts keeps the page's stage: the same art glides from its
// place beside the intro words to the hero's place above the progress
// words, shrinking on the way, while only the words change.
TEST_F(ShellGrab, AScanStartingGlidesTheOneArtToTheHerosPlace) {
  shot(QStringLiteral("glide-intro"));
  auto* stage = qobject_cast<design::ModuleStage*>(window().page()->content());
  ASSERT_TRUE(stage);
  const design::HeroArt* art = stage->art();
  const QPointF intro = stage->artCentre();
  Phases::scanning(model(), 0.2);
  QCoreApplication::processEvents();  // the window's refresh, without jumping anything to its end
  ASSERT_EQ(window().page()->content(), stage);
  ASSERT_TRUE(stage->gliding());
  advance(0.12);
  const QPointF partWay = stage->artCentre();
  const double partSize = stage->shownArtSize();
  grabPartWay(window(), QStringLiteral("glide-part-way"));
  settle();
  shot(QStringLiteral("glide-hero"));
  EXPECT_EQ(window().page()->content(), stage);
  EXPECT_EQ(stage->art(), art);
  EXPECT_EQ(art->artSize(), 200);
  EXPECT_TRUE(textsOf(window()).contains(QStringLiteral("Analizando…")));
  const QPointF hero = stage->artCentre();
  EXPECT_GT(hero.x(), intro.x());  // from the left of the words to their middle
  EXPECT_LT(hero.y(), intro.y());  // and up above them
  EXPECT_GT(partWay.x(), intro.x());
  EXPECT_LT(partWay.x(), hero.x());
  EXPECT_LT(partWay.y(), intro.y());
  EXPECT_GT(partWay.y(), hero.y());
  EXPECT_GT(partSize, 200);
  EXPECT_LT(partSize, 340);
}

TEST_F(ShellGrab, ResultsReplaceTheProgressAfterTheHold) {
  Phases::scanning(model(), 0.9);
  shot(QStringLiteral("hold-before"));
  Phases::results(model());
  settle();
  EXPECT_TRUE(textsOf(window()).contains(QStringLiteral("Analizando…")));  // held
  EXPECT_EQ(window().page()->shown(), kit::StagePhase::busy);
  ASSERT_TRUE(waitFor([&] { return window().page()->shown() == kit::StagePhase::results; }, 10000));
  shot(QStringLiteral("tuneup-results"));
  const QStringList texts = textsOf(window());
  EXPECT_FALSE(texts.contains(QStringLiteral("Analizando…")));
  EXPECT_TRUE(texts.contains(QStringLiteral("Limpiar")));
  EXPECT_TRUE(window().orb()->isEnabled());
  EXPECT_EQ(rowValue(Module::cleanup), QStringLiteral("Resultados listos"));
}

TEST_F(ShellGrab, AFailureShowsItsNoticeAndOffersARetry) {
  Phases::failed(model(), Module::tuneup, QStringLiteral("El motor terminó con el estado 101."));
  shot(QStringLiteral("tuneup-failed"));
  const auto notice = rectOf(window(), QStringLiteral("El motor terminó con el estado 101."));
  ASSERT_TRUE(notice);
  EXPECT_GT(notice->left(), 232);
  EXPECT_TRUE(rectOf(window(), QStringLiteral("Reintentar")));
}

TEST_F(ShellGrab, AnOrbThatMustNotBePressedIsDisabledWithItsRing) {
  model().setModule(Module::automation);
  model().automation().setPhase(kit::AutomationPhaseKind::applying);
  shot(QStringLiteral("automation-applying"));
  shell::ModuleOrb& orb = *window().orb();
  EXPECT_FALSE(orb.isEnabled());
  EXPECT_EQ(orb.spec().label, QStringLiteral("Espera"));
  EXPECT_EQ(orb.spec().progress, -1.0);
  EXPECT_FALSE(orb.press());
  pressKey(window(), Qt::Key_Return);
  EXPECT_TRUE(model().automation().phase().is(kit::AutomationPhaseKind::applying));
}

TEST_F(ShellGrab, PagesWithoutAnOrb) {
  model().automation().setPhase(kit::AutomationPhaseKind::ready);
  model().automation().setTab(kit::AutomationTab::backups);
  for (Module m : {Module::tools, Module::activity, Module::automation}) {
    model().setModule(m);
    shot(QStringLiteral("no-orb-") + kit::modules::rawValue(m));
    EXPECT_FALSE(window().orb()->isVisible()) << kit::modules::rawValue(m).toStdString();
    EXPECT_EQ(window().page()->content()->geometry().bottom(), 760 - shell::ModulePage::bottomPadding - 1);
  }
  EXPECT_EQ(rowValue(Module::tools), QString());  // tools and activity never carry a badge
  EXPECT_EQ(rowValue(Module::activity), QString());
  model().automation().setTab(kit::AutomationTab::settings);
  settle();
  EXPECT_TRUE(window().orb()->isVisible());
  EXPECT_EQ(window().orb()->spec().label, QStringLiteral("Aplicar"));
}

TEST_F(ShellGrab, ShortcutsAndArrowsChooseModulesWithoutWrapping) {
  shot(QStringLiteral("keys"));
  pressKey(window(), Qt::Key_Up);
  EXPECT_EQ(model().module(), Module::tuneup);
  pressKey(window(), Qt::Key_0, Qt::ControlModifier);
  EXPECT_EQ(model().module(), Module::tools);
  pressKey(window(), Qt::Key_Down);
  EXPECT_EQ(model().module(), Module::activity);
  pressKey(window(), Qt::Key_Down);
  EXPECT_EQ(model().module(), Module::activity);
  pressKey(window(), Qt::Key_Left);
  EXPECT_EQ(model().module(), Module::activity);
  pressKey(window(), Qt::Key_5, Qt::ControlModifier);
  EXPECT_EQ(model().module(), Module::automation);
  EXPECT_TRUE(clickText(window(), QStringLiteral("Limpieza")));
  EXPECT_EQ(model().module(), Module::cleanup);
  EXPECT_EQ(window().page()->module(), Module::cleanup);
}

// While the world moves, a switch leaves the new page to be built after its
// first frame: it must then be built exactly once, and at once for whoever
// asks for it before.
TEST_F(ShellGrab, APageLeftForAfterTheFirstFrameIsBuiltOnce) {
  shot(QStringLiteral("switch"));
  design::testing::ActiveWindow active(true);
  ASSERT_TRUE(window().canvas()->moving());
  const auto pagesOf = [&](Module m) {
    int n = 0;
    for (auto* page : window().pageArea()->findChildren<shell::ModulePage*>(Qt::FindDirectChildrenOnly))
      n += page->module() == m && !page->testAttribute(Qt::WA_TransparentForMouseEvents);
    return n;
  };

  model().setModule(Module::cleanup);
  shell::ModulePage* asked = window().page();  // asked for before the frame
  EXPECT_EQ(asked->module(), Module::cleanup);
  EXPECT_EQ(pagesOf(Module::cleanup), 1);
  settle();
  EXPECT_EQ(pagesOf(Module::cleanup), 1);
  EXPECT_EQ(window().page(), asked);

  model().setModule(Module::protection);  // nobody asks: built after the frame
  settle();
  EXPECT_EQ(pagesOf(Module::protection), 1);
  EXPECT_TRUE(window().page()->isVisible());
}

TEST_F(ShellGrab, ReturnPressesTheOrbOnlyWithoutACardOrConfirmation) {
  setup.stall(QStringLiteral("scan"), 5);
  shot(QStringLiteral("return"));
  model().setOnboarding(kit::OnboardingStep::welcome);
  pressKey(window(), Qt::Key_Return);
  EXPECT_TRUE(model().session().phase().is(kit::CleanupPhase::Kind::idle));
  model().setOnboarding(std::nullopt);
  pressKey(window(), Qt::Key_Return);
  EXPECT_TRUE(model().session().phase().is(kit::CleanupPhase::Kind::scanning));
  model().session().cancel();
}

TEST_F(ShellGrab, CleanConfirmationIsWindowModalAndEscapeCancels) {
  Phases::results(model());
  shot(QStringLiteral("confirm"));
  shell::ShellCommands& commands = *window().commands();
  EXPECT_TRUE(commands.clean()->isEnabled());
  EXPECT_FALSE(commands.stop()->isEnabled());
  pressKey(window(), Qt::Key_Backspace, Qt::ControlModifier | Qt::ShiftModifier);
  QMessageBox* box = window().confirmations()->shown();
  ASSERT_TRUE(box);
  EXPECT_TRUE(model().confirmingClean());
  EXPECT_EQ(box->windowModality(), Qt::WindowModal);
  EXPECT_EQ(box->text(), kit::AppCommands::cleanConfirmTitle(model().session()));
  EXPECT_TRUE(box->text().startsWith(QStringLiteral("¿Limpiar ")));
  EXPECT_TRUE(box->informativeText().startsWith(QStringLiteral("Se borran cachés")));
  QStringList buttons;
  for (QAbstractButton* b : box->buttons()) buttons << b->text();
  EXPECT_TRUE(buttons.contains(QStringLiteral("Limpiar")));
  EXPECT_TRUE(buttons.contains(QStringLiteral("Cancelar")));
  // Return while it is up does not reach the orb.
  pressKey(window(), Qt::Key_Return);
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(box, &escape);
  settle();
  EXPECT_FALSE(window().confirmations()->shown());
  EXPECT_FALSE(model().confirmingClean());
  EXPECT_TRUE(model().session().phase().is(kit::CleanupPhase::Kind::results));
}

TEST_F(ShellGrab, UninstallConfirmationCountsTheSelectedApps) {
  shot(QStringLiteral("uninstall"));
  model().apps().setSelected({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
  model().setConfirmUninstall(true);
  settle();
  QMessageBox* box = window().confirmations()->shown();
  ASSERT_TRUE(box);
  EXPECT_EQ(box->text(), QStringLiteral("¿Desinstalar 3 apps?"));
  for (QAbstractButton* b : box->buttons())
    if (b->text() == QStringLiteral("Cancelar")) b->click();
  settle();
  EXPECT_FALSE(model().confirmUninstall());
}

TEST_F(ShellGrab, CommandsFollowTheCleanupSessionWhicheverModuleIsShown) {
  setup.stall(QStringLiteral("scan"), 5);
  model().setModule(Module::spacemap);
  shot(QStringLiteral("commands"));
  shell::ShellCommands& c = *window().commands();
  EXPECT_TRUE(c.analyze()->isEnabled());
  pressKey(window(), Qt::Key_R, Qt::ControlModifier);
  EXPECT_TRUE(model().session().phase().is(kit::CleanupPhase::Kind::scanning));
  EXPECT_FALSE(c.analyze()->isEnabled());
  EXPECT_TRUE(c.stop()->isEnabled());
  pressKey(window(), Qt::Key_Period, Qt::ControlModifier);
  EXPECT_TRUE(waitFor([&] { return model().session().phase().is(kit::CleanupPhase::Kind::idle); }));
  EXPECT_EQ(model().module(), Module::spacemap);
}

TEST(ShellStartup, TheWindowAsksForHealthAndGamesAndShowsOnboarding) {
  GrabSetup setup;
  // With a tray, so that closing the window keeps the application running.
  ShellRig rig(setup, "{}", true);
  grab(*rig.mainWindow(), QStringLiteral("first-run"));
  EXPECT_EQ(rig.model().onboarding(), kit::OnboardingStep::welcome);
  ASSERT_TRUE(waitFor([&] {
    return setup.started().contains(QStringLiteral("system")) && setup.started().contains(QStringLiteral("games"));
  }));
  ASSERT_TRUE(waitFor([&] { return rig.model().session().health().has_value(); }));
  settle();
  EXPECT_TRUE(textsOf(*rig.mainWindow()).contains(QStringLiteral("Salud: Requiere atención")));
  // Reopened from the tray icon: the task runs again, the test hooks would not.
  rig.mainWindow()->close();
  settle();
  rig.app().showMainWindow();
  settle();
  EXPECT_TRUE(shell::NoInitialFocus::noControlFocused(rig.mainWindow())) << rig.mainWindow()->focusWidget();
  ASSERT_TRUE(waitFor([&] { return setup.started().count(QStringLiteral("system")) == 2; }));
}

TEST(ShellStartup, SelfTestRunsNoEngineAndKeepsItsExitStatus) {
  GrabSetup setup;
  ShellRig rig(setup, "{}", false, {QStringLiteral("Sorvel"), QStringLiteral("--selftest")});
  grab(*rig.mainWindow(), QStringLiteral("selftest"));
  waitFor([] { return false; }, 200);
  EXPECT_TRUE(setup.started().isEmpty());
  EXPECT_FALSE(rig.model().onboarding());
  rig.app().startup().setSelfTestExitCode(3);
  EXPECT_EQ(rig.app().exitStatus(0), 3);
}

TEST(ShellLayout, ThePageAreaIsRegisteredWhileProbesAreCollected) {
  GrabSetup setup;
  qputenv("APP_GRID", "1");
  shell::LayoutProbes::clear();
  {
    ShellRig rig(setup);
    grab(*rig.mainWindow(), QStringLiteral("probes"));
    // The page area, and the idle page's introduction title.
    const auto probes = shell::LayoutProbes::probes();
    ASSERT_EQ(probes.size(), 2u);
    EXPECT_EQ(probes[0].name, QStringLiteral("page"));
    EXPECT_EQ(probes[0].kind, shell::LayoutProbes::Kind::area);
    EXPECT_EQ(probes[0].inset, 32);
    EXPECT_EQ(probes[0].frame, QRect(232, 0, 948, 760));
    EXPECT_EQ(probes[1].name, QStringLiteral("intro-title"));
    EXPECT_EQ(probes[1].kind, shell::LayoutProbes::Kind::probe);
    EXPECT_TRUE(probes[0].frame.contains(probes[1].frame));
  }
  qunsetenv("APP_GRID");
  shell::LayoutProbes::clear();
  ShellRig plain(setup);
  EXPECT_TRUE(shell::LayoutProbes::probes().empty());
}

TEST(ShellTray, TheIconFollowsTheSettingAndItsPanelReopensTheWindow) {
  GrabSetup setup;
  ShellRig rig(setup, "{\"onboarding.done\": true}", true);
  shell::Tray& tray = *rig.app().tray();
  EXPECT_TRUE(tray.shown());
  rig.mainWindow()->show();
  settle();
  rig.mainWindow()->close();
  settle();
  tray.togglePanel();
  settle();
  ASSERT_TRUE(tray.panel());
  EXPECT_EQ(tray.panel()->size(), QSize(380, 628));
  const QImage panel = grab(*tray.panel(), QStringLiteral("tray-panel"));
  EXPECT_TRUE(clickText(*tray.panel(), QStringLiteral("Abrir Sorvel")));
  EXPECT_TRUE(rig.mainWindow()->isVisible());
  EXPECT_FALSE(tray.panel()->isVisible());
  rig.settings().set(kit::SettingsKey::menuBarEnabled, false);
  EXPECT_FALSE(tray.shown());
}

// Closing the main window ends the application unless the tray icon shows:
// without a tray, with the setting off, and with a tray that came only after
// the start (no icon was made in it), nothing would be left to reach it by.
TEST(ShellTray, ClosingTheWindowEndsTheApplicationUnlessTheIconShows) {
  struct LateTray : shell::TrayPlatform {
    bool there = false;
    bool available() const override { return there; }
  };
  GrabSetup setup;
  const kit::testing::OwnMachine machine;
  const QString path = setup.settingsPath();
  QDir().mkpath(QFileInfo(path).path());
  kit::Settings settings(path);
  settings.set(kit::SettingsKey::onboardingDone, true);
  const kit::Feedback feedback(settings, std::make_shared<kit::SoundLog>());
  for (const bool thereAtStart : {false, true}) {
    SCOPED_TRACE(thereAtStart ? "a tray from the start" : "no tray at the start");
    settings.set(kit::SettingsKey::menuBarEnabled, true);
    auto tray = std::make_shared<LateTray>();
    tray->there = thereAtStart;
    shell::SorvelApp app({QStringLiteral("Sorvel")}, kit::HistoryStore::open(setup.store()),
                         kit::EngineClient::bundled(kit::Store::testHome()),
                         machine.services(&settings, &feedback, std::make_shared<kit::testing::FakePermissions>()),
                         tray, fixedWidget(setup.home()));
    settle();
    EXPECT_EQ(app.tray()->shown(), thereAtStart);
    EXPECT_EQ(app.quitsWhenMainWindowCloses(), !thereAtStart);
    tray->there = true;  // a panel with a tray starts after the application
    EXPECT_TRUE(app.model().trayAvailable());
    EXPECT_EQ(app.quitsWhenMainWindowCloses(), !thereAtStart);
    settings.set(kit::SettingsKey::menuBarEnabled, false);
    EXPECT_TRUE(app.quitsWhenMainWindowCloses());
  }
}

}  // namespace
}  // namespace sorvel::grab

namespace sorvel::grab {
namespace {

TEST(ShellMotion, UnderReducedMotionResultsReplaceTheProgressAtOnce) {
  kit::FixedMotionPreference reduced(true);
  kit::MotionPreference::install(&reduced);
  {
    GrabSetup setup;
    setup.stall(QStringLiteral("system"), 5);
    ShellRig rig(setup);
    Phases::scanning(rig.model(), 0.7);
    grab(*rig.mainWindow(), QStringLiteral("reduced-busy"));
    Phases::results(rig.model());
    settle();
    EXPECT_EQ(rig.mainWindow()->page()->shown(), kit::StagePhase::results);
  }
  static kit::FixedMotionPreference normal(false);  // outlives every later test
  kit::MotionPreference::install(&normal);
}

TEST(ShellCommandsMenu, SettingsAndPermissionsOpenTheirWindowAndCards) {
  GrabSetup setup;
  setup.stall(QStringLiteral("system"), 5);
  ShellRig rig(setup);
  grab(*rig.mainWindow(), QStringLiteral("menu-commands"));
  pressKey(*rig.mainWindow(), Qt::Key_Comma, Qt::ControlModifier);
  ASSERT_TRUE(rig.app().settingsWindow());
  EXPECT_TRUE(rig.app().settingsWindow()->isVisible());
  rig.mainWindow()->commands()->permissions()->trigger();
  EXPECT_EQ(rig.model().onboarding(), kit::OnboardingStep::diskAccess);
  EXPECT_FALSE(rig.model().onboardingIsSingle());
}

// A desktop without a global menu (and perhaps without a tray): the app
// menu's commands are a right click away on the sidebar's header, each with
// its shortcut written beside it.
TEST(ShellCommandsMenu, WithoutAGlobalMenuTheSidebarsHeaderOffersTheAppMenu) {
  GrabSetup setup;
  setup.stall(QStringLiteral("system"), 5);
  ShellRig rig(setup);
  MainWindow& window = *rig.mainWindow();
  grab(window, QStringLiteral("header-menu"));
  shell::Sidebar& sidebar = *window.sidebar();
  QMenu* menu = sidebar.headerMenu();
  ASSERT_TRUE(menu);  // offscreen there is no global menu
  const auto rightClick = [&](QPoint at) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, sidebar.mapToGlobal(at));
    QApplication::sendEvent(&sidebar, &event);
    settle();
  };
  rightClick(sidebar.row(Module::cleanup)->geometry().center());
  EXPECT_FALSE(menu->isVisible());  // a row offers nothing
  QLabel* name = nullptr;
  for (QLabel* label : sidebar.findChildren<QLabel*>())
    if (label->text() == QLatin1String("Sorvel")) name = label;
  ASSERT_TRUE(name);
  const QPoint onName = name->geometry().center();
  ASSERT_TRUE(shell::Sidebar::headerRect().contains(onName)) << onName.x() << "," << onName.y();
  rightClick(onName);
  ASSERT_TRUE(menu->isVisible());

  QStringList titles;
  for (QAction* a : menu->actions())
    if (!a->isSeparator()) titles << a->text();
  EXPECT_EQ(titles, (QStringList{"Ajustes…", "Permisos…", "Analizar", "Limpiar…", "Detener", "Salir de Sorvel"}));
  // The shortcut is drawn in the right half of its row; "Permisos…" has none.
  const QImage image = menu->grab().toImage();
  for (QAction* a : menu->actions()) {
    if (a->isSeparator()) continue;
    SCOPED_TRACE(a->text().toStdString());
    const QRect row = menu->actionGeometry(a);
    const QColor blank = colorAt(image, QPoint(row.right() - 2, row.center().y()));
    int inked = 0;
    for (int y = row.top(); y <= row.bottom(); ++y)
      for (int x = row.center().x(); x < row.right() - 2; ++x)
        if (distance(colorAt(image, {x, y}), blank) > 60) ++inked;
    EXPECT_EQ(inked > 0, !a->shortcut().isEmpty()) << inked;
  }

  const shell::ShellCommands& commands = *window.commands();
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(commands.permissions()).center());
  settle();
  EXPECT_FALSE(menu->isVisible());
  EXPECT_EQ(rig.model().onboarding(), kit::OnboardingStep::diskAccess);
}

// The menu key opens the same menu whenever the window is active: with
// nothing focused, and with a control of the page focused, not only once a
// click has given the sidebar the focus.
TEST(ShellCommandsMenu, TheMenuKeyOpensTheHeaderMenuWhateverHasTheFocus) {
  GrabSetup setup;
  setup.stall(QStringLiteral("system"), 5);
  ShellRig rig(setup);
  MainWindow& window = *rig.mainWindow();
  grab(window, QStringLiteral("menu-key"));
  QMenu* menu = window.sidebar()->headerMenu();
  ASSERT_TRUE(menu);
  if (QWidget* focused = window.focusWidget()) focused->clearFocus();
  pressKey(window, Qt::Key_Menu);
  settle();
  EXPECT_TRUE(menu->isVisible());
  menu->hide();
  settle();

  window.orb()->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), window.orb());
  pressKey(window, Qt::Key_Menu);
  settle();
  EXPECT_TRUE(menu->isVisible());
  menu->hide();
  settle();

  // Over a card the menu stays closed: the card has the keys.
  rig.model().setOnboarding(kit::OnboardingStep::welcome);
  settle();
  pressKey(window, Qt::Key_Menu);
  settle();
  EXPECT_FALSE(menu->isVisible());
}

}  // namespace
}  // namespace sorvel::grab
