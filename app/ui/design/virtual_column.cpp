#include "ui/design/virtual_column.h"

#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>

#include "ui/design/choreography.h"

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
                for (const auto& [index, shown] : inView_)
                  if (shown == row) return index;
                return -1;
              },
              [this](int index) { return bringRow(index); },
              [this] {
                std::vector<QWidget*> rows;
                for (const auto& [index, row] : inView_) rows.push_back(row);
                return rows;
              }}) {
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAutoFillBackground(false);
  setAutoFillBackground(false);
}

int VirtualColumn::contentHeight() const {
  if (count_ == 0) return 0;
  return tops_.back() - spacing_ + bottomPadding_;
}

void VirtualColumn::setEntrance(int lastIndex) {
  delete entrance_;
  entrance_ = new ListEntrance(this, lastIndex);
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

std::vector<std::pair<int, QWidget*>> VirtualColumn::rowsInView() const { return {inView_.begin(), inView_.end()}; }

QWidget* VirtualColumn::bringRow(int index) {
  if (index < 0 || index >= count_) return nullptr;
  const int top = tops_[std::size_t(index)];
  const int bottom = top + rowHeight(index);
  const int height = viewport()->height();
  QScrollBar* bar = verticalScrollBar();
  if (top < bar->value())
    bar->setValue(top);
  else if (bottom > bar->value() + height)
    bar->setValue(std::min(top, bottom - height));
  const auto found = inView_.find(index);
  return found == inView_.end() ? nullptr : found->second;
}

void VirtualColumn::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  updateRange();
  layoutRows(false);
}

void VirtualColumn::scrollContentsBy(int, int) { layoutRows(false); }

bool VirtualColumn::focusNextPrevChild(bool next) {
  return keepFocusInList(this) || focus_.moveOn(next) || QAbstractScrollArea::focusNextPrevChild(next);
}

void VirtualColumn::updateRange() {
  QScrollBar* bar = verticalScrollBar();
  const int height = viewport()->height();
  bar->setRange(0, std::max(0, contentHeight() - height));
  bar->setPageStep(height);
  bar->setSingleStep((rowHeight_ + spacing_) / 2);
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
  const int offset = verticalScrollBar()->value();
  const int height = viewport()->height();
  // The row holding a y of the content: the last whose top is at or above it.
  auto rowAt = [this](int y) {
    const auto above = std::upper_bound(tops_.begin(), tops_.begin() + count_, y);
    return std::clamp(int(above - tops_.begin()) - 1, 0, count_ - 1);
  };
  int first = 0;
  int last = -1;
  if (count_ > 0 && height > 0) {
    first = rowAt(offset);
    last = std::max(first, rowAt(offset + height - 1));
  }
  // Rows that left the view are kept for later.
  for (auto it = inView_.begin(); it != inView_.end();) {
    if (it->first < first || it->first > last) {
      handFocus(it->second, this);
      it->second->hide();
      spare_.push_back(it->second);
      it = inView_.erase(it);
    } else {
      ++it;
    }
  }
  for (int index = first; index <= last; ++index) {
    auto found = inView_.find(index);
    QWidget* row = nullptr;
    bool fresh = false;
    if (found != inView_.end()) {
      row = found->second;
    } else {
      if (!spare_.empty()) {
        row = spare_.back();
        spare_.pop_back();
      } else {
        row = make_(viewport());
      }
      inView_[index] = row;
      fresh = true;
    }
    if (fresh || rebindAll) bind_(row, index);
    row->setGeometry(0, tops_[std::size_t(index)] - offset, viewport()->width(), rowHeight(index));
    row->show();
    // A row of a list that starts, or a kept one now showing another row.
    if (entrance_ && (fresh || startingAgain_)) entrance_->enter(row, index);
  }
  if (last >= first) startingAgain_ = false;
}

}  // namespace sorvel::design

#include "moc_virtual_column.cpp"
