#include "ui/design/virtual_column.h"

#include <QKeyEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>

#include "ui/design/keyed_rows.h"

namespace sorvel::design {

VirtualColumn::VirtualColumn(int rowHeight, int spacing, int bottomPadding, MakeRow make, BindRow bind, QWidget* parent)
    : QAbstractScrollArea(parent),
      rowHeight_(rowHeight),
      spacing_(spacing),
      bottomPadding_(bottomPadding),
      make_(std::move(make)),
      bind_(std::move(bind)),
      focus_(this, viewport(),
             {[this] { return count_; },
              [this](const QWidget* row) {
                for (const auto& [index, held] : held_)
                  if (held == row) return index;
                return -1;
              },
              [this](int index) { return bringRow(index); },
              [this] {
                std::vector<QWidget*> rows;
                for (const auto& [index, row] : held_)
                  if (!row->isHidden()) rows.push_back(row);
                return rows;
              },
              [this](ListEnd end) { return end == ListEnd::first ? firstEnd_ : lastEnd_; }}) {
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAutoFillBackground(false);
  setAutoFillBackground(false);
}

VirtualColumn::VirtualColumn(int spacing, int bottomPadding, QWidget* parent)
    : VirtualColumn(0, spacing, bottomPadding, {}, {}, parent) {}

int VirtualColumn::contentHeight() const {
  if (count_ == 0) return 0;
  return tops_.back() - spacing_ + (known() == count_ ? bottomPadding_ : 0);
}

void VirtualColumn::setEntrance(int lastIndex) {
  setEntrance([lastIndex](int index) { return std::min(index, lastIndex); });
}

void VirtualColumn::setEntrance(std::function<int(int index)> order) {
  delete entrance_;
  entrance_ = new ListEntrance(this);
  order_ = std::move(order);
}

void VirtualColumn::setCount(int count) {
  count_ = std::max(0, count);
  if (entrance_) entrance_->restart();
  startingAgain_ = true;
  tops_.assign(1, 0);
  for (int i = 0; i < count_; ++i) tops_.push_back(tops_.back() + (heightOf_ ? heightOf_(i) : rowHeight_) + spacing_);
  updateRange();
  layoutRows(true);
}

void VirtualColumn::rebind() { layoutRows(true); }

void VirtualColumn::setRows(std::vector<Row> rows) {
  // The old rows stand where they are while the new ones are made down to
  // where the column stands, which stays scrolled there; the focus one of
  // them holds moves once to its place among the new rows in view
  // (keyed_rows.h), else near the list; then the old rows go in one step,
  // none laid out while they go.
  std::vector<KeyedRow> old;
  for (const auto& [index, row] : held_) old.push_back({rows_[std::size_t(index)].key, row});
  held_.clear();
  unshown_.clear();
  rows_ = std::move(rows);
  count_ = static_cast<int>(rows_.size());
  tops_.assign(1, 0);
  layoutRows(false);
  std::vector<KeyedRow> made;
  for (const auto& [index, row] : rowsInView()) made.push_back({rows_[std::size_t(index)].key, row});
  const Laying was = laying_;
  laying_ = Laying::laying;
  replaceRows(old, made, nullptr);
  laying_ = was;
}

std::vector<std::pair<int, QWidget*>> VirtualColumn::rowsInView() const {
  std::vector<std::pair<int, QWidget*>> rows;
  for (const auto& [index, row] : held_)
    if (index >= firstInView_ && index <= lastInView_) rows.emplace_back(index, row);
  return rows;
}

std::vector<std::pair<int, QWidget*>> VirtualColumn::rowsHeld() const { return {held_.begin(), held_.end()}; }

QWidget* VirtualColumn::bringRow(int index) {
  if (index < 0 || index >= count_) return nullptr;
  const int height = viewport()->height();
  const bool measuring = index >= known();
  if (measuring) {
    if (viewport()->width() <= 0 || height <= 0) return nullptr;
    // Laid out only once scrolled there: a row at the list's end that takes
    // the focus out of view keeps it.
    measureDown(0, index);
    updateRange();
  }
  const int top = tops_[std::size_t(index)];
  const int bottom = top + rowHeight(index);
  QScrollBar* bar = verticalScrollBar();
  const int before = bar->value();
  if (top < bar->value())
    bar->setValue(top);
  else if (bottom > bar->value() + height)
    bar->setValue(std::min(top, bottom - height));
  if (measuring && bar->value() == before) layoutRows(false);
  if (index < firstInView_ || index > lastInView_) return nullptr;
  return held_.at(index);
}

QWidget* VirtualColumn::hold(int index, bool& fresh) {
  fresh = false;
  if (const auto found = held_.find(index); found != held_.end()) return found->second;
  fresh = true;
  QWidget* row = nullptr;
  if (ownRows()) {
    row = rows_[std::size_t(index)].make(viewport());
  } else if (!spare_.empty()) {
    row = spare_.back();
    spare_.pop_back();
  } else {
    row = make_(viewport());
  }
  held_[index] = row;
  unshown_.insert(index);
  return row;
}

int VirtualColumn::measure(QWidget* row) const {
  // A widget without a layout has no size hint, only its fixed or least height.
  row->ensurePolished();
  const int width = viewport()->width();
  const int height = row->hasHeightForWidth() ? row->heightForWidth(width) : row->sizeHint().height();
  return std::max({height, row->minimumHeight(), 1});
}

void VirtualColumn::measureDown(int bottom, int through) {
  while (known() < count_ && (tops_.back() - spacing_ < bottom || known() <= through)) {
    bool fresh = false;
    QWidget* row = hold(known(), fresh);
    tops_.push_back(tops_.back() + measure(row) + spacing_);
  }
}

void VirtualColumn::measureAgain() {
  measuredWidth_ = viewport()->width();
  const int measured = known();
  tops_.assign(1, 0);
  for (int i = 0; i < measured; ++i) tops_.push_back(tops_.back() + measure(held_.at(i)) + spacing_);
}

bool VirtualColumn::measureShownAgain() {
  std::vector<int> heights;
  for (int i = 0; i < known(); ++i) heights.push_back(rowHeight(i));
  bool changed = false;
  for (const auto& [index, row] : held_) {
    if (index >= known() || row->isHidden()) continue;
    const int height = measure(row);
    changed |= height != heights[std::size_t(index)];
    heights[std::size_t(index)] = height;
  }
  if (!changed) return false;
  tops_.assign(1, 0);
  for (const int height : heights) tops_.push_back(tops_.back() + height + spacing_);
  return true;
}

void VirtualColumn::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  layoutRows(false);
}

