// The onboarding over the main window, grabbed offscreen: the welcome card
// over the dimmed window, the five cards with and without their
// permission, the menu-bar card's switches, and what the backdrop and
// Return do while a card is shown.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QUrl>

#include "fake_permissions.h"
#include "kit/core/settings.h"
#include "ui/design/hero_art.h"
#include "ui/design/motion.h"
#include "ui/settings/onboarding_card.h"
#include "ui/settings/onboarding_overlay.h"
#include "ui/settings/switch_row.h"
#include "ui/shell/main_window.h"
#include "ui/shell/sorvel_app.h"
#include "ui/shell/window_chrome.h"
#include "ui/tests/grab/grab.h"

namespace sorvel::grab {
namespace {

using kit::OnboardingStep;
using settings::OnboardingCard;

class OnboardingGrab : public ::testing::Test {
 protected:
  // The health request stays unanswered. The window is on screen, and the
  // first-run card its start-up showed is gone again. The desktop has a
  // tray unless told.
  explicit OnboardingGrab(bool tray = true) : rig(setup, "{}", tray) {
    setup.stall(QStringLiteral("system"), 5);
    grab(window(), QStringLiteral("onboarding-start"));
    model().setOnboarding(std::nullopt);
    settle();
  }
  shell::MainWindow& window() { return *rig.mainWindow(); }
  kit::AppModel& model() { return rig.model(); }
  settings::OnboardingOverlay& overlay() { return *window().onboarding(); }
  OnboardingCard& card() { return *overlay().card(); }
  QImage shot(const QString& name) { return grab(window(), name); }
  // The centre reads the platform again, notifications included.
  void refresh() {
    model().permissions().refresh();
    waitFor([] { return false; }, 30);
    settle();
  }

