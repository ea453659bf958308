#pragma once
// Follows whether a window is on screen: shown and exposed (not minimised,
// not on another workspace, not fully covered where the platform says so).
// An event filter on the host window reports on every expose, hide and
// close, and says nothing when it is installed.
#include <QObject>
#include <QPointer>
#include <QWindow>
#include <functional>

class QWidget;

namespace sorvel::widget {

class WindowVisibility : public QObject {
  Q_OBJECT
 public:
  // Watches `window` (a top-level widget) for as long as both live.
  WindowVisibility(QWidget* window, std::function<void(bool visible)> changed);
  ~WindowVisibility() override;
  QWidget* window() const { return window_; }

  // Shown, with a native window that the platform says is exposed.
  static bool visible(const QWidget* window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void watchHandle();

  QWidget* window_;
  QPointer<QWindow> handle_;
  std::function<void(bool)> changed_;
};

}  // namespace sorvel::widget
