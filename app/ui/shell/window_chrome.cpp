/*
 * Turns a widget into a frameless window with its own round close, minimise and zoom buttons, and
 * moves and resizes it by filtering events on both the widget and its platform window. Presses
 * near an edge are caught on the platform window before any widget sees them. Presses on the
 * background reach the widget filter only when no child took them. Both paths go through `press`,
 * `drag` and `follow`: a press records where it started, moving past the drag distance starts
 * following, and `follow` applies the pointer's travel to the saved position or geometry. Where
 * the application cannot place its windows, the press is handed straight to the window system.
 * Also here: `NoInitialFocus`, which puts the focus on the window itself each time it is shown,
 * and `placeOver`.
 */
#include "ui/shell/window_chrome.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QShowEvent>
#include <QStyleHints>
#include <QTimer>
#include <QWindow>
#include <algorithm>

#include "ui/design/tokens.h"
#include "ui/design/window_size.h"

namespace sorvel::shell {
namespace {

// The window buttons' own colours, the ones desktops use for them.
QColor buttonColor(ChromeButton::Kind kind) {
  switch (kind) {
    case ChromeButton::Kind::close: return {0xFF, 0x5F, 0x57};
    case ChromeButton::Kind::minimise: return {0xFE, 0xBC, 0x2E};
    case ChromeButton::Kind::zoom: return {0x28, 0xC8, 0x40};
  }
  // Each kind has its own fill; the return after the switch only covers a value outside the enum.
  return {};
}

}  // namespace

ChromeButton::ChromeButton(Kind kind, QWidget* parent) : KitButton(parent), kind_(kind) {
  // `NoFocus` means a click on a button never takes the focus. The arrow cursor keeps a button
  // from inheriting a resize cursor set on the window.
  setFocusPolicy(Qt::NoFocus);
  setFixedSize(diameter, diameter);
  setCursor(Qt::ArrowCursor);
}

QString ChromeButton::accessibleText() const {
  switch (kind_) {
    case Kind::close: return QStringLiteral("Cerrar");
    case Kind::minimise: return QStringLiteral("Minimizar");
    case Kind::zoom: return QStringLiteral("Ampliar");
  }
  return {};
}

void ChromeButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor fill = buttonColor(kind_);
  // `darker(120)` divides the colour's brightness by 1.2 while the button is held down.
  if (isDown()) fill = fill.darker(120);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawEllipse(QRectF(0.5, 0.5, diameter - 1, diameter - 1));
  if (hovering()) {
    // The glyph that says what the button does, shown under the pointer.
    p.setPen(QPen(QColor(0, 0, 0, 150), 1.2, Qt::SolidLine, Qt::RoundCap));
    // With a diameter of 12, the centre is (6, 6), so the close cross runs from (3.4, 3.4) to
    // (8.6, 8.6).
    const QPointF c(diameter / 2.0, diameter / 2.0);
    const double r = 2.6;
    switch (kind_) {
      case Kind::close:
        p.drawLine(c + QPointF(-r, -r), c + QPointF(r, r));
        p.drawLine(c + QPointF(-r, r), c + QPointF(r, -r));
        break;
      case Kind::minimise: p.drawLine(c + QPointF(-r - 0.5, 0), c + QPointF(r + 0.5, 0)); break;
      case Kind::zoom:
        p.drawLine(c + QPointF(-r - 0.5, 0), c + QPointF(r + 0.5, 0));
        p.drawLine(c + QPointF(0, -r - 0.5), c + QPointF(0, r + 0.5));
        break;
    }
  }
}

WindowChrome::WindowChrome(QWidget* window, QPoint firstButtonCenter, int buttonSpacing)
    : QObject(window),
      window_(window),
      first_(firstButtonCenter),
      spacing_(buttonSpacing),
      movesItself_(!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
  window->setWindowFlag(Qt::FramelessWindowHint, true);
  window->setAutoFillBackground(true);
  QPalette pal = window->palette();
  pal.setColor(QPalette::Window, design::Ink::canvasTop);
  window->setPalette(pal);
  window->setMouseTracking(true);
  using K = ChromeButton::Kind;
  const K kinds[3] = {K::close, K::minimise, K::zoom};
  for (int i = 0; i < 3; ++i) buttons_[i] = new ChromeButton(kinds[i], window);
  connect(buttons_[0], &QAbstractButton::clicked, window, &QWidget::close);
  connect(buttons_[1], &QAbstractButton::clicked, window, &QWidget::showMinimized);
  // Zoom switches between maximised and normal size.
  connect(buttons_[2], &QAbstractButton::clicked, window, [window] {
    if (window->isMaximized())
      window->showNormal();
    else
      window->showMaximized();
  });
  window->installEventFilter(this);
  // The platform window may not exist yet; `watchHandle` tries again on `Show` and `WinIdChange`.
  watchHandle();
  startDrag_ = [this](Qt::Edges edges) { startSystemDrag(edges); };
  configure();
}

