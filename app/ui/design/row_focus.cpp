#include "ui/design/row_focus.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <iterator>

#include "ui/design/leaving_focus.h"

namespace sorvel::design {

namespace {

// The widget's rectangle in `viewport`'s coordinates.
QRect inViewport(const QWidget* widget, const QWidget* viewport) {
  return {widget->mapTo(viewport, QPoint(0, 0)), widget->size()};
}

// Where Tab stops in `row`: the row itself where it takes Tab, then the
// controls inside it.
std::vector<QWidget*> stopsIn(QWidget* row) {
  std::vector<QWidget*> stops;
  if (takesTab(row)) stops.push_back(row);
  const std::vector<QWidget*> inside = focusPlaces(row);
  stops.insert(stops.end(), inside.begin(), inside.end());
  return stops;
}

}  // namespace

std::optional<ListEnd> listEndOf(const QKeyEvent* event) {
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  if (modifiers != Qt::NoModifier && modifiers != Qt::ControlModifier) return std::nullopt;
  if (event->key() == Qt::Key_Home) return ListEnd::first;
  if (event->key() == Qt::Key_End) return ListEnd::last;
  return std::nullopt;
}

QWidget* entryStop(QWidget* row) {
  const std::vector<QWidget*> stops = stopsIn(row);
  if (stops.size() < 2) return stops.empty() ? nullptr : stops.front();
  // The order Tab goes in, which a page may have set apart from the order
  // the widgets were made in.
  QWidget* window = row->window();
  for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain())
    if (std::find(stops.begin(), stops.end(), w) != stops.end()) return w;
  return stops.front();
}

void scrollIntoViews(const QWidget* widget) {
  for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget())
    if (auto* list = qobject_cast<QAbstractScrollArea*>(up)) scrollIntoView(list, widget);
}

bool focusEndRow(const std::vector<QWidget*>& rows, ListEnd end, QAbstractScrollArea* list) {
  const auto goTo = [&](QWidget* row) {
    QWidget* stop = row->isVisible() ? entryStop(row) : nullptr;
    if (!stop) return false;
    stop->setFocus(Qt::OtherFocusReason);
    // The list at that end, what it shows past the row included, as far as
    // the row stays in view; the row wholly, then the control (in a row
    // taller than the view).
    if (list) {
      QScrollBar* bar = list->verticalScrollBar();
      bar->setValue(end == ListEnd::first ? bar->minimum() : bar->maximum());
    }
    scrollIntoViews(row);
    scrollIntoViews(stop);
    return true;
  };
  if (end == ListEnd::first) return std::any_of(rows.begin(), rows.end(), goTo);
  return std::any_of(rows.rbegin(), rows.rend(), goTo);
}

std::vector<QWidget*> layoutRows(const QWidget* list) {
  std::vector<QWidget*> rows;
  const QLayout* layout = list->layout();
  for (int i = 0; layout && i < layout->count(); ++i)
    if (QWidget* row = layout->itemAt(i)->widget()) rows.push_back(row);
  return rows;
}

namespace {

// Takes Home and End on their way up from the focused widget to the list's
// ancestors: a key no widget inside the list took comes to the list.
class ListEnds : public QObject {
 public:
  ListEnds(QWidget* list, std::function<std::vector<QWidget*>()> rows)
      : QObject(list), list_(list), rows_(std::move(rows)) {
    list->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != list_ || event->type() != QEvent::KeyPress) return false;
    const std::optional<ListEnd> end = listEndOf(static_cast<QKeyEvent*>(event));
    if (!end) return false;
    return focusEndRow(rows_ ? rows_() : layoutRows(list_), *end, wholeOf());
  }

 private:
  // The scroll area whose content the list is, or none.
  QAbstractScrollArea* wholeOf() const {
    QWidget* viewport = list_->parentWidget();
    auto* area = qobject_cast<QScrollArea*>(viewport ? viewport->parentWidget() : nullptr);
    return area && area->widget() == list_ ? area : nullptr;
  }

  QWidget* list_;
  std::function<std::vector<QWidget*>()> rows_;
};

}  // namespace

void takeListEnds(QWidget* list, std::function<std::vector<QWidget*>()> rows) { new ListEnds(list, std::move(rows)); }

