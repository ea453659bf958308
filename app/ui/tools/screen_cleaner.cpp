#include "ui/tools/screen_cleaner.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QWindow>

#include "ui/tools/screen_cleaning_view.h"

namespace sorvel::tools {

namespace {

bool isEscape(const QKeyEvent* key) { return key->key() == Qt::Key_Escape; }

// Ctrl (where Command sits in every shortcut) or Super (where Command sits
// on a PC keyboard), with or without further modifiers.
bool isExitChord(const QKeyEvent* key) {
  return isEscape(key) && (key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
}

}  // namespace

bool WindowKeyboardLock::grab(QWindow* window) { return window && window->setKeyboardGrabEnabled(true); }

void WindowKeyboardLock::release(QWindow* window) {
  if (window) window->setKeyboardGrabEnabled(false);
}

ScreenCleaner::ScreenCleaner(Screens screens, std::shared_ptr<KeyboardLock> lock, QObject* parent)
    : QObject(parent), screens_(std::move(screens)), lock_(std::move(lock)) {
  retry_.setInterval(grabRetryMs);
  connect(&retry_, &QTimer::timeout, this, [this] {
    if (!on() || grabRetries_ <= 0) {
      retry_.stop();
      return;
    }
    --grabRetries_;
    if (takeGrab()) {
      retry_.stop();
      setLocked(true);
    }
  });
}

ScreenCleaner::~ScreenCleaner() { stop(); }

ScreenCleaner& ScreenCleaner::shared() {
  // Never released: it may be asked to stop while the application ends.
  static ScreenCleaner* cleaner =
      new ScreenCleaner(&ScreenCleaner::systemScreens, std::make_shared<WindowKeyboardLock>());
  return *cleaner;
}

std::vector<CleaningScreen> ScreenCleaner::systemScreens() {
  std::vector<CleaningScreen> out;
  for (QScreen* screen : QGuiApplication::screens()) out.push_back({screen, screen->geometry()});
  return out;
}

std::vector<ScreenCleaningView*> ScreenCleaner::windows() const {
  std::vector<ScreenCleaningView*> out;
  for (const auto& w : windows_) {
    if (w) out.push_back(w);
  }
  return out;
}

void ScreenCleaner::start(bool lockKeyboard) {
  if (on()) return;
  const std::vector<CleaningScreen> screens = screens_();
  // No screen: no window to leave by, so nothing at all.
  if (screens.empty()) return;
  for (const CleaningScreen& s : screens) {
    auto* view = new ScreenCleaningView(lockKeyboard);
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    view->setWindowTitle(QStringLiteral("Sorvel"));
    if (s.screen) view->setScreen(s.screen);
    view->setGeometry(s.geometry);
    view->showFullScreen();
    view->raise();
    view->activateWindow();
    windows_.emplace_back(view);
  }
  QGuiApplication::setOverrideCursor(Qt::BlankCursor);
  cursorSet_ = true;
  stopPosted_ = false;
  ++generation_;
  qApp->installEventFilter(this);
  locked_ = false;
  if (lockKeyboard) {
    if (takeGrab()) {
      setLocked(true);
    } else {
      // Until a grab is granted, Esc is the way out and the hint says so.
      setLocked(false);
      grabRetries_ = grabAttempts;
      retry_.start();
    }
  }
}

bool ScreenCleaner::takeGrab() {
  if (windows_.empty() || !windows_.front()) return false;
  QWindow* window = windows_.front()->windowHandle();
  if (!lock_->grab(window)) return false;
  grabbed_ = window;
  return true;
}

void ScreenCleaner::setLocked(bool locked) {
  locked_ = locked;
  for (ScreenCleaningView* view : windows()) view->setLocked(locked);
}

void ScreenCleaner::stop() {
  retry_.stop();
  grabRetries_ = 0;
  if (qApp) qApp->removeEventFilter(this);
  if (grabbed_) lock_->release(grabbed_);
  grabbed_ = nullptr;
  for (const auto& view : windows_) {
    if (!view) continue;
    view->close();
  }
  windows_.clear();
  locked_ = false;
  if (cursorSet_) {
    QGuiApplication::restoreOverrideCursor();
    cursorSet_ = false;
  }
}

bool ScreenCleaner::isOurs(QObject* object) const {
  for (const auto& view : windows_) {
    if (view && (object == view || object == view->windowHandle())) return true;
  }
  return false;
}

bool ScreenCleaner::eventFilter(QObject* watched, QEvent* event) {
  if (!on()) return false;
  switch (event->type()) {
    case QEvent::ShortcutOverride:
      // Taken here, so that no shortcut of the application fires; the key
      // press that follows is swallowed below.
      event->accept();
      return true;
    case QEvent::KeyPress: {
      const auto* key = static_cast<QKeyEvent*>(event);
      if (locked_) {
        if (isExitChord(key) && !stopPosted_) {
          stopPosted_ = true;
          QTimer::singleShot(0, this, [this, started = generation_] {
            if (started == generation_) stop();
          });
        }
      } else if (isEscape(key)) {
        stop();
      }
      return true;
    }
    case QEvent::KeyRelease: return locked_;
    case QEvent::WindowDeactivate:
      // The window system took the grab away: take it again.
      if (locked_ && isOurs(watched)) takeGrab();
      return false;
    default: return false;
  }
}

}  // namespace sorvel::tools

#include "moc_screen_cleaner.cpp"