void WindowChrome::startSystemDrag(Qt::Edges edges) {
  QWindow* handle = window_->windowHandle();
  // Without a platform window, nothing starts.
  if (!handle) return;
  if (edges)
    handle->startSystemResize(edges);
  else
    handle->startSystemMove();
}

void WindowChrome::follow(QPoint travel) {
  if (!press_->edges) {
    window_->move(press_->windowAt + travel);
    return;
  }
  // The edges held move with the pointer, as far as the window's least and
  // largest sizes let them; the others stay.
  QRect r = press_->geometry;
  const QSize least = window_->minimumSize(), most = window_->maximumSize();
  // `QRect::right()` is `x + width − 1`, so the `+ 1` gives the true far edge. For example, with
  // left 100, width 500, minimum width 300 and maximum width 1000, the right edge is 600 and the
  // left edge is clamped to [−400, 300]; a travel of −50 gives left 50 and width 550.
  const int right = r.right() + 1, bottom = r.bottom() + 1;
  const Qt::Edges edges = press_->edges;
  if (edges & Qt::LeftEdge)
    r.setLeft(std::clamp(r.left() + travel.x(), right - most.width(), right - least.width()));
  if (edges & Qt::RightEdge) r.setWidth(std::clamp(r.width() + travel.x(), least.width(), most.width()));
  if (edges & Qt::TopEdge)
    r.setTop(std::clamp(r.top() + travel.y(), bottom - most.height(), bottom - least.height()));
  if (edges & Qt::BottomEdge) r.setHeight(std::clamp(r.height() + travel.y(), least.height(), most.height()));
  window_->setGeometry(r);
}

// The array index is the enum's value, which matches the order the buttons are built in: close,
// minimise, zoom.
ChromeButton* WindowChrome::button(ChromeButton::Kind kind) const { return buttons_[static_cast<int>(kind)]; }

void WindowChrome::configure() {
  for (int i = 0; i < 3; ++i) {
    ChromeButton* b = buttons_[i];
    // With the first centre at (20, 14) and a spacing of 20, the centres are at x = 20, 40 and 60;
    // each 12-pixel button is moved back by 6 to find its top-left corner. `raise` keeps the
    // buttons above children added later.
    const QPoint centre(first_.x() + spacing_ * i, first_.y());
    b->move(centre - QPoint(b->width() / 2, b->height() / 2));
    b->raise();
  }
}

Qt::Edges WindowChrome::edgesAt(QSize size, QPoint pos) {
  Qt::Edges edges;
  // For an 800 × 600 window, (3, 300) gives the left edge. (797, 597) gives right and bottom,
  // since 797 ≥ 794 and 597 ≥ 594. A corner combines two edges.
  if (pos.x() < resizeMargin) edges |= Qt::LeftEdge;
  if (pos.x() >= size.width() - resizeMargin) edges |= Qt::RightEdge;
  if (pos.y() < resizeMargin) edges |= Qt::TopEdge;
  if (pos.y() >= size.height() - resizeMargin) edges |= Qt::BottomEdge;
  return edges;
}

void WindowChrome::watchHandle() {
  QWindow* handle = window_->windowHandle();
  // When the platform window has been recreated, the filter moves from the old one to the new one.
  if (!handle || handle == handle_) return;
  if (handle_) handle_->removeEventFilter(this);
  handle_ = handle;
  handle_->installEventFilter(this);
}

void WindowChrome::press(Qt::Edges edges, QPoint global, bool atWindow) {
  // The move or resize is handed over right at the press and nothing is held, so later moves are
  // ignored.
  if (!movesItself_) {
    press_.reset();
    if (startDrag_) startDrag_(edges);
    return;
  }
  press_ = Press{global, edges, window_->pos(), window_->geometry(), atWindow};
}

void WindowChrome::drag(QPoint global, Qt::MouseButtons buttons) {
  // Without the left button held, the release went to another window, so the held press is
  // dropped.
  if (!(buttons & Qt::LeftButton)) {
    press_.reset();  // the release went elsewhere
    return;
  }
  const QPoint travel = global - press_->at;
  if (!press_->following && travel.manhattanLength() >= QGuiApplication::styleHints()->startDragDistance()) {
    // A maximised window is never moved by the application itself: past the drag distance, its
    // move goes to the window system.
    if (window_->isMaximized()) {
      press_.reset();
      if (startDrag_) startDrag_(Qt::Edges());
      return;
    }
    press_->following = true;
  }
  if (press_->following) follow(travel);
}

