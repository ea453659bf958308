#include "ui/design/hero_row.h"

#include <QBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>
#include <cmath>
#include <optional>

#include "ui/design/accessibility.h"
#include "ui/design/bleed.h"
#include "ui/design/hero_art.h"

namespace sorvel::design {

namespace {

// The width a text on one line asks for, when it may be drawn narrower
// than that: it says a text, holds nothing, does not wrap, and its least
// width is under its size hint. (Its policy tells most of that before its
// text is measured.)
std::optional<int> oneLineWidth(QWidget& widget) {
  if (widget.findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) return std::nullopt;
  if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
    if (label->text().isEmpty()) return std::nullopt;
  } else if (const auto* kit = dynamic_cast<const KitAccessible*>(&widget); !kit || kit->accessibleText().isEmpty()) {
    return std::nullopt;
  }
  if (widget.hasHeightForWidth()) return std::nullopt;
  const QSizePolicy::Policy across = widget.sizePolicy().horizontalPolicy();
  const bool told = widget.minimumWidth() > 0;
  if (across != QSizePolicy::Ignored && !(int(across) & int(QSizePolicy::ShrinkFlag)) && !told) return std::nullopt;
  const int hint = widget.sizeHint().width();
  const int least = across == QSizePolicy::Ignored && !told ? 0 : QWidgetItem(&widget).minimumSize().width();
  if (least >= hint) return std::nullopt;
  return hint;
}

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

// The width of `column` at which `text`, in it, is `textWidth` wide and a
// pixel; nothing when a part between them is placed by hand, unless across
// its holder's width.
std::optional<int> widthShowing(const QWidget& text, int textWidth, const QWidget& column) {
  // A pixel past the hint: a hint read from a whole-pixel advance may fall
  // short of the text by a fraction, and the text is then cut.
  int width = textWidth + 1;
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
    // A part placed by hand across its holder's whole width (a place that
    // opens and closes about its line) is as wide as the holder.
    if (!holder->layout() && part->x() == 0 && part->width() == holder->width()) {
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

}  // namespace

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

int HeroRow::columnClaim(int width) const {
  const int least = columnLeast();
  const QMargins bleed = bleedOf(column_);
  switch (claim_) {
    case Claim::least: return least;
    case Claim::whole: {
      const int whole = QWidgetItem(column_).sizeHint().width() - bleed.left() - bleed.right();
      return std::max(least, std::min(whole, columnMax_));
    }
    case Claim::lines: {
      // The most the column can have: all the art can give, up to its maximum.
      const int most = std::min(columnMax_, width - gap - leastSlot);
      int claim = least;
      for (const int line : lineWidths())
        if (line <= most) claim = std::max(claim, line);
      return claim;
    }
  }
  return least;
}

std::vector<int> HeroRow::lineWidths() const {
  std::vector<int> widths;
  const QMargins bleed = bleedOf(column_);
  for (QWidget* text : column_->findChildren<QWidget*>()) {
    if (!text->isVisibleTo(column_)) continue;
    const std::optional<int> line = oneLineWidth(*text);
    if (!line) continue;
    if (const std::optional<int> width = widthShowing(*text, *line, *column_))
      widths.push_back(*width - bleed.left() - bleed.right());
  }
  std::sort(widths.begin(), widths.end());
  return widths;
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
  const int slotSide = slotWidth(rect.width(), columnClaim(rect.width()));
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