  GrabSetup setup;
  ShellRig rig;
};

TEST_F(OnboardingGrab, WelcomeCardSitsCentredOverTheDimmedWindow) {
  const QImage plain = shot(QStringLiteral("onboarding-under"));
  model().startOnboardingIfNeeded();
  const QImage image = shot(QStringLiteral("onboarding-welcome"));
  ASSERT_TRUE(overlay().card());
  const QRect box = card().geometry();
  EXPECT_EQ(box.width(), 560);
  EXPECT_NEAR(box.center().x(), 590, 1);
  EXPECT_NEAR(box.center().y(), 380, 1);

  const QStringList texts = textsOf(window());
  for (const char* text : {"Te damos la bienvenida a Sorvel", "Todo ocurre en tu Mac", "Siempre revisas antes",
                           "Sin datos fuera", "Empezar"})
    EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
  EXPECT_EQ(card().hero()->artSize(), 150);
  EXPECT_EQ(card().hero()->mode(), design::HeroArt::Mode::idle);

  // Four dots, the first long and white.
  ASSERT_TRUE(card().dots());
  const auto dots = card().dots()->dots();
  ASSERT_EQ(dots.size(), 4u);
  EXPECT_EQ(dots[0].size(), QSizeF(20, 8));
  for (size_t i = 1; i < dots.size(); ++i) EXPECT_EQ(dots[i].size(), QSizeF(8, 8));

  // Outside the card the window shows darkened; inside, the tune-up world's gradient.
  const QPoint outside(20, 700);
  EXPECT_LT(averageIn(image, QRect(outside, QSize(10, 10))).lightness(),
            averageIn(plain, QRect(outside, QSize(10, 10))).lightness());
  const QColor top = design::WorldPalette::tuneup.canvasTop;
  EXPECT_LT(distance(colorAt(image, box.topLeft() + QPoint(40, 4)), top), 40);
  // Round corners: the corner pixel itself is not card.
  EXPECT_GT(distance(colorAt(image, box.topLeft()), top), 20);
}

// The overlay fades in over 0.3 s: half way at 0.15 s, done at 0.3 s.
TEST_F(OnboardingGrab, TheOverlayFadesInOverAThirdOfASecond) {
  design::ManualKitClock clock(800000000.0, 5000.0);
  const design::KitClock* before = &design::kitClock();
  design::setKitClock(&clock);
  model().startOnboardingIfNeeded();
  ASSERT_TRUE(overlay().isVisible());
  const QPoint corner(700, 30);  // backdrop, away from the card
  const auto colorAfter = [&](double seconds) {
    clock.advance(seconds);
    design::Animator::instance().tick();
    return window().grab().toImage().pixelColor(corner);
  };
  const QColor start = colorAfter(0);
  const QColor half = colorAfter(0.15);
  const QColor end = colorAfter(0.15);
  design::setKitClock(before);
  settle();
  const QColor still = window().grab().toImage().pixelColor(corner);
  EXPECT_LE(distance(end, still), 2);
  ASSERT_GT(distance(start, still), 20);
  EXPECT_NEAR(distance(half, still), distance(start, still) / 2.0, distance(start, still) / 6.0);
}

// Closed, the overlay fades out the same way, the card gone at once (a
// picture of it fades with the backdrop) and clicks passing to the window;
// a card asked for during the fade brings it back.
TEST_F(OnboardingGrab, TheOverlayFadesOutTheSameWayAndLetsClicksThrough) {
  const QPoint corner(700, 30);
  const QColor plain = window().grab().toImage().pixelColor(corner);
  model().startOnboardingIfNeeded();
  settle();
  const QColor dimmed = window().grab().toImage().pixelColor(corner);
  ASSERT_GT(distance(plain, dimmed), 20);

  design::ManualKitClock clock(800000000.0, 5000.0);
  const design::KitClock* before = &design::kitClock();
  design::setKitClock(&clock);
  const auto colorAfter = [&](double seconds) {
    clock.advance(seconds);
    design::Animator::instance().tick();
    return window().grab().toImage().pixelColor(corner);
  };
  model().setOnboarding(std::nullopt);
  EXPECT_EQ(overlay().card(), nullptr);
  EXPECT_TRUE(overlay().isVisible());
  EXPECT_NE(window().childAt(corner), &overlay());  // a click reaches the window
  EXPECT_LE(distance(colorAfter(0), dimmed), 2);
  EXPECT_NEAR(distance(colorAfter(0.15), plain), distance(dimmed, plain) / 2.0, distance(dimmed, plain) / 6.0);
  colorAfter(0.2);
  EXPECT_FALSE(overlay().isVisible());
  EXPECT_LE(distance(window().grab().toImage().pixelColor(corner), plain), 2);

  model().startOnboardingIfNeeded();
  colorAfter(0.05);
  model().setOnboarding(std::nullopt);
  colorAfter(0.1);
  model().showPermission(OnboardingStep::notifications);  // during the fade out
  design::setKitClock(before);
  settle();
  EXPECT_TRUE(overlay().isVisible());
  ASSERT_TRUE(overlay().card());
  EXPECT_EQ(window().childAt(corner), &overlay());
  EXPECT_LE(distance(window().grab().toImage().pixelColor(corner), dimmed), 2);
}

// A card closed while its deletion is still pending (as under a nested
// event loop, like the snapshot run's pauses) stays hidden when the overlay
// shows the next card: the new card stands alone.
TEST_F(OnboardingGrab, AClosedCardNeverComesBackBehindTheNextOne) {
  model().showPermission(OnboardingStep::notifications);
  settle();
  QPointer<OnboardingCard> old = overlay().card();
  ASSERT_TRUE(old);
  model().setOnboarding(std::nullopt);
  model().showPermission(OnboardingStep::welcome);
  QApplication::processEvents();  // no deferred deletion here
  int shown = 0;
  for (OnboardingCard* c : overlay().findChildren<OnboardingCard*>()) shown += c->isVisible();
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(!old || !old->isVisible());
  shot(QStringLiteral("onboarding-after-close"));
  EXPECT_FALSE(textsOf(window()).contains(QStringLiteral("Avisos útiles, no ruido")));
}

TEST_F(OnboardingGrab, TheDiskCardTurnsGrantedByItself) {
  model().restartPermissionFlow();
  shot(QStringLiteral("onboarding-disk"));
  EXPECT_TRUE(model().permissions().isWatching());
  QStringList texts = textsOf(window());
  for (const char* text : {"Acceso total al disco", "Aún no concedido", "Abrir Ajustes del Sistema", "Ahora no",
                           "1. Abre Ajustes del Sistema", "2. Activa Sorvel, o arrastra este icono a la lista",
                           "¿Ya lo activaste? Reiniciar Sorvel", "Icono de Sorvel para arrastrar"})
    EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
  ASSERT_TRUE(card().dots());
  EXPECT_EQ(card().dots()->dots()[1].width(), 20);

  // The app icon drags the application's own file.
  std::unique_ptr<QMimeData> data(settings::DraggableAppIcon::dragData());
  ASSERT_EQ(data->urls().size(), 1);
  EXPECT_EQ(data->urls()[0], QUrl::fromLocalFile(QCoreApplication::applicationFilePath()));

  // Switched on already: the link starts the application anew and quits this one.
  ASSERT_TRUE(clickText(window(), QStringLiteral("¿Ya lo activaste? Reiniciar Sorvel")));
  EXPECT_EQ(rig.permissions().calls, (QStringList{QStringLiteral("newInstance"), QStringLiteral("quit")}));

  // Granted in the system's settings: the watch sees it within a second.
  rig.permissions().fullDiskAccess = true;
  ASSERT_TRUE(waitFor([&] { return textsOf(window()).contains(QStringLiteral("Concedido")); }, 3000));
  settle();
  shot(QStringLiteral("onboarding-disk-granted"));
  texts = textsOf(window());
  EXPECT_TRUE(texts.contains(QStringLiteral("Continuar")));
  EXPECT_FALSE(texts.contains(QStringLiteral("Ahora no")));
  EXPECT_FALSE(texts.contains(QStringLiteral("1. Abre Ajustes del Sistema")));
  EXPECT_EQ(card().hero()->mode(), design::HeroArt::Mode::done);
  ASSERT_TRUE(clickText(window(), QStringLiteral("Continuar")));
  EXPECT_EQ(model().onboarding(), OnboardingStep::notifications);
}

// Each promise of the welcome card stands on one line, its icon above it,
// and the icons on one line: the icon's centre sits as far above its text's
// (first) line as every other's.
TEST_F(OnboardingGrab, TheWelcomePromisesKeepOneLineUnderIconsInARow) {
  model().startOnboardingIfNeeded();
  shot(QStringLiteral("onboarding-welcome-promises"));
  const auto& promises = card().promises();
  ASSERT_EQ(promises.size(), 3u);
  const auto centreY = [&](QWidget* w) { return w->mapTo(&window(), QPointF(w->width() / 2.0, w->height() / 2.0)).y(); };
  const auto firstLineCentreY = [&](QLabel* label) {
    const QFontMetricsF metrics(label->font());
    return label->mapTo(&window(), QPointF(0, 0)).y() + label->contentsMargins().top() + metrics.height() / 2;
  };
  const double iconY = centreY(promises[0].icon);
  const double offset = firstLineCentreY(promises[0].text) - iconY;
  EXPECT_GT(offset, 0);  // the icon above its text
  for (const auto& promise : promises) {
    SCOPED_TRACE(promise.text->text().toStdString());
    // One line, and whole: the label is as wide as its text and no taller than a line.
    const QFontMetricsF metrics(promise.text->font());
    EXPECT_LT(promise.text->height(), 2 * metrics.lineSpacing());
    EXPECT_GE(promise.text->width(), promise.text->sizeHint().width());
    EXPECT_NEAR(centreY(promise.icon), iconY, 0.5);
    EXPECT_NEAR(firstLineCentreY(promise.text) - centreY(promise.icon), offset, 0.5);
    EXPECT_TRUE(card().rect().contains(QRect(promise.text->mapTo(&card(), QPoint(0, 0)), promise.text->size())));
  }
}

// No notification service on the session bus: the card says this desktop
// shows none, asks nothing and offers no "later"; its one button goes on in
// the flow and, on the card alone, only closes it.
TEST_F(OnboardingGrab, WithoutANotificationServiceTheCardSaysSoAndOnlyGoesOn) {
  rig.permissions().status = kit::NotificationStatus::unavailable;
  refresh();
  model().setOnboarding(OnboardingStep::notifications);
  shot(QStringLiteral("onboarding-notifications-unavailable"));
  QStringList texts = textsOf(window());
  for (const char* text : {"Este escritorio no muestra avisos", "Continuar"})
    EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
  for (const char* text : {"Desactivados en Ajustes", "Ahora no", "Permitir avisos"})
    EXPECT_FALSE(texts.contains(QString::fromUtf8(text))) << text;
  // The chip holds its whole text.
  ASSERT_TRUE(card().chip());
  EXPECT_GE(card().chip()->width(), card().chip()->sizeHint().width());
  ASSERT_TRUE(clickText(window(), QStringLiteral("Continuar")));
  EXPECT_EQ(model().onboarding(), OnboardingStep::menuBar);

  model().showPermission(OnboardingStep::notifications);
  shot(QStringLiteral("onboarding-notifications-unavailable-single"));
  texts = textsOf(window());
  EXPECT_TRUE(texts.contains(QStringLiteral("Entendido")));
  EXPECT_FALSE(texts.contains(QStringLiteral("Continuar")));
  ASSERT_TRUE(clickText(window(), QStringLiteral("Entendido")));
  EXPECT_FALSE(model().onboarding().has_value());
  EXPECT_FALSE(rig.permissions().calls.contains(QStringLiteral("requestNotifications")));
}

class TraylessOnboarding : public OnboardingGrab {
 protected:
  TraylessOnboarding() : OnboardingGrab(false) {}
};

// Without a tray the widget the menu-bar card offers cannot appear: the
// first run is three cards (three dots) and ends with the notifications card.
TEST_F(TraylessOnboarding, TheFirstRunEndsWithoutTheMenuBarCard) {
  model().startOnboardingIfNeeded();
  shot(QStringLiteral("onboarding-trayless-welcome"));
  ASSERT_TRUE(card().dots());
  EXPECT_EQ(card().dots()->dots().size(), 3u);
  ASSERT_TRUE(clickText(window(), QStringLiteral("Empezar")));
  settle();
  ASSERT_TRUE(clickText(window(), QStringLiteral("Ahora no")));
  settle();
  ASSERT_EQ(model().onboarding(), OnboardingStep::notifications);
  shot(QStringLiteral("onboarding-trayless-notifications"));
  ASSERT_TRUE(card().dots());
  const auto dots = card().dots()->dots();
  ASSERT_EQ(dots.size(), 3u);
  EXPECT_EQ(dots[2].width(), 20);  // the last dot is the current one
  ASSERT_TRUE(clickText(window(), QStringLiteral("Continuar")));  // notifications allowed
  settle();
  EXPECT_FALSE(model().onboarding().has_value());
  EXPECT_FALSE(overlay().isVisible());
  EXPECT_EQ(rig.settings().boolean(kit::SettingsKey::onboardingDone), std::nullopt);  // a test store never writes it
}

TEST_F(OnboardingGrab, DeniedNotificationsOfferToGoOnEitherWay) {
  rig.permissions().status = kit::NotificationStatus::denied;
  refresh();
  model().setOnboarding(OnboardingStep::notifications);
  shot(QStringLiteral("onboarding-notifications-denied"));
  const QStringList texts = textsOf(window());
  for (const char* text : {"Avisos útiles, no ruido", "Desactivados en Ajustes", "Continuar", "Ahora no"})
    EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
  ASSERT_TRUE(clickText(window(), QStringLiteral("Ahora no")));
  EXPECT_EQ(model().onboarding(), OnboardingStep::menuBar);
}

TEST_F(OnboardingGrab, TheMenuBarCardShowsARefusedLoginChangeUntilASuccess) {
  model().setOnboarding(OnboardingStep::menuBar);
  shot(QStringLiteral("onboarding-menubar"));
  EXPECT_TRUE(card().menuBarSwitch()->isChecked());
  ASSERT_TRUE(clickText(window(), QStringLiteral("Mostrar en la barra de menús")));
  EXPECT_EQ(rig.settings().boolean(kit::SettingsKey::menuBarEnabled), false);
  EXPECT_FALSE(card().menuBarSwitch()->isChecked());
  EXPECT_EQ(card().menuBarSwitch()->knob(), 0);

  rig.permissions().loginFailure = QStringLiteral("Operación no permitida");
  ASSERT_TRUE(clickText(window(), QStringLiteral("Abrir Sorvel al iniciar sesión")));
  const QString message = QStringLiteral("macOS no lo permitió: Operación no permitida");
  shot(QStringLiteral("onboarding-menubar-refused"));
  EXPECT_FALSE(card().loginSwitch()->isChecked());
  const auto notice = rectOf(window(), message);
  ASSERT_TRUE(notice);
  const auto login = rectOf(window(), QStringLiteral("Abrir Sorvel al iniciar sesión"));
  EXPECT_GT(notice->top(), login->bottom());

  rig.permissions().loginFailure.reset();
  ASSERT_TRUE(clickText(window(), QStringLiteral("Abrir Sorvel al iniciar sesión")));
  EXPECT_TRUE(card().loginSwitch()->isChecked());
  EXPECT_FALSE(textsOf(window()).contains(message));

  ASSERT_TRUE(clickText(window(), QStringLiteral("Empezar a usar Sorvel")));
  EXPECT_FALSE(model().onboarding().has_value());
  EXPECT_FALSE(overlay().isVisible());
}

TEST_F(OnboardingGrab, ASingleCardHasNoDotsAndTheWatchEndsWithIt) {
  model().restartPermissionFlow();
  settle();
  model().showPermission(OnboardingStep::diskAccess);  // the same step, now alone
  shot(QStringLiteral("onboarding-single"));
  ASSERT_TRUE(overlay().card());
  EXPECT_EQ(card().dots(), nullptr);
  EXPECT_TRUE(model().permissions().isWatching());
  ASSERT_TRUE(clickText(window(), QStringLiteral("Ahora no")));
  EXPECT_FALSE(model().onboarding().has_value());
  EXPECT_FALSE(model().permissions().isWatching());
  EXPECT_FALSE(kit::Settings(setup.settingsPath()).onboardingDone());
}

TEST_F(OnboardingGrab, TheAccessibilityCardClosesThenStartsScreenCleaning) {
  std::vector<std::pair<bool, bool>> started;  // lock flag, card still shown
  overlay().setScreenCleaning([&](bool lock) { started.emplace_back(lock, overlay().card() != nullptr); });
  model().showPermission(OnboardingStep::accessibility);
  shot(QStringLiteral("onboarding-accessibility"));
  EXPECT_TRUE(textsOf(window()).contains(QStringLiteral("Bloquear el teclado mientras limpias")));
  ASSERT_TRUE(clickText(window(), QStringLiteral("Limpiar sin bloquear el teclado")));
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0], std::make_pair(false, false));
}

