#include "ui/design/hero_row.h"

#include <QBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>
#include <cmath>
#include <optional>

#include "ui/design/bleed.h"
#include "ui/design/give_way.h"
#include "ui/design/hero_art.h"
#include "ui/design/line_text.h"
#include "ui/design/row_list.h"

namespace sorvel::design {

namespace {

// The layouts from the one holding `widget`'s item up to `layout`, each
// with the index of the item that leads to it.
bool pathTo(const QLayout& layout, const QWidget& widget, std::vector<std::pair<const QLayout*, int>>& path) {
  for (int i = 0; i < layout.count(); ++i) {
    QLayoutItem* item = layout.itemAt(i);
    const QLayout* inner = item->layout();
    if (item->widget() == &widget || (inner && pathTo(*inner, widget, path))) {
      path.emplace_back(&layout, i);
      return true;
    }
  }
  return false;
}

// The width `layout` takes for its item `index` to be `width` wide: in a
// row, beside its other parts at their size hints and the spacing between
// them; in a column, as wide. Nothing for the layouts it does not read (a
// grid, a stack).
std::optional<int> widthAround(const QLayout& layout, int index, int width) {
  const auto* box = qobject_cast<const QBoxLayout*>(&layout);
  if (!box) return std::nullopt;
  const QMargins margins = box->contentsMargins();
  width += margins.left() + margins.right();
  if (box->direction() != QBoxLayout::LeftToRight && box->direction() != QBoxLayout::RightToLeft) return width;
  // Spacing stands between the parts that show (a spacer is not one).
  int parts = 0;
  for (int i = 0; i < box->count(); ++i) {
    QLayoutItem* item = box->itemAt(i);
    if (!item->isEmpty()) ++parts;
    if (i == index || (item->isEmpty() && item->widget())) continue;  // the text's part, a hidden widget
    width += item->sizeHint().width();
  }
  return width + std::max(0, parts - 1) * std::max(0, box->spacing());
}

// The width of `column` at which `text`, in it, is `textWidth` wide;
// nothing when a part between them is placed by hand, but for the rows of
// a list of rows.
std::optional<int> widthShowing(const QWidget& text, int textWidth, const QWidget& column) {
  int width = textWidth;
  for (const QWidget* part = &text; part != &column;) {
    const QWidget* holder = part->parentWidget();
    if (!holder) return std::nullopt;
    // A scrolled content is as wide as its view, beside the bar that may show.
    const auto* area = qobject_cast<const QScrollArea*>(holder->parentWidget());
    if (area && area->viewport() == holder) {
      if (!area->widgetResizable()) return std::nullopt;
      if (area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        width += area->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area->verticalScrollBar());
      const QMargins margins = area->contentsMargins();
      width += margins.left() + margins.right();
      part = area;
      continue;
    }
    // A row of a list of rows is as wide as its list, wherever the list
    // has put it so far (a row just made is placed when the list is).
    if (qobject_cast<const RowList*>(holder)) {
      part = holder;
      continue;
    }
    std::vector<std::pair<const QLayout*, int>> path;
    if (!holder->layout() || !pathTo(*holder->layout(), *part, path)) return std::nullopt;
    const QMargins bleed = bleedOf(part);
    width -= bleed.left() + bleed.right();
    for (const auto& [layout, index] : path) {
      const std::optional<int> around = widthAround(*layout, index, width);
      if (!around) return std::nullopt;
      width = *around;
    }
    const QMargins margins = holder->contentsMargins();
    width += margins.left() + margins.right();
    part = holder;
  }
  return width;
}

int columnLeast(QWidget& column) {
  const QMargins bleed = bleedOf(&column);
  return std::max(0, QWidgetItem(&column).minimumSize().width() - bleed.left() - bleed.right());
}

}  // namespace

HeroRow::HeroRow(QWidget* parent, HeroArt* art, QWidget* column, int columnMax, Qt::Alignment columnAlignment)
    : QLayout(parent),
      art_(art),
      column_(column),
      fullSize_(art->artSize()),
      items_{new QWidgetItem(art), new QWidgetItem(column)},
      columnMax_(columnMax),
      columnAlignment_(columnAlignment) {
  setContentsMargins(0, 0, 0, 0);
  addChildWidget(art);
  addChildWidget(column);
}

HeroRow::~HeroRow() {
  for (QWidgetItem* item : items_) delete item;
}

int HeroRow::narrowestSlot(const QWidget& column) { return std::max(leastSlot, slot - narrowedBy(column)); }

int HeroRow::columnClaim(QWidget& column, int width, int columnMax) {
  const int least = columnLeast(column);
  const int narrowest = narrowestSlot(column);
  if (narrowest >= slot) return least;  // the art gives nothing here
  // The most the column can have: all the art may give, up to its maximum.
  const int most = std::min(columnMax, width - gap - narrowest);
  const QMargins bleed = bleedOf(&column);
  int claim = least;
  for (const LineText* text : column.findChildren<LineText*>()) {
    if (!text->keepsWhole() || !text->isVisibleTo(&column)) continue;
    const std::optional<int> showing = widthShowing(*text, text->wholeWidth(), column);
    if (!showing) continue;
    const int needed = *showing - bleed.left() - bleed.right();
    // A line cut at its end that all that room cannot show whole still
    // takes all of it, so that more of it shows; one cut in its middle (a
    // path) shows both its ends anyway and takes room only to show whole.
    if (needed <= most || text->elideMode() != Qt::ElideMiddle) claim = std::max(claim, std::min(needed, most));
  }
  return claim;
}

HeroRow::Placement HeroRow::place(const QRect& rect, QWidget& column, double fullArtSize, int columnMax,
                                  Qt::Alignment columnAlignment) {
  Placement out;
  const int slotSide =
      std::clamp(rect.width() - gap - columnClaim(column, rect.width(), columnMax), narrowestSlot(column), slot);
  out.slot = QRect(rect.x(), rect.y(), slotSide, rect.height());
  out.artSize = std::round(fullArtSize * slotSide / slot);
  const int left = rect.x() + slotSide + gap;
  const int width = std::max(0, std::min(columnMax, rect.right() + 1 - left));
  out.column = QRect(left, rect.y(), width, rect.height());
  if (columnAlignment & Qt::AlignVertical_Mask) {
    const QWidgetItem item(&column);
    const QMargins bleed = bleedOf(&column);
    const int across = width + bleed.left() + bleed.right();
    const int natural =
        (item.hasHeightForWidth() ? item.heightForWidth(across) : item.sizeHint().height()) - bleed.top() -
        bleed.bottom();
    out.column = QStyle::alignedRect(Qt::LeftToRight, columnAlignment & Qt::AlignVertical_Mask,
                                     QSize(width, std::min(natural, rect.height())), out.column);
  }
  return out;
}

int HeroRow::roomToGive() const {
  if (items_.size() < 2) return 0;
  const QRect box = column_->geometry().marginsRemoved(bleedOf(column_));
  const int slotNow = box.left() - gap - geometry().left();
  return std::max(0, std::min(slotNow - narrowestSlot(*column_), columnMax_ - box.width()));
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
  return {leastSlot + gap + columnLeast(*column_), height};
}

void HeroRow::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  if (items_.size() < 2) return;
  const Placement at = place(rect, *column_, fullSize_, columnMax_, columnAlignment_);
  if (art_->artSize() != at.artSize) art_->setSize(at.artSize);
  art_->setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, art_->sizeHint(), at.slot));
  column_->setGeometry(at.column.marginsAdded(bleedOf(column_)));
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
