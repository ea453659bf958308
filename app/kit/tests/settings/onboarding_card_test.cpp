/*
 * Exercises the cards of the first-run and permission flow, and the permission texts of the
 * settings page, against an AppModel built over fakes. The fixture lazily builds the model over a
 * settings file and a history store in a temporary folder, plus a fake engine, the test machine's
 * services and shared fake permissions. Each test first sets what the fake platform reports, calls
 * refresh so the model reads it, and only then builds an OnboardingCardModel. It checks the card's
 * buttons and chip, the step the model moves to after perform, and what a fresh Settings reads
 * back from the file.
 */
#include "kit/settings/onboarding_card.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "fake_engine.h"
#include "fake_permissions.h"
#include "own_machine.h"
#include "kit/core/feedback.h"
#include "kit/core/settings.h"
#include "kit/settings/settings_page.h"
#include "kit/shell/app_model.h"
#include "test_env.h"

namespace sorvel::kit {
namespace {

using A = OnboardingAction;
using S = OnboardingStep;
using N = NotificationStatus;

class OnboardingCardTest : public ::testing::Test {
 protected:
  QString settingsPath() const { return dir.filePath(QStringLiteral("settings.json")); }
  // Built on first use, so a test can set the fake permissions before the model exists; every
  // later call returns the same model.
  AppModel& model() {
    if (!model_) {
      settings = std::make_unique<Settings>(settingsPath());
      // Feedback is built from the settings object, so settings must be created first and must
      // outlive it.
      feedback = std::make_unique<Feedback>(*settings, std::make_shared<SoundLog>());
      AppServices services = machine.services(settings.get(), feedback.get(), permissions);
      // The store lives in the temporary folder, so no history outlasts a test.
      model_ = std::make_unique<AppModel>(HistoryStore::open(dir.filePath(QStringLiteral("Sorvel.store"))),
                                          engine.client(), services);
    }
    return *model_;
  }
  // The centre reads the platform again, notifications included.
  void refresh() {
    model().permissions().refresh();
    // The condition never holds, so this always waits out the full limit of 20, giving the
    // permission centre's read time to land before the test looks at the card.
    testing::waitUntil([] { return false; }, 20);
  }

