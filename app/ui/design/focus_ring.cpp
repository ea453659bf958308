#include "ui/design/focus_ring.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>

#include "ui/design/drawing.h"
#include "ui/design/leaving_focus.h"

namespace sorvel::design {

namespace {

// Kept on each window: the keyboard moves the focus there.
constexpr const char* keyboardKey = "sorvelKeyboardFocus";

constexpr double ringWidth = 2;

bool modifierAlone(int key) {
  switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Mode_switch: return true;
    default: return false;
  }
}

void setKeyboardFocusShown(QObject* receiver, bool shown) {
  if (!receiver->isWidgetType()) return;  // the window's handle passes it on to a widget
  QWidget* window = static_cast<QWidget*>(receiver)->window();
  if (window->property(keyboardKey).toBool() == shown) return;
  window->setProperty(keyboardKey, shown);
  // The focus staying where it is, Qt repaints nothing by itself.
  QWidget* focused = window->focusWidget();
  if (!focused) return;
  focused->update();
  QEvent change(focusRingChange());
  QCoreApplication::sendEvent(focused, &change);
}

// Looks at the keys, presses and focus changes of every window as they
// come; it answers none of them.
class FocusRingWatch : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* receiver, QEvent* event) override {
    switch (event->type()) {
      // A key a shortcut takes (Ctrl+<digit>) comes as its override alone.
      case QEvent::KeyPress:
      case QEvent::ShortcutOverride:
        if (!modifierAlone(static_cast<QKeyEvent*>(event)->key())) setKeyboardFocusShown(receiver, true);
        break;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::TouchBegin:
      case QEvent::TabletPress: setKeyboardFocusShown(receiver, false); break;
      case QEvent::FocusIn:
        switch (static_cast<QFocusEvent*>(event)->reason()) {
          case Qt::TabFocusReason:
          case Qt::BacktabFocusReason:
          case Qt::ShortcutFocusReason: setKeyboardFocusShown(receiver, true); break;
          case Qt::MouseFocusReason: setKeyboardFocusShown(receiver, false); break;
          default: break;
        }
        break;
      default: break;
    }
    return false;
  }
};

// The ring over a control's parts (`ringOverParts`). The control repaints
// what lies over it as its focus comes and goes.
class RingLayer : public QWidget {
 public:
  RingLayer(QWidget* control, double radius) : QWidget(control), control_(control), radius_(radius) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setGeometry(control->rect());
    control->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == control_) {
      if (event->type() == QEvent::Resize) setGeometry(control_->rect());
      if (event->type() == QEvent::ChildAdded) raise();
    }
    return false;
  }
  void paintEvent(QPaintEvent*) override {
    if (!showsFocusRing(control_)) return;
    QPainter painter(this);
    paintFocusRing(painter, {QRectF(rect()), radius_});
  }

 private:
  QWidget* control_;
  double radius_;
};

}  // namespace

void ringOverParts(QWidget* control, double radius) {
  watchFocusRings();
  (new RingLayer(control, radius))->raise();
}

void watchFocusRings() {
  static const bool watching = [] {
    qApp->installEventFilter(new FocusRingWatch(qApp));
    return true;
  }();
  (void)watching;
}

bool keyboardFocusShown(const QWidget* widget) { return widget->window()->property(keyboardKey).toBool(); }

bool showsFocusRing(const QWidget* control) {
  return control->hasFocus() && takesTab(control) && keyboardFocusShown(control);
}

FocusRing textRing(const QRectF& rect) { return {rect, 4}; }

void paintFocusRing(QPainter& painter, const FocusRing& ring) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  strokeInside(painter, ring.edge, ring.radius, ring.ink, ringWidth);
  painter.restore();
}

void paintFocusRing(QPainter& painter, const QWidget* control, const FocusRing& ring) {
  if (showsFocusRing(control)) paintFocusRing(painter, ring);
}

QEvent::Type focusRingChange() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

}  // namespace sorvel::design
