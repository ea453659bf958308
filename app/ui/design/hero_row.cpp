#include "ui/design/hero_row.h"

#include <QStyle>
#include <algorithm>
#include <cmath>

#include "ui/design/bleed.h"
#include "ui/design/hero_art.h"

namespace sorvel::design {

HeroRow::HeroRow(QWidget* parent, HeroArt* art, QWidget* column, int columnMax, Qt::Alignment columnAlignment,
                 Claim claim)
    : QLayout(parent),
      art_(art),
      column_(column),
      fullSize_(art->artSize()),
      items_{new QWidgetItem(art), new QWidgetItem(column)},
      columnMax_(columnMax),
      columnAlignment_(columnAlignment),
      claim_(claim) {
  setContentsMargins(0, 0, 0, 0);
  addChildWidget(art);
  addChildWidget(column);
}

HeroRow::~HeroRow() {
  for (QWidgetItem* item : items_) delete item;
}

int HeroRow::slotWidth(int width, int columnClaim) {
  return std::clamp(width - gap - columnClaim, leastSlot, slot);
}

int HeroRow::columnLeast() const {
  const QMargins bleed = bleedOf(column_);
  return std::max(0, QWidgetItem(column_).minimumSize().width() - bleed.left() - bleed.right());
}

int HeroRow::columnClaim() const {
  const int least = columnLeast();
  if (claim_ == Claim::least) return least;
  const QMargins bleed = bleedOf(column_);
  const int whole = QWidgetItem(column_).sizeHint().width() - bleed.left() - bleed.right();
  return std::max(least, std::min(whole, columnMax_));
}

QSize HeroRow::sizeHint() const {
  if (items_.size() < 2) return {};
  const QSize column = QWidgetItem(column_).sizeHint().shrunkBy(bleedOf(column_));
  const int height = std::max(art_->sizeHint().height(), column.height());
  return {slot + gap + std::min(column.width(), columnMax_), height};
}

QSize HeroRow::minimumSize() const {
  if (items_.size() < 2) return {};
  const QMargins bleed = bleedOf(column_);
  const int height = std::max(static_cast<int>(std::ceil(fullSize_ * leastSlot / slot)),
                              QWidgetItem(column_).minimumSize().height() - bleed.top() - bleed.bottom());
  return {leastSlot + gap + columnLeast(), height};
}

void HeroRow::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  if (items_.size() < 2) return;
  const int slotSide = slotWidth(rect.width(), columnClaim());
  const double size = std::round(fullSize_ * slotSide / slot);
  if (art_->artSize() != size) art_->setSize(size);
  const QSize artSide = art_->sizeHint();
  art_->setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, artSide,
                                        QRect(rect.x(), rect.y(), slotSide, rect.height())));

  const QWidgetItem columnItem(column_);
  const QMargins bleed = bleedOf(column_);
  const int left = rect.x() + slotSide + gap;
  const int width = std::max(0, std::min(columnMax_, rect.right() + 1 - left));
  QRect box(left, rect.y(), width, rect.height());
  if (columnAlignment_ & Qt::AlignVertical_Mask) {
    const int across = width + bleed.left() + bleed.right();
    const int natural = (columnItem.hasHeightForWidth() ? columnItem.heightForWidth(across)
                                                         : columnItem.sizeHint().height()) -
                        bleed.top() - bleed.bottom();
    box = QStyle::alignedRect(Qt::LeftToRight, columnAlignment_ & Qt::AlignVertical_Mask,
                              QSize(width, std::min(natural, rect.height())), box);
  }
  column_->setGeometry(box.marginsAdded(bleed));
}

void HeroRow::addItem(QLayoutItem* item) {
  // The row holds its art and its column only.
  delete item;
}

int HeroRow::count() const { return static_cast<int>(items_.size()); }

QLayoutItem* HeroRow::itemAt(int index) const {
  return index >= 0 && index < count() ? items_[static_cast<size_t>(index)] : nullptr;
}

// A widget of the row deleted before it: the row lays out nothing more.
QLayoutItem* HeroRow::takeAt(int index) {
  if (index < 0 || index >= count()) return nullptr;
  QLayoutItem* item = items_[static_cast<size_t>(index)];
  items_.erase(items_.begin() + index);
  return item;
}

}  // namespace sorvel::design

#include "moc_hero_row.cpp"
