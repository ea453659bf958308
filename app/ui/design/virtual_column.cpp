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
      bind_(std::move(bind)) {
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

void VirtualColumn::setCount(int count) {
  count_ = std::max(0, count);
  entered_.assign(std::size_t(count_), false);
  tops_.assign(1, 0);
  for (int i = 0; i < count_; ++i) tops_.push_back(tops_.back() + (heightOf_ ? heightOf_(i) : rowHeight_) + spacing_);
  updateRange();
  layoutRows(true);
}

void VirtualColumn::rebind() { layoutRows(true); }

std::vector<std::pair<int, QWidget*>> VirtualColumn::rowsInView() const { return {inView_.begin(), inView_.end()}; }

void VirtualColumn::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  updateRange();
  layoutRows(false);
}

void VirtualColumn::scrollContentsBy(int, int) { layoutRows(false); }

bool VirtualColumn::focusNextPrevChild(bool next) {
  return keepFocusInList(this) || QAbstractScrollArea::focusNextPrevChild(next);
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
    if (entranceLast_ >= 0 && !entered_[std::size_t(index)]) {
      entered_[std::size_t(index)] = true;
      staggerAgain(row, std::min(index, entranceLast_));
    }
    row->setGeometry(0, tops_[std::size_t(index)] - offset, viewport()->width(), rowHeight(index));
    row->show();
  }
}

}  // namespace sorvel::design

#include "moc_virtual_column.cpp"