  testing::FakeEngine engine;
  // Declared before model_, so it is destroyed after the model and the model never outlives its
  // files.
  QTemporaryDir dir;
  testing::OwnMachine machine;
  std::shared_ptr<testing::FakePermissions> permissions = std::make_shared<testing::FakePermissions>();
  std::unique_ptr<Settings> settings;
  std::unique_ptr<Feedback> feedback;
  // Declared last so it is destroyed first, before the feedback and settings it was built from.
  std::unique_ptr<AppModel> model_;
};

TEST_F(OnboardingCardTest, ButtonsAndChipsFollowThePermission) {
  struct Case {
    const char* name;
    S step;
    bool single;
    bool granted;  // the step's permission, as the platform says
    N notifications;
    std::optional<OnboardingButton> primary;
    std::optional<OnboardingButton> secondary;
    std::optional<OnboardingChip> chip;
    // Only the last three cases set this to false.
    bool settingsPages = true;  // the system has its settings pages (macOS); a Linux desktop has none
  };
  const QString open = QStringLiteral("Abrir Ajustes del Sistema");
  const OnboardingButton later{QStringLiteral("Ahora no"), A::advance};
  const OnboardingButton next{QStringLiteral("Continuar"), A::advance};
  const Case cases[] = {
      {"welcome", S::welcome, false, true, N::authorized, OnboardingButton{QStringLiteral("Empezar"), A::advance}, {},
       {}},
      {"disk missing",
       S::diskAccess,
       false,
       false,
       N::authorized,
       OnboardingButton{open, A::openFullDiskAccess},
       later,
       OnboardingChip{false, QStringLiteral("Aún no concedido")}},
      {"disk granted",
       S::diskAccess,
       false,
       true,
       N::authorized,
       next,
       {},
       OnboardingChip{true, QStringLiteral("Concedido")}},
      {"notifications undecided",
       S::notifications,
       false,
       false,
       N::notDetermined,
       OnboardingButton{QStringLiteral("Permitir avisos"), A::requestNotifications},
       later,
       OnboardingChip{false, QStringLiteral("Aún no permitidos")}},
      {"notifications denied: never asked again", S::notifications, false, false, N::denied, next, later,
       OnboardingChip{false, QStringLiteral("Desactivados en Ajustes")}},
      // No notification service on this desktop: nothing to allow, refuse
      // or put off; the card says so and only goes on.
      {"notifications unavailable", S::notifications, false, false, N::unavailable, next, {},
       OnboardingChip{false, QStringLiteral("Este escritorio no muestra avisos")}},
      {"notifications unavailable, card alone", S::notifications, true, false, N::unavailable,
       OnboardingButton{QStringLiteral("Entendido"), A::advance}, {},
       OnboardingChip{false, QStringLiteral("Este escritorio no muestra avisos")}},
      {"notifications provisional",
       S::notifications,
       false,
       false,
       N::provisional,
       next,
       {},
       OnboardingChip{true, QStringLiteral("Permitidos")}},
      {"menu bar in the flow",
       S::menuBar,
       false,
       true,
       N::authorized,
       OnboardingButton{QStringLiteral("Empezar a usar Sorvel"), A::advance},
       {},
       {}},
      {"menu bar alone", S::menuBar, true, true, N::authorized, OnboardingButton{QStringLiteral("Listo"), A::advance},
       {}, {}},
      {"accessibility missing",
       S::accessibility,
       true,
       false,
       N::authorized,
       OnboardingButton{open, A::requestAccessibility},
       OnboardingButton{QStringLiteral("Limpiar sin bloquear el teclado"), A::cleanScreenUnlocked},
       OnboardingChip{false, QStringLiteral("Aún no concedido")}},
      {"accessibility granted",
       S::accessibility,
       true,
       true,
       N::authorized,
       OnboardingButton{QStringLiteral("Empezar a limpiar"), A::cleanScreenLocked},
       {},
       OnboardingChip{true, QStringLiteral("Concedido")}},
      // Without the settings page a button would lead nowhere: none is offered.
      {"disk missing, no settings page", S::diskAccess, false, false, N::authorized, {}, later,
       OnboardingChip{false, QStringLiteral("Aún no concedido")}, false},
      {"accessibility missing, no settings page", S::accessibility, true, false, N::authorized, {},
       OnboardingButton{QStringLiteral("Limpiar sin bloquear el teclado"), A::cleanScreenUnlocked},
       OnboardingChip{false, QStringLiteral("Aún no concedido")}, false},
      {"disk granted, no settings page", S::diskAccess, false, true, N::authorized, next, {},
       OnboardingChip{true, QStringLiteral("Concedido")}, false},
  };
  // The same model is reused across cases; each case rewrites every fake answer and refreshes, so
  // nothing carries over from the case before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    permissions->fullDiskAccess = c.granted;
    // One flag drives both full disk access and accessibility, so a case states a single grant
    // whichever step it checks.
    permissions->trusted = c.granted;
    permissions->status = c.notifications;
    permissions->opensEveryLink = c.settingsPages;
    refresh();
    const OnboardingCardModel card(model(), c.step, c.single);
    EXPECT_EQ(card.primary(), c.primary);
    EXPECT_EQ(card.secondary(), c.secondary);
    EXPECT_EQ(card.chip(), c.chip);
    // Welcome and the menu bar never count as granted.
    const bool grantable = c.step != S::welcome && c.step != S::menuBar;
    // granted follows the chip, not the platform: "notifications provisional" has granted false
    // but a granted chip, so the card counts as granted.
    EXPECT_EQ(card.granted(), grantable && c.chip && c.chip->granted);
  }
}

TEST_F(OnboardingCardTest, OnlyTheEndOfTheFirstRunMarksItDone) {
  permissions->status = N::denied;
  refresh();
  // Notifications are denied, so the notifications card's primary only advances and never asks.
  model().startOnboardingIfNeeded();
  // Nothing granted: each card is left by its advancing button.
  const std::pair<S, bool> walk[] = {
      {S::welcome, true}, {S::diskAccess, false}, {S::notifications, true}, {S::menuBar, true}};
  // Disk access is left by its secondary "Ahora no": its primary opens the settings page rather
  // than advancing.
  for (const auto& [step, primary] : walk) {
    SCOPED_TRACE(onboarding::rawValue(step).toStdString());
    ASSERT_EQ(model().onboarding(), step);
    // A fresh Settings reads the file, so this checks what is stored on disk, not what the model
    // holds in memory.
    EXPECT_FALSE(Settings(settingsPath()).onboardingDone());
    OnboardingCardModel card(model(), step, false);
    card.perform(primary ? card.primary()->action : card.secondary()->action);
  }
  EXPECT_FALSE(model().onboarding().has_value());
  // Only leaving the last card of the flow writes the done flag.
  EXPECT_TRUE(Settings(settingsPath()).onboardingDone());
}

// The menu-bar card offers a widget only a tray can show: without one the
// first run ends after the notifications card, and its dots count three.
TEST_F(OnboardingCardTest, WithoutATrayTheFirstRunHasNoMenuBarCard) {
  struct FixedTray : SystemTray {
    bool there = false;
    // The test flips this after the model has been built, and the model must read it again, as
    // onboardingFlow does below.
    bool available() const override { return there; }
  };
  const auto tray = std::make_shared<FixedTray>();
  model().setSystemTray(tray);
  EXPECT_FALSE(model().trayAvailable());
  // Without a tray the flow is three steps long, so notifications is its last card.
  EXPECT_EQ(model().onboardingFlow(), (std::vector<S>{S::welcome, S::diskAccess, S::notifications}));
  permissions->status = N::unavailable;
  refresh();
  model().startOnboardingIfNeeded();
  // Each card left by its advancing button.
  const std::pair<S, bool> walk[] = {{S::welcome, true}, {S::diskAccess, false}, {S::notifications, true}};
  for (const auto& [step, primary] : walk) {
    ASSERT_EQ(model().onboarding(), step);
    EXPECT_FALSE(Settings(settingsPath()).onboardingDone());
    OnboardingCardModel card(model(), step, false);
    card.perform(primary ? card.primary()->action : card.secondary()->action);
  }
  EXPECT_FALSE(model().onboarding().has_value());
  EXPECT_TRUE(Settings(settingsPath()).onboardingDone());
  // With notifications unavailable, the primary only advances and the platform is never asked.
  EXPECT_FALSE(permissions->calls.contains(QStringLiteral("requestNotifications")));

  // "Permisos…" walks the same shorter flow; a tray back brings the card back.
  model().restartPermissionFlow();
  // Two advances from the restart end the flow, the same three-step flow that has no menu-bar
  // card.
  model().advanceOnboarding(false);
  model().advanceOnboarding(false);
  EXPECT_FALSE(model().onboarding().has_value());
  tray->there = true;
  // The flow is read again when asked for, so setting the tray back brings the menu-bar card back.
  EXPECT_EQ(model().onboardingFlow().size(), 4u);
  model().setOnboarding(S::notifications);
  model().advanceOnboarding(false);
  EXPECT_EQ(model().onboarding(), S::menuBar);
}

TEST_F(OnboardingCardTest, DeniedNotificationsAdvanceByBothButtonsWithoutAsking) {
  permissions->status = N::denied;
  refresh();
  for (bool usePrimary : {true, false}) {
    // Reset on each pass, so both buttons start from the same card.
    model().setOnboarding(S::notifications);
    OnboardingCardModel card(model(), S::notifications, false);
    card.perform(usePrimary ? card.primary()->action : card.secondary()->action);
    // With notifications denied, primary "Continuar" and secondary "Ahora no" both lead to the
    // menu-bar card.
    EXPECT_EQ(model().onboarding(), S::menuBar);
  }
  EXPECT_FALSE(permissions->calls.contains(QStringLiteral("requestNotifications")));
}

TEST_F(OnboardingCardTest, TheAccessibilityCardClosesBeforeTheScreenIsCleaned) {
  for (bool trusted : {true, false}) {
    SCOPED_TRACE(trusted);
    permissions->trusted = trusted;
    refresh();
    model().showPermission(S::accessibility);
    std::vector<std::pair<bool, bool>> started;  // lock flag, card still shown
    // The callback records the lock flag it was handed and whether a card was still showing at
    // that moment.
    OnboardingCardModel card(model(), S::accessibility, true,
                             [&](bool lock) { started.emplace_back(lock, model().onboarding().has_value()); });
    // Trusted uses the primary, which cleans with the keyboard locked; untrusted uses the
    // secondary, which cleans without locking it.
    card.perform(trusted ? card.primary()->action : card.secondary()->action);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].first, trusted);
    // The card must already be closed when cleaning starts.
    EXPECT_FALSE(started[0].second);
    EXPECT_TRUE(model().onboardingIsSingle());  // closing leaves the single flag alone
    // A single card is not the end of the first run, so nothing is marked done.
    EXPECT_FALSE(Settings(settingsPath()).onboardingDone());
  }
}