TEST_F(OnboardingGrab, WithoutTheSystemsSettingsPageTheCardOffersNoButtonThatLeadsNowhere) {
  rig.permissions().opensEveryLink = false;  // a desktop with no page for accessibility or disk access
  rig.permissions().trusted = false;
  rig.permissions().fullDiskAccess = false;
  refresh();
  std::vector<bool> started;
  overlay().setScreenCleaning([&](bool lock) { started.push_back(lock); });
  for (OnboardingStep step : {OnboardingStep::accessibility, OnboardingStep::diskAccess}) {
    SCOPED_TRACE(kit::onboarding::rawValue(step).toStdString());
    model().showPermission(step);
    shot(QStringLiteral("onboarding-no-page-") + kit::onboarding::rawValue(step));
    ASSERT_TRUE(overlay().card());
    EXPECT_FALSE(card().primaryButton()->isVisible());
    EXPECT_FALSE(rectOf(window(), QStringLiteral("Abrir Ajustes del Sistema")));
    // Return has nothing to press: the card stays, nothing is asked.
    pressKey(window(), Qt::Key_Return);
    settle();
    EXPECT_EQ(model().onboarding(), step);
    // The way on is still there.
    EXPECT_TRUE(card().secondaryButton()->isVisible());
  }
  EXPECT_TRUE(started.empty());
  EXPECT_FALSE(rig.permissions().calls.contains(QStringLiteral("prompt")));
  EXPECT_TRUE(rig.permissions().calls.filter(QStringLiteral("open ")).isEmpty());
}