RowFocus::RowFocus(QAbstractScrollArea* list, QWidget* rowsParent, Rows rows)
    : list_(list), rowsParent_(rowsParent), rows_(std::move(rows)) {
  // A place for the focus to wait (leaving_focus.h), not a stop of Tab's.
  list->setFocusPolicy(Qt::ClickFocus);
  connect(qApp, &QApplication::focusChanged, this, &RowFocus::focusChanged);
}

QWidget* RowFocus::rowOf(QWidget* widget) const {
  for (QWidget* w = widget; w && w != list_; w = w->parentWidget())
    if (w->parentWidget() == rowsParent_) return w;
  return nullptr;
}

bool RowFocus::moveOn(bool next) {
  QWidget* focused = QApplication::focusWidget();
  if (!focused || !(focused == list_ || list_->isAncestorOf(focused))) return false;
  QWidget* row = rowOf(focused);
  const int index = row ? rows_.indexOf(row) : -1;
  QWidget* place = nullptr;
  if (index < 0) {
    // From the list itself: into the rows in view, from the top going on
    // and from the bottom going back.
    const QRect view = list_->viewport()->rect();
    std::vector<QWidget*> inView;
    for (QWidget* shown : rows_.shown())
      if (inViewport(shown, list_->viewport()).intersects(view)) inView.push_back(shown);
    const bool anyPlace = std::any_of(inView.begin(), inView.end(), [](QWidget* r) { return !stopsIn(r).empty(); });
    if (!anyPlace) return false;
    place = placeFrom(rows_.indexOf(next ? inView.front() : inView.back()), next);
  } else {
    const std::vector<QWidget*> places = stopsIn(row);
    const auto at = std::find_if(places.begin(), places.end(),
                                 [&](QWidget* p) { return p == focused || p->isAncestorOf(focused); });
    if (at != places.end()) {
      if (next && at + 1 != places.end()) place = *(at + 1);
      if (!next && at != places.begin()) place = *(at - 1);
    }
    if (!place) place = placeFrom(index + (next ? 1 : -1), next);
    if (!place) {
      // Nothing further in the list: its end row is brought back with the
      // focus where it stood, and Qt moves the focus on out of the list.
      const QPointer<QWidget> stood = focused;
      QWidget* again = rows_.bring(index);
      if (!again) return false;
      moving_ = true;
      if (stood && stood->isVisible() && rowOf(stood) == again) {
        stood->setFocus(Qt::OtherFocusReason);
      } else if (const std::vector<QWidget*> back = stopsIn(again); !back.empty()) {
        (next ? back.back() : back.front())->setFocus(Qt::OtherFocusReason);
      }
      moving_ = false;
      return false;
    }
  }
  if (!place) return false;
  scrollIntoView(list_, place);
  moving_ = true;
  place->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  moving_ = false;
  return true;
}

bool RowFocus::moveToEnd(ListEnd end) {
  const bool first = end == ListEnd::first;
  const int count = rows_.count();
  int index = -1;
  QWidget* row = nullptr;
  // The end row the list keeps made, out of view where it stands elsewhere,
  // with less than a screenful of rows between it and the list's end: the
  // focus goes there before anything scrolls, so no row shows another
  // meanwhile, nor hands the focus to the list; then the list goes to its
  // end, that row still in view.
  if (const int kept = rows_.endRow(end); kept >= 0)
    for (QWidget* shown : rows_.shown())
      if (rows_.indexOf(shown) == kept && offersTab(shown)) {
        row = shown;
        index = kept;
      }
  const bool keptEnd = row != nullptr;
  // Else each row from that end is made (and scrolled to) in turn.
  for (int i = first ? 0 : count - 1; !row && i >= 0 && i < count; i += first ? 1 : -1) {
    QWidget* made = rows_.bring(i);
    if (!made) return false;
    if (offersTab(made)) {
      row = made;
      index = i;
    }
  }
  QWidget* stop = row ? entryStop(row) : nullptr;
  if (!stop) return false;
  moving_ = true;
  stop->setFocus(Qt::OtherFocusReason);
  if (keptEnd) {
    QScrollBar* bar = list_->verticalScrollBar();
    // The end of rows made for themselves is known once they all are.
    if (!first) rows_.bring(count - 1);
    bar->setValue(first ? bar->minimum() : bar->maximum());
  }
  rows_.bring(index);
  scrollIntoView(list_, stop);
  moving_ = false;
  return true;
}

