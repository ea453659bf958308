#pragma once
// The screen-cleaning mode: every screen black, the pointer hidden and,
// when asked and granted, the keyboard locked, so that the screens and the
// keyboard can be wiped without setting anything off.
//
// Locked, every key press, release and modifier change reaching the
// application is swallowed; Ctrl+Esc or Super+Esc (with any further
// modifiers) ends the mode, after the key's handler has returned. Esc alone
// does nothing. A grab the window system takes away while the mode is on is
// taken again when the window loses activation.
//
// Unlocked, or locked with the grab refused (then the hint says so), key
// presses are swallowed, releases pass, and Esc with any modifiers ends the
// mode at once. A window is grabbed only once it is on screen, so a refused
// locked start asks again a few times in its first half second, and locks
// when granted.
//
// The mode makes one frameless, stay-on-top, full-screen window per screen
// present at its start (displays added later are not followed); with no
// screen at all, a start changes nothing. The pointer is hidden through one
// override cursor per start, and restored only when this mode set it.
//
// Main thread only.
#include <QObject>
#include <QTimer>
#include <QPointer>
#include <QRect>
#include <functional>
#include <memory>
#include <vector>

class QScreen;
class QWindow;

namespace sorvel::tools {

class ScreenCleaningView;

// What the mode needs of the window system's keyboard: all of it sent to one
// window, and let go again.
class KeyboardLock {
 public:
  virtual ~KeyboardLock() = default;
  // False when the window system refused.
  virtual bool grab(QWindow* window) = 0;
  virtual void release(QWindow* window) = 0;
};

// The window system's own grab (X11: the keyboard grab of the window; other
// platforms may refuse it, as Wayland and the offscreen platform do).
class WindowKeyboardLock : public KeyboardLock {
 public:
  bool grab(QWindow* window) override;
  void release(QWindow* window) override;
};

// A screen to cover: its frame in the virtual desktop, and the screen itself
// when there is one (tests give frames alone).
struct CleaningScreen {
  QScreen* screen = nullptr;
  QRect geometry;
};

class ScreenCleaner : public QObject {
  Q_OBJECT
 public:
  using Screens = std::function<std::vector<CleaningScreen>()>;
  ScreenCleaner(Screens screens, std::shared_ptr<KeyboardLock> lock, QObject* parent = nullptr);
  ~ScreenCleaner() override;

  // The application's: the system's screens and keyboard grab, created on
  // first use and kept for the rest of the run.
  static ScreenCleaner& shared();
  // Every screen the application knows, in its order.
  static std::vector<CleaningScreen> systemScreens();

  // Turns the mode on; nothing when it is already on, or with no screen.
  void start(bool lockKeyboard);
  // Turns the mode off; safe at any time.
  void stop();

  bool on() const { return !windows_.empty(); }
  // On with the keyboard grabbed.
  bool locked() const { return on() && locked_; }
  static constexpr int grabAttempts = 10;
  static constexpr int grabRetryMs = 50;
  std::vector<ScreenCleaningView*> windows() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool isOurs(QObject* object) const;
  // Asks for the grab; true when granted.
  bool takeGrab();
  void setLocked(bool locked);

  Screens screens_;
  std::shared_ptr<KeyboardLock> lock_;
  std::vector<QPointer<ScreenCleaningView>> windows_;
  QPointer<QWindow> grabbed_;
  bool locked_ = false;
  bool cursorSet_ = false;
  bool stopPosted_ = false;
  int generation_ = 0;   // starts so far: a posted stop ends only its own
  int grabRetries_ = 0;
  QTimer retry_;  // left for a locked start whose grab was refused
};

}  // namespace sorvel::tools
