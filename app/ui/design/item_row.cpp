/*
 * Keeps a layout's items in the order they were added and owns them until they are taken out.
 */
#include "ui/design/item_row.h"

namespace sorvel::design {

ItemRow::ItemRow(int spacing, QWidget* parent) : QLayout(parent) {
  setContentsMargins(0, 0, 0, 0);
  setSpacing(spacing);
}

ItemRow::~ItemRow() {
  // Items still held are deleted here; an item returned by takeAt belongs to its caller.
  for (QLayoutItem* item : items_) delete item;
}

void ItemRow::addItem(QLayoutItem* item) {
  items_.push_back(item);
  invalidate();
}

QLayoutItem* ItemRow::itemAt(int index) const {
  return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)] : nullptr;
}

QLayoutItem* ItemRow::takeAt(int index) {
  if (index < 0 || index >= count()) return nullptr;
  QLayoutItem* item = items_[static_cast<std::size_t>(index)];
  items_.erase(items_.begin() + index);
  invalidate();
  return item;
}

}  // namespace sorvel::design