QWidget* RowFocus::placeFrom(int index, bool next) {
  const int count = rows_.count();
  for (int i = index; i >= 0 && i < count; i += next ? 1 : -1) {
    QWidget* row = rows_.bring(i);
    if (!row) return nullptr;
    const std::vector<QWidget*> places = stopsIn(row);
    if (!places.empty()) return next ? places.front() : places.back();
  }
  return nullptr;
}

void scrollIntoView(QAbstractScrollArea* list, const QWidget* widget) {
  const QWidget* viewport = list->viewport();
  if (!viewport->isAncestorOf(widget)) return;
  const QRect r = inViewport(widget, viewport);
  const int height = viewport->height();
  int by = 0;
  if (r.top() < 0 || r.height() > height)
    by = r.top();
  else if (r.bottom() >= height)
    by = r.bottom() + 1 - height;
  if (by == 0) return;
  QScrollBar* bar = list->verticalScrollBar();
  bar->setValue(bar->value() + by);
}

void RowFocus::chain() { chainInOrder(rows_.shown(), list_); }

void chainInOrder(const std::vector<QWidget*>& rows, QWidget* before) {
  for (QWidget* row : rows) {
    std::vector<QWidget*> places;
    // Qt orders only widgets that take the focus in some way.
    if (row->focusPolicy() != Qt::NoFocus) places.push_back(row);
    for (QWidget* inside : row->findChildren<QWidget*>())
      if (inside->focusPolicy() != Qt::NoFocus) places.push_back(inside);
    for (QWidget* place : places) {
      if (before) QWidget::setTabOrder(before, place);
      before = place;
    }
  }
}

void chainInTurn(const std::vector<QWidget*>& parts) {
  if (parts.empty()) return;
  QWidget* window = parts.front()->window();
  std::vector<QWidget*> chain;
  for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) chain.push_back(w);
  // Qt orders only widgets that take the focus in some way.
  const auto takesPart = [](const QWidget* w) { return w->focusPolicy() != Qt::NoFocus; };
  std::vector<QWidget*> places;
  for (QWidget* part : parts)
    for (QWidget* w : chain)
      if (takesPart(w) && (w == part || part->isAncestorOf(w))) places.push_back(w);
  if (places.empty()) return;
  // They go where the first part stands (each widget stands in the chain
  // from when it is made, whether it takes the focus or not): after the
  // widget before it that takes the focus.
  const auto earliest = std::find(chain.begin(), chain.end(), parts.front());
  QWidget* before = nullptr;
  for (auto w = std::make_reverse_iterator(earliest); w != chain.rend() && !before; ++w)
    if (takesPart(*w) && std::find(places.begin(), places.end(), *w) == places.end()) before = *w;
  for (QWidget* place : places) {
    if (before) QWidget::setTabOrder(before, place);
    before = place;
  }
}

bool RowFocus::offersTab(const QWidget* row) {
  if (takesTab(row, row)) return true;
  const QList<QWidget*> inside = row->findChildren<QWidget*>();
  return std::any_of(inside.begin(), inside.end(), [row](const QWidget* w) { return takesTab(w, row); });
}

void RowFocus::focusChanged(QWidget* old, QWidget* now) {
  // Only focus that comes into the list from elsewhere: a row made again
  // under the focus keeps the list where it stands.
  if (moving_ || !now || (old && (old == list_ || list_->isAncestorOf(old)))) return;
  if (QGuiApplication::mouseButtons() != Qt::NoButton) return;
  QWidget* row = rowOf(now);
  const int index = row ? rows_.indexOf(row) : -1;
  if (index < 0) return;
  // By its index: a row at the list's end may wait out of view.
  rows_.bring(index);
  if (QApplication::focusWidget() == now) scrollIntoView(list_, now);
}

}  // namespace sorvel::design

#include "moc_row_focus.cpp"