void VirtualColumn::scrollContentsBy(int, int) { layoutRows(false); }

bool VirtualColumn::viewportEvent(QEvent* event) {
  // A row made for itself that asks for another height (its text changed,
  // or it changed while hidden and shows again) is measured again.
  if (event->type() == QEvent::LayoutRequest && ownRows() && laying_ == Laying::idle && count_ > 0 &&
      viewport()->width() > 0 && measureShownAgain())
    layoutRows(false);
  return QAbstractScrollArea::viewportEvent(event);
}

void VirtualColumn::keyPressEvent(QKeyEvent* event) {
  if (const std::optional<ListEnd> end = listEndOf(event)) {
    if (focus_.moveToEnd(*end)) return;
    // No row offers a control: the list goes to that end. The end of rows
    // made for themselves is known once they all are.
    const bool home = *end == ListEnd::first;
    if (!home && count_ > 0) bringRow(count_ - 1);
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(home ? 0 : bar->maximum());
    return;
  }
  QAbstractScrollArea::keyPressEvent(event);
}

bool VirtualColumn::focusNextPrevChild(bool next) {
  return keepFocusInList(this) || focus_.moveOn(next) || QAbstractScrollArea::focusNextPrevChild(next);
}

void VirtualColumn::updateRange() {
  QScrollBar* bar = verticalScrollBar();
  const int height = viewport()->height();
  bar->setRange(0, std::max(0, contentHeight() - height));
  bar->setPageStep(height);
  // Rows made for themselves step as a scroll area's content does.
  bar->setSingleStep(ownRows() ? 20 : (rowHeight_ + spacing_) / 2);
}

std::vector<int> VirtualColumn::endRows(const std::function<QWidget*(int)>& holdRow, int first, int last) {
  std::vector<int> ends;
  firstEnd_ = lastEnd_ = -1;
  const int room = viewport()->height();
  for (const int step : {1, -1}) {
    int used = 0;
    for (int index = step > 0 ? 0 : count_ - 1; index >= 0 && index < count_ && used < room; index += step) {
      const bool held = held_.count(index) > 0;
      QWidget* row = holdRow(index);
      if (RowFocus::offersTab(row)) {
        ends.push_back(index);
        (step > 0 ? firstEnd_ : lastEnd_) = index;
        break;
      }
      used += (index < known() ? rowHeight(index) : measure(row)) + spacing_;
      // A row only looked at gives its widget to the next one looked at.
      if (!held && (index < first || index > last)) letGo(index);
    }
  }
  return ends;
}

int VirtualColumn::focusedRow() const {
  for (const auto& [index, row] : held_)
    if (holdsFocus(row)) return index;
  return -1;
}

void VirtualColumn::startAgain(const std::function<void()>& swap, int count, int focusTo, bool sameItem) {
  // The row holding the focus stands where it is, out of the rows, while
  // the list starts again; then the focus moves once, to the new row of
  // its item, else to the row now in its place (keyed_rows.h), else near
  // the list; then the row goes back to the widgets kept for rows.
  QWidget* stood = nullptr;
  if (const int focused = focusedRow(); focused >= 0) {
    stood = held_.at(focused);
    held_.erase(focused);
    unshown_.erase(focused);
  }
  // Back to the top while the rows still show the items they were made
  // for: the rows a scroll lays out are bound by the count the list had,
  // which a shorter list no longer reaches.
  verticalScrollBar()->setValue(0);
  swap();
  setCount(count);
  if (!stood) return;
  QWidget* place = nullptr;
  if (QWidget* row = focusTo >= 0 ? bringRow(focusTo) : nullptr)
    place = keptFocusPlace({{QStringLiteral("stood"), stood}},
                           {{sameItem ? QStringLiteral("stood") : QStringLiteral("other"), row}}, nullptr);
  if (place) place->setFocus(Qt::OtherFocusReason);
  handFocus(stood, this);
  stood->hide();
  spare_.push_back(stood);
  focus_.chain();
}