TEST_F(OnboardingCardTest, ARefusedLoginChangeIsKeptUntilTheNextSuccess) {
  model().setOnboarding(S::menuBar);
  OnboardingCardModel card(model(), S::menuBar, false);
  permissions->loginFailure = QStringLiteral("Operación no permitida");
  card.setOpenAtLogin(true);
  // The platform's failure text follows a fixed prefix.
  EXPECT_EQ(card.loginMessage(), QStringLiteral("macOS no lo permitió: Operación no permitida"));
  // A refused change leaves the switch off.
  EXPECT_FALSE(card.openAtLogin());
  permissions->loginFailure.reset();
  card.setOpenAtLogin(true);
  // The next successful change clears the kept message.
  EXPECT_FALSE(card.loginMessage().has_value());
  EXPECT_TRUE(card.openAtLogin());

  EXPECT_TRUE(card.menuBarEnabled());  // absent key
  card.setMenuBarEnabled(false);
  // The switch is written straight to the settings file.
  EXPECT_EQ(Settings(settingsPath()).boolean(SettingsKey::menuBarEnabled), false);
}

TEST(SettingsPage, PermissionValues) {
  using V = settings_page::PermissionValue;
  EXPECT_EQ(settings_page::fullDiskAccess(true), (V{QStringLiteral("Concedido"), true}));
  EXPECT_EQ(settings_page::fullDiskAccess(false), (V{QStringLiteral("No concedido"), false}));
  const std::pair<N, V> notices[] = {
      {N::authorized, {QStringLiteral("Permitidos"), true}},
      {N::denied, {QStringLiteral("Desactivados"), false}},
      {N::notDetermined, {QStringLiteral("Sin decidir"), false}},
      {N::provisional, {QStringLiteral("Sin decidir"), false}},
      {N::ephemeral, {QStringLiteral("Sin decidir"), false}},
      {N::unavailable, {QStringLiteral("No disponibles"), false}},
  };
  for (const auto& [status, value] : notices) EXPECT_EQ(settings_page::notifications(status), value);
  EXPECT_FALSE(settings_page::menuBarNote(true).has_value());
  // With a tray there is no note; the note appears only when the desktop has no tray.
  EXPECT_EQ(settings_page::menuBarNote(false),
            QStringLiteral("Este escritorio no tiene bandeja del sistema: Sorvel no puede aparecer en ella."));
}

}  // namespace
}  // namespace sorvel::kit
