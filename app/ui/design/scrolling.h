#pragma once
// Scrolled columns of cards over the page's artwork: no frame, nothing of
// their own painted, so the page shows through between the cards.
//
// The keyboard in every clear area (`makeClear`, `makeClearStrip`): Tab
// stops on the controls inside it, and one that takes the focus from
// outside the area otherwise than by a click (Tab into it, Shift+Tab
// wrapping round to it, the focus handed to it) is scrolled into view as Qt
// scrolls the area for Tab among its own controls. The area itself is a
// stop of Tab only while some of its content is out of view and nothing in
// it takes Tab, so that its keys are the only way there; it then says what
// it holds by its accessible name, which its page gives it. In a column
// (`makeClear`) the widgets its content's layout holds are its rows: Home
// and End (with or without Ctrl) take the focus to the first and the last
// row that offers a control, scrolled into view (row_focus.h), or scroll
// the column to that end where none does; a strip leaves those keys alone.
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "kit/core/fits_content.h"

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

// A clear scroll area that asks for its content's whole height at its width
// (rounded up to a whole pixel, at most its `most`: `kit::FitsContent`):
// where its page has room for it all it stands as its content alone would,
// and it scrolls only where the page gives it less (it then keeps at least
// its content's first row) or its content is taller than its most. It
// measures its content again whenever the content's layout changes or the
// area's width does, and says so when the height it asks for changed. Tab
// stops on it as on any clear area.
//
// It holds a column of rows, `spacing` apart (`rows()`), or a content of
// the caller's (a page of a window that takes its height from the page's).
class FittingColumn : public QScrollArea {
  Q_OBJECT
 public:
  explicit FittingColumn(int spacing, QWidget* parent = nullptr);
  // `vertical`: its scroll bar (the wheel and touchpad scroll either way).
  FittingColumn(QWidget* content, Qt::ScrollBarPolicy vertical, QWidget* parent = nullptr);
  // The rows go here, in order (a column made with a content of the
  // caller's has none).
  QVBoxLayout* rows() const { return rows_; }
  // Asks for no more than `most` px; taller content scrolls.
  void setMost(int most);
  // The content's height as it was last measured, and the height asked for.
  const kit::FitsContent& fit() const { return fit_; }
  // Measures the content again now.
  void remeasure();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  // The height it asks for changed.
  void heightChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void follow(QWidget* content);

  QVBoxLayout* rows_ = nullptr;
  kit::FitsContent fit_;
};

}  // namespace sorvel::design