TEST_F(OnboardingGrab, WhileACardShowsOnlyItTakesClicksAndReturn) {
  const auto row = rectOf(window(), QStringLiteral("Limpieza"));
  ASSERT_TRUE(row);
  model().startOnboardingIfNeeded();
  settle();
  // A click on the backdrop does nothing, here or on what lies below.
  for (QPoint at : {row->center(), QPoint(700, 30), QPoint(590, 740)}) {
    QWidget* target = window().childAt(at);
    ASSERT_TRUE(target);
    QMouseEvent press(QEvent::MouseButtonPress, target->mapFrom(&window(), QPointF(at)),
                      window().mapToGlobal(QPointF(at)), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, target->mapFrom(&window(), QPointF(at)),
                        window().mapToGlobal(QPointF(at)), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
    settle();
  }
  EXPECT_EQ(model().module(), kit::Module::tuneup);
  EXPECT_EQ(model().onboarding(), OnboardingStep::welcome);
  // The window buttons stay within reach, as in a title bar.
  EXPECT_TRUE(qobject_cast<shell::ChromeButton*>(window().childAt(24, 24)));

  // Tab walks the card's controls only.
  for (int i = 0; i < 4; ++i) {
    pressKey(window(), Qt::Key_Tab);
    QWidget* focused = window().focusWidget();
    ASSERT_TRUE(focused);
    EXPECT_TRUE(overlay().isAncestorOf(focused));
  }

  // Return is the card's: "Empezar", and the orb below stays untouched.
  pressKey(window(), Qt::Key_Return);
  EXPECT_EQ(model().onboarding(), OnboardingStep::diskAccess);
  EXPECT_TRUE(model().session().phase().is(kit::CleanupPhase::Kind::idle));
  // From the window itself as well, once the card has turned granted.
  rig.permissions().fullDiskAccess = true;
  refresh();
  window().setFocus();
  pressKey(window(), Qt::Key_Enter);
  EXPECT_EQ(model().onboarding(), OnboardingStep::notifications);
  EXPECT_TRUE(model().session().phase().is(kit::CleanupPhase::Kind::idle));
}

}  // namespace
}  // namespace sorvel::grab
