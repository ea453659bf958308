#pragma once
// The frameless look of the application's windows: our own close, minimise
// and zoom buttons at fixed places in the top-left corner (placed again after
// every resize), moving the window by its background, resizing it at its
// edges, and a window that opens with no control focused (also when it is
// shown again after being closed).
//
// A press where no control takes it starts nothing until the pointer has
// been dragged past the platform's drag distance with the button held: a
// click moves nothing (a move handed to the window system at the press can
// outlive a quick click, the window then following the pointer). Past the
// distance, a drag on the background moves the window itself, by exactly
// the pointer's travel from the press, so the point grabbed stays under the
// pointer (the window system, handed the move there, would start it from
// where the pointer has got to); a drag at an edge moves that edge the same
// way, as far as the window's least and largest sizes let it. A drag of a
// maximised window hands its move to the window system. Where the
// application cannot place its windows (Wayland), the move or resize is
// handed to the window system at the press, which drives it from there to
// the release.
//
// An edge is the window's along its whole length, whatever lies there: a
// press within `resizeMargin` of an edge is taken from the window's own
// events before any widget sees it (a disabled button takes every press
// over it, and the action orb's square reaches past the bottom edge), and
// its drag and release with it. Elsewhere the background is what no
// control takes: a press that every widget under it lets pass.
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>
#include <optional>

#include "ui/design/controls.h"

class QWindow;

namespace sorvel::shell {

// One round window button.
class ChromeButton : public design::KitButton {
  Q_OBJECT
 public:
  enum class Kind { close, minimise, zoom };
  ChromeButton(Kind kind, QWidget* parent);
  Kind kind() const { return kind_; }
  QSize sizeHint() const override { return {diameter, diameter}; }
  QString accessibleText() const override;

  static constexpr int diameter = 12;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Kind kind_;
};

// Places the three buttons on `window`, centres at (cx + spacing × i, cy),
// and keeps them there; handles moving and resizing of the frameless window.
class WindowChrome : public QObject {
  Q_OBJECT
 public:
  WindowChrome(QWidget* window, QPoint firstButtonCenter, int buttonSpacing);
  ChromeButton* button(ChromeButton::Kind kind) const;
  // Lays the buttons out again (after a resize).
  void configure();

  // How close to an edge a press resizes instead of moving, whatever lies
  // under it.
  static constexpr int resizeMargin = 6;
  // The edges a press at `pos` resizes; none inside the window.
  static Qt::Edges edgesAt(QSize size, QPoint pos);

  // Hands a drag to the window system: a move with no edges, else a resize
  // at those edges. The window's own by default; a test watches it.
  using StartDrag = std::function<void(Qt::Edges edges)>;
  void setStartDrag(StartDrag start) { startDrag_ = std::move(start); }
  // Whether the window moves itself under a drag (false: the window system
  // moves it from the press). A test sets it.
  void setMovesItself(bool moves) { movesItself_ = moves; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Holds a left press at `global` on the `edges` given (none: the
  // background), or hands it to the window system at once where the
  // window cannot move itself.
  void press(Qt::Edges edges, QPoint global, bool atWindow);
  // The pointer at `global` with `buttons` held during a press.
  void drag(QPoint global, Qt::MouseButtons buttons);
  void showEdgeCursor(QPoint pos);
  // Watches the window's platform window, once it has one.
  void watchHandle();
  bool windowEvent(QEvent* event);
  bool widgetEvent(QEvent* event);
  void startSystemDrag(Qt::Edges edges);
  // The window moved or resized by the pointer's travel since the press.
  void follow(QPoint travel);

  QWidget* window_;
  QPointer<QWindow> handle_;
  QPoint first_;
  int spacing_;
  ChromeButton* buttons_[3];
  StartDrag startDrag_;
  bool movesItself_;
  // A press the chrome holds, from the press to the release: waiting for
  // the drag distance, then following the pointer.
  struct Press {
    QPoint at;  // global
    Qt::Edges edges;
    QPoint windowAt;
    QRect geometry;
    // Taken from the window's own events at an edge (its drag and release
    // come from there too), or left to the window by the widgets under it.
    bool atWindow;
    bool following = false;
  };
  std::optional<Press> press_;
};

// Leaves no control of the window focused when it is first shown and
// whenever it is shown again after having been closed: the focus rests on
// the window itself (a reader names the window), so that the platform,
// making the window active, gives it back there rather than to the first
// control, and the first Tab goes to the first control. A window that is
// only switched away from and back keeps its focus.
class NoInitialFocus : public QObject {
  Q_OBJECT
 public:
  explicit NoInitialFocus(QWidget* window);
  // Whether no control of `window` holds its focus (nothing does, or the
  // window itself).
  static bool noControlFocused(const QWidget* window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* window_;
};

// Where a window that belongs to `owner` opens (the settings window, the
// main window's): centred over `owner` while that shows, else over the
// middle of the screen `owner` is on, then moved as little as it takes to
// lie whole inside that screen's room for windows (its panels left clear);
// one larger than the room keeps its top-left corner in it. Done at the
// window's size now, so after it is sized and before it shows.
void placeOver(QWidget* window, const QWidget* owner);

}  // namespace sorvel::shell