void VirtualColumn::letGo(int index) {
  const auto found = held_.find(index);
  if (found == held_.end()) return;
  handFocus(found->second, this);
  found->second->hide();
  if (ownRows()) return;
  unshown_.erase(index);
  spare_.push_back(found->second);
  held_.erase(found);
}

void VirtualColumn::layoutRows(bool rebindAll) {
  if (laying_ != Laying::idle) {
    if (rebindAll || laying_ == Laying::againRebinding)
      laying_ = Laying::againRebinding;
    else
      laying_ = Laying::again;
    return;
  }
  laying_ = Laying::laying;
  layOutOnce(rebindAll);
  while (laying_ != Laying::laying) {
    const bool rebind = laying_ == Laying::againRebinding;
    laying_ = Laying::laying;
    layOutOnce(rebind);
  }
  laying_ = Laying::idle;
  focus_.chain();
}

void VirtualColumn::layOutOnce(bool rebindAll) {
  const int width = viewport()->width();
  const int height = viewport()->height();
  const bool room = width > 0 && height > 0 && count_ > 0;
  if (ownRows() && room) {
    // Rows measured at another width (the first ones may be made while the
    // column is still narrow) are as tall as they are at this one.
    if (width != measuredWidth_) measureAgain();
    measureDown(verticalScrollBar()->value() + 2 * height);
  }
  updateRange();
  const int offset = verticalScrollBar()->value();
  // The row holding a y of the content: the last whose top is at or above it.
  auto rowAt = [this](int y) {
    const auto above = std::upper_bound(tops_.begin(), tops_.begin() + known(), y);
    return std::clamp(int(above - tops_.begin()) - 1, 0, known() - 1);
  };
  int first = 0;
  int last = -1;
  if (room && known() > 0) {
    first = rowAt(offset);
    last = std::max(first, rowAt(offset + height - 1));
  }
  firstInView_ = first;
  lastInView_ = last;

  std::set<int> bound;  // rows of one kind bound in this pass
  const auto holdRow = [&](int index) {
    bool fresh = false;
    QWidget* row = hold(index, fresh);
    if (!ownRows() && (fresh || rebindAll) && bound.insert(index).second) bind_(row, index);
    return row;
  };
  const auto inView = [&](int index) { return index >= first && index <= last; };
  // The row holding the focus stays made, and shows its item, while it is
  // scrolled out of view: it waits just above or under the view, as the
  // rows at the ends do, so that the focus stays with its item and a reader
  // is told of no move.
  const int focused = focusedRow();
  const auto letGoAllBut = [&](std::vector<int> kept) {
    if (focused >= 0 && focused < count_) kept.push_back(focused);
    std::vector<int> gone;
    for (const auto& [index, row] : held_)
      if (!inView(index) && std::find(kept.begin(), kept.end(), index) == kept.end()) gone.push_back(index);
    for (const int index : gone) letGo(index);
  };
  // Rows that left the view give their widgets first, to the rows that come
  // into it; the rows at the ends stay while they are looked at again.
  letGoAllBut(ends_);
  // Rows of one kind are bound to be looked at: only while what they show,
  // or the room, changed.
  if (!room) {
    ends_.clear();
    firstEnd_ = lastEnd_ = -1;
  } else if (ownRows() || rebindAll || endsRoom_ != height)
    ends_ = endRows(holdRow, first, last);
  endsRoom_ = height;
  letGoAllBut(ends_);
  std::vector<int> shown = ends_;
  if (room && focused >= 0 && focused < count_) shown.push_back(focused);
  for (int index = first; index <= last; ++index) shown.push_back(index);
  std::sort(shown.begin(), shown.end());
  shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
  for (const int index : shown) {
    QWidget* row = holdRow(index);
    const bool arrives = unshown_.erase(index) > 0;
    const int rowHeightNow = index < known() ? rowHeight(index) : measure(row);
    // A row at an end of the list, or holding the focus, out of view, waits
    // just above or under it.
    int top = height;
    if (inView(index))
      top = tops_[std::size_t(index)] - offset;
    else if (index < first)
      top = -rowHeightNow;
    row->setGeometry(0, top, width, rowHeightNow);
    row->show();
    if (!entrance_) continue;
    if (inView(index) && (arrives || startingAgain_))
      entrance_->enter(row, order_(index));
    else if (!inView(index) && (arrives || rebindAll))
      showAtOnce(row);
  }
  if (last >= first) startingAgain_ = false;
}

}  // namespace sorvel::design

#include "moc_virtual_column.cpp"