void WindowChrome::showEdgeCursor(QPoint pos) {
  // A maximised window always shows the arrow cursor.
  const Qt::Edges edges = window_->isMaximized() ? Qt::Edges() : edgesAt(window_->size(), pos);
  Qt::CursorShape shape = Qt::ArrowCursor;
  if (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge))
    shape = Qt::SizeFDiagCursor;
  else if (edges == (Qt::RightEdge | Qt::TopEdge) || edges == (Qt::LeftEdge | Qt::BottomEdge))
    shape = Qt::SizeBDiagCursor;
  else if (edges & (Qt::LeftEdge | Qt::RightEdge))
    shape = Qt::SizeHorCursor;
  else if (edges & (Qt::TopEdge | Qt::BottomEdge))
    shape = Qt::SizeVerCursor;
  window_->setCursor(shape);
}

bool WindowChrome::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_) return widgetEvent(event);
  if (watched == handle_) return windowEvent(event);
  return false;
}

// The window's own events, before any widget: a press at an edge, its drag
// and its release are the chrome's; the pointer's way over the window shows
// the edges by the cursor.
bool WindowChrome::windowEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* e = static_cast<QMouseEvent*>(event);
      // Presses that are not near an edge go on to the widgets; a press at an edge is consumed
      // here, so no widget sees it.
      if (e->button() != Qt::LeftButton || window_->isMaximized()) return false;
      const Qt::Edges edges = edgesAt(window_->size(), e->position().toPoint());
      if (!edges) return false;
      press(edges, e->globalPosition().toPoint(), true);
      return true;
    }
    case QEvent::MouseMove: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (press_ && press_->atWindow) {
        drag(e->globalPosition().toPoint(), e->buttons());
        return true;
      }
      // The cursor is updated only while no press is held, so a resize cursor stays in place
      // during the drag.
      if (!press_) showEdgeCursor(e->position().toPoint());
      return false;
    }
    case QEvent::MouseButtonRelease: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (e->button() != Qt::LeftButton || !press_ || !press_->atWindow) return false;
      press_.reset();  // after a click nothing has moved
      return true;
    }
    default: return false;
  }
}

// What reaches the window itself: what no widget under the pointer took.
bool WindowChrome::widgetEvent(QEvent* event) {
  switch (event->type()) {
    // Each resize or show places the buttons again; the platform window may first exist at `Show`.
    case QEvent::Resize: configure(); break;
    case QEvent::Show:
      watchHandle();
      configure();
      break;
    case QEvent::WinIdChange: watchHandle(); break;
    case QEvent::MouseButtonPress: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (e->button() != Qt::LeftButton) break;
      // On a maximised window, every press counts as a background press.
      const Qt::Edges edges =
          window_->isMaximized() ? Qt::Edges() : edgesAt(window_->size(), e->position().toPoint());
      press(edges, e->globalPosition().toPoint(), false);
      return true;
    }
    case QEvent::MouseButtonRelease: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (e->button() != Qt::LeftButton || !press_) break;
      press_.reset();  // after a click nothing has moved
      return true;
    }
    case QEvent::MouseMove: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (!press_) break;
      drag(e->globalPosition().toPoint(), e->buttons());
      return true;
    }
    default: break;
  }
  return false;
}

NoInitialFocus::NoInitialFocus(QWidget* window) : QObject(window), window_(window) {
  window->installEventFilter(this);
}

bool NoInitialFocus::noControlFocused(const QWidget* window) {
  const QWidget* focused = window->focusWidget();
  return !focused || focused == window;
}

bool NoInitialFocus::eventFilter(QObject* watched, QEvent* event) {
  // Shown, whether for the first time or after a close: a window only
  // switched back to is not shown again. Qt makes a window that becomes
  // active give the focus to its focus widget, else to its first control.
  if (watched == window_ && event->type() == QEvent::Show && !static_cast<QShowEvent*>(event)->spontaneous())
    window_->setFocus(Qt::OtherFocusReason);
  return false;
}

void placeOver(QWidget* window, const QWidget* owner) {
  const QScreen* screen = owner->screen();
  const QRect room = screen ? screen->availableGeometry() : QRect();
  // `over` is the owner's frame while the owner is visible or the screen has no room; otherwise it
  // is the screen's available area.
  const QRect over = owner->isVisible() || !room.isValid() ? owner->frameGeometry() : room;
  // Its frame, as far as the window system has told it: none before the
  // window first shows.
  const QSize whole = window->frameGeometry().size();
  // The window is centred with integer halves. For example, for an owner frame at (100, 100) of
  // size 1000 × 800 and a window of 400 × 300, the top-left corner is (400, 350).
  const QPoint centred(over.x() + (over.width() - whole.width()) / 2, over.y() + (over.height() - whole.height()) / 2);
  window->move(design::wholeInside(QRect(centred, whole), room));
}

}  // namespace sorvel::shell

#include "moc_window_chrome.cpp"
