// The screen-cleaning mode with stand-in screens and keyboard grab: windows
// per screen, the keys that end it and those that do not, the pointer, a
// refused grab, and the hint's fade.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include "ui/design/motion.h"
#include "ui/tests/grab/grab.h"
#include "ui/tools/screen_cleaner.h"
#include "ui/tools/screen_cleaning_view.h"

namespace sorvel::tools {
namespace {

// Stands in for the window system's grab: it counts every grab and release, and `granted` decides
// the answer, which a test may flip while the mode is on.
class FakeLock : public KeyboardLock {
 public:
  bool granted = true;
  int grabs = 0;
  int releases = 0;
  bool grab(QWindow*) override {
    ++grabs;
    return granted;
  }
  void release(QWindow*) override { ++releases; }
};

std::vector<CleaningScreen> frames(int count) {
  std::vector<CleaningScreen> out;
  // Screens side by side with no QScreen, so start skips setScreen; with count 2 the frames begin
  // at x 0 and x 1280.
  for (int i = 0; i < count; ++i) out.push_back({nullptr, QRect(i * 1280, 0, 1280, 800)});
  return out;
}

// Sends a key press and its release to `target` as the window system would.
void press(QWidget* target, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent down(QEvent::KeyPress, key, mods);
  // Sent straight to the target; the cleaner's application-wide event filter still sees the event
  // first and may swallow it.
  QApplication::sendEvent(target, &down);
  QKeyEvent up(QEvent::KeyRelease, key, mods);
  QApplication::sendEvent(target, &up);
}

class ScreenCleanerTest : public ::testing::Test {
 protected:
  // Stops the mode so that its windows, override cursor and event filter do not carry over into
  // the next test.
  ~ScreenCleanerTest() override { cleaner.stop(); }
  // Lets posted work (the locked exit) run.
  void drain() {
    // The locked exit is posted as a zero-delay single shot, so it only runs once the event loop
    // is given a pass.
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }
  // A widget of the application outside the mode, watching its keys.
  struct Recorder : QWidget {
    // Any key recorded here has got past the mode's filter to a widget outside the mode.
    QList<int> pressed;
    QList<int> released;
    void keyPressEvent(QKeyEvent* e) override { pressed << e->key(); }
    void keyReleaseEvent(QKeyEvent* e) override { released << e->key(); }
  };

