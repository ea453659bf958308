#pragma once
// Scrolled columns of cards over the page's artwork: no frame, nothing of
// their own painted, so the page shows through between the cards.
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace sorvel::design {

// Sets up `area`: no frame, no horizontal bar, a vertical bar as `vertical`
// says (wheel and touchpad scroll either way) in the kit's style, content
// as wide as the area, a viewport that paints nothing. The area is at
// least as wide as its content needs (its minimum width follows the
// content's minimum size hint, with the room of a bar that may show), so
// that a layout never gives it less and cuts its content at the side.
void makeClear(QScrollArea* area, Qt::ScrollBarPolicy vertical = Qt::ScrollBarAlwaysOff);

// The same for a strip that scrolls sideways when its content outgrows it:
// its minimum width is left alone. A mouse's wheel scrolls it, plain or
// with Shift, each notch by as much as it moves a column: down goes on
// towards the strip's end, up back towards its start; a touchpad's swipe
// to the right or left does the same. At either end a turn further on is
// left to the page, as if the strip were not there.
void makeClearStrip(QScrollArea* area);

// The kit's scroll bar: 10 px across, no track and no arrow buttons, a
// capsule thumb 6 px across in its palette's text colour at the stroke's
// opacity (white on the dark pages), at the tertiary text's opacity under
// the pointer or while dragged.
void styleScrollBar(QScrollBar* bar);

// Puts `content` in `area` with its background off: QScrollArea::setWidget
// turns the content's background on, which would paint a dark box behind
// the cards.
void setClearWidget(QScrollArea* area, QWidget* content);

// A clear scrolled column of cards under `parent`. The cards go into
// `cards`, spaced by `spacing` with 16 below the last, before its final
// stretch.
QScrollArea* cardColumn(QWidget* parent, int spacing, QVBoxLayout*& cards);

// A clear scrolled column of rows, spaced by `spacing`, that asks for the
// whole height of its rows: where its page has room for them all it stands
// as a plain column of them would, and it scrolls only where the page has
// less room (the column then keeps at least its first row's height). The
// keyboard's Tab stops on it only while it scrolls.
class FittingColumn : public QScrollArea {
  Q_OBJECT
 public:
  explicit FittingColumn(int spacing, QWidget* parent = nullptr);
  // The rows go here, in order.
  QVBoxLayout* rows() const { return rows_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QVBoxLayout* rows_;
};

}  // namespace sorvel::design
