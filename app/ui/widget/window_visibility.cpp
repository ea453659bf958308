/*
 * Reports a top-level widget's on-screen state to a callback by filtering events on both the
 * widget and its native window. The constructor hooks the widget and, if one exists, its native
 * window. Show and WinIdChange events check for a new native window and hook it. Expose events
 * report the current visibility; Hide and Close report false.
 */
#include "ui/widget/window_visibility.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace sorvel::widget {

WindowVisibility::WindowVisibility(QWidget* window, std::function<void(bool)> changed)
    : QObject(window), window_(window), changed_(std::move(changed)) {
  window_->installEventFilter(this);
  watchHandle();
}

void WindowVisibility::watchHandle() {
  // Exposure is told to the native window, not to the widget.
  QWindow* handle = window_->windowHandle();
  // A replaced native window keeps its filter, but eventFilter ignores it because only the stored
  // handle_ is matched.
  if (handle && handle != handle_) {
    handle_ = handle;
    handle->installEventFilter(this);
  }
}

WindowVisibility::~WindowVisibility() = default;

bool WindowVisibility::visible(const QWidget* window) {
  const QWindow* handle = window->windowHandle();
  return window->isVisible() && handle && handle->isExposed();
}

bool WindowVisibility::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && (event->type() == QEvent::Show || event->type() == QEvent::WinIdChange)) watchHandle();
  if (watched == handle_ && event->type() == QEvent::Expose && changed_) {
    // The platform sets the exposed flag before it sends the event.
    changed_(visible(window_));
  } else if (watched == window_ && changed_) {
    switch (event->type()) {
      case QEvent::Hide:
      case QEvent::Close:
        changed_(false);
        break;
      default:
        break;
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace sorvel::widget

#include "moc_window_visibility.cpp"