  // Read through the lambda at every start, so a test can change it between starts.
  int screenCount = 1;
  std::shared_ptr<FakeLock> lock = std::make_shared<FakeLock>();
  // Declared after `lock` and `screenCount`, so both exist before the cleaner is built from them.
  ScreenCleaner cleaner{[this] { return frames(screenCount); }, lock};
  Recorder other;
};

TEST_F(ScreenCleanerTest, OneWindowPerScreenAndASecondStartAddsNone) {
  for (int count : {1, 2}) {
    screenCount = count;
    cleaner.start(true);
    const auto windows = cleaner.windows();
    ASSERT_EQ(static_cast<int>(windows.size()), count);
    for (int i = 0; i < count; ++i) {
      EXPECT_TRUE(windows[static_cast<std::size_t>(i)]->windowFlags() & Qt::FramelessWindowHint);
      EXPECT_TRUE(windows[static_cast<std::size_t>(i)]->windowFlags() & Qt::WindowStaysOnTopHint);
      EXPECT_TRUE(windows[static_cast<std::size_t>(i)]->isVisible());
    }
    cleaner.start(false);  // on already: nothing changes, the lock stays
    EXPECT_EQ(cleaner.windows(), windows);
    EXPECT_TRUE(cleaner.locked());
    // A single grab means the first start was granted at once and no retry ran.
    EXPECT_EQ(lock->grabs, 1);
    cleaner.stop();
    EXPECT_FALSE(cleaner.on());
    // stop releases the window it grabbed, exactly once.
    EXPECT_EQ(lock->releases, 1);
    lock->grabs = lock->releases = 0;
  }
}

TEST_F(ScreenCleanerTest, WithoutAScreenNothingChanges) {
  screenCount = 0;
  cleaner.start(true);
  EXPECT_FALSE(cleaner.on());
  // start returned before setting the cursor, installing the filter or asking for a grab, so keys
  // still reach the application.
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(lock->grabs, 0);
  press(&other, Qt::Key_A);
  EXPECT_EQ(other.pressed, QList<int>{Qt::Key_A});
  cleaner.start(false);
  EXPECT_FALSE(cleaner.on());
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(ScreenCleanerTest, LockedOnlyTheExitChordEndsIt) {
  cleaner.start(true);
  QWidget* window = cleaner.windows().front();
  const struct {
    int key;
    Qt::KeyboardModifiers mods;
    bool ends;
  } keys[] = {
      {Qt::Key_Escape, Qt::NoModifier, false},
      {Qt::Key_Q, Qt::ControlModifier, false},
      {Qt::Key_Control, Qt::ControlModifier, false},
      {Qt::Key_A, Qt::NoModifier, false},
      {Qt::Key_Escape, Qt::ShiftModifier, false},
      {Qt::Key_Escape, Qt::ControlModifier | Qt::ShiftModifier, true},
      {Qt::Key_Escape, Qt::MetaModifier, true},
      {Qt::Key_Escape, Qt::ControlModifier, true},
  };
  // Starts the mode again after a row that ended it, so every row is tested in a locked mode.
  for (const auto& k : keys) {
    if (!cleaner.on()) cleaner.start(true);
    window = cleaner.windows().front();
    // Plain Esc, Shift+Esc, and Ctrl held with a key other than Esc are not the chord;
    // Ctrl+Shift+Esc is, because only Ctrl or Meta has to be among the modifiers.
    press(window, k.key, k.mods);
    press(&other, k.key, k.mods);
    EXPECT_TRUE(cleaner.on()) << "the exit waits for the event loop";
    drain();
    // Only after the drain has the posted stop run.
    EXPECT_EQ(cleaner.on(), !k.ends) << k.key << " " << k.mods;
  }
  // Releases and modifier changes never reach the application either.
  EXPECT_TRUE(other.pressed.isEmpty());
  EXPECT_TRUE(other.released.isEmpty());
}

TEST_F(ScreenCleanerTest, UnlockedEscEndsAtOnceAndReleasesPass) {
  cleaner.start(false);
  EXPECT_FALSE(cleaner.locked());
  EXPECT_EQ(lock->grabs, 0);
  // When unlocked the press is swallowed, but KeyRelease returns locked_ (false here), so the
  // release passes.
  press(&other, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_TRUE(other.pressed.isEmpty());
  EXPECT_EQ(other.released, QList<int>{Qt::Key_Q});
  EXPECT_TRUE(cleaner.on());
  // Unlocked, Esc ends the mode with any modifiers, synchronously and without a drain.
  press(&other, Qt::Key_Escape, Qt::ShiftModifier);
  EXPECT_FALSE(cleaner.on());
  press(&other, Qt::Key_A);
  // After stop the filter is removed, so keys reach the application again.
  EXPECT_EQ(other.pressed, QList<int>{Qt::Key_A});
}

TEST_F(ScreenCleanerTest, ARefusedGrabFallsBackToEscWithItsOwnHint) {
  lock->granted = false;
  cleaner.start(true);
  ASSERT_TRUE(cleaner.on());
  EXPECT_FALSE(cleaner.locked());
  EXPECT_EQ(cleaner.windows().front()->hint(),
            QStringLiteral("Pulsa Esc para salir. Activa Accesibilidad para bloquear también el teclado."));
  // It asks a few more times while the windows come on screen, then gives up.
  grab::waitFor([&] { return lock->grabs >= 1 + ScreenCleaner::grabAttempts; }, 3000);
  // One refusal at start, then the timer retries every 50 ms, using up the 10 retries, and then
  // stops itself: 1 + 10 = 11 grabs in about half a second.
  EXPECT_EQ(lock->grabs, 1 + ScreenCleaner::grabAttempts);
  // Still unlocked, so Esc alone ends the mode.
  press(cleaner.windows().front(), Qt::Key_Escape);
  EXPECT_FALSE(cleaner.on());
}

TEST_F(ScreenCleanerTest, AGrabGrantedLateLocks) {
  lock->granted = false;
  cleaner.start(true);
  lock->granted = true;
  // The next retry tick is granted; setLocked(true) stops the timer's retries and switches the
  // hint to the locked wording.
  ASSERT_TRUE(grab::waitFor([&] { return cleaner.locked(); }, 3000));
  EXPECT_EQ(cleaner.windows().front()->hint(),
            QStringLiteral("El teclado está bloqueado. Pulsa Ctrl + Esc para salir."));
  // Locked now, so plain Esc is swallowed and the mode stays on.
  press(cleaner.windows().front(), Qt::Key_Escape);
  EXPECT_TRUE(cleaner.on());
}

TEST_F(ScreenCleanerTest, AGrabTakenAwayIsTakenAgain) {
  cleaner.start(true);
  QEvent deactivate(QEvent::WindowDeactivate);
  QApplication::sendEvent(cleaner.windows().front(), &deactivate);
  // Sent to a mode window while locked, so isOurs matches and the grab is asked for again: one at
  // start plus one here.
  EXPECT_EQ(lock->grabs, 2);
}

TEST_F(ScreenCleanerTest, ThePointerComesBackAsItWas) {
  cleaner.stop();  // while off: touches no cursor
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  // The application's own cursor sits underneath; start pushes the blank cursor on top of it and
  // stop pops only that one.
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  cleaner.start(true);
  ASSERT_TRUE(QGuiApplication::overrideCursor());
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BlankCursor);
  cleaner.stop();
  // The second stop finds cursorSet_ false and leaves the wait cursor in place.
  cleaner.stop();
  ASSERT_TRUE(QGuiApplication::overrideCursor());
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  QGuiApplication::restoreOverrideCursor();
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

  // A new start after a stop builds everything again.
  cleaner.start(false);
  EXPECT_TRUE(cleaner.on());
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BlankCursor);
  cleaner.stop();
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(ScreenCleaningViewTest, HintDimsAfterThreeSecondsAndAClickBringsItBack) {
  const design::KitClock& previous = design::kitClock();
  design::ManualKitClock clock(800000000.0, 5000.0);
  // A manual clock makes the timing exact; the previous clock is put back at the end.
  design::setKitClock(&clock);
  ScreenCleaningView view(true);
  view.resize(800, 500);
  view.show();
  // Advances the clock by `seconds`, which adds up across calls, then ticks the animator and reads
  // the opacity.
  const auto at = [&](double seconds) {
    clock.advance(seconds);
    design::Animator::instance().tick();
    return view.hintOpacity();
  };
  // At 2.9 s the 3 s delay has not passed yet.
  EXPECT_DOUBLE_EQ(at(2.9), 1.0);
  EXPECT_NEAR(at(0.7), 1 - (1 - ScreenCleaningView::dimmed) * 0.5, 0.01);  // 3.6 s: halfway along the ease
  EXPECT_DOUBLE_EQ(at(0.7), ScreenCleaningView::dimmed);                    // 4.3 s
  // Clicks the centre of the 800 × 500 view.
  QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(400, 250));
  EXPECT_DOUBLE_EQ(view.hintOpacity(), 1.0);
  EXPECT_DOUBLE_EQ(at(10), 1.0);  // the fade runs once

  const QImage shot = grab::grab(view, QStringLiteral("screen-cleaning"));
  // The corner away from the column shows the plain black fill.
  EXPECT_EQ(grab::colorAt(shot, {10, 10}), QColor(Qt::black));
  // The artwork shows, above the title.
  const auto title = grab::rectOf(view, QStringLiteral("Modo limpieza de pantalla"));
  ASSERT_TRUE(title);
  // An 80 × 80 square centred on the title and starting 130 px above its top lies in the artwork's
  // place; its average must differ from black by more than 20.
  EXPECT_GT(grab::distance(grab::averageIn(shot, QRect(title->center().x() - 40, title->top() - 130, 80, 80)),
                           QColor(Qt::black)),
            20);
  EXPECT_TRUE(grab::textsOf(view).contains(QStringLiteral("Modo limpieza de pantalla")));
  EXPECT_TRUE(grab::textsOf(view).contains(QStringLiteral("El teclado está bloqueado. Pulsa Ctrl + Esc para salir.")));
  design::setKitClock(&previous);
}

}  // namespace
}  // namespace sorvel::tools
