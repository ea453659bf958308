/*
 * Places a widget in a box layout through a layout item that reports the widget's size hints less
 * its bleed and, when the layout sets the item's geometry, widens the widget's rectangle by the
 * bleed on each side. The bleed is also stored on the widget as a dynamic property, so bleedOf
 * reads back whatever addBleeding or setBleed last set.
 */
#include "ui/design/bleed.h"

#include <QStyle>
#include <QVariant>
#include <QWidgetItem>
#include <algorithm>

namespace sorvel::design {

namespace {

class BleedingItem : public QWidgetItem {
 public:
  BleedingItem(QWidget* widget, QMargins bleed) : QWidgetItem(widget), bleed_(bleed) {}

  QSize sizeHint() const override { return inner(QWidgetItem::sizeHint()); }
  QSize minimumSize() const override { return inner(QWidgetItem::minimumSize()); }
  QSize maximumSize() const override { return inner(QWidgetItem::maximumSize()); }
  // The widget is asked for the height of its full width, bleed included, and the vertical bleed
  // is taken off; a negative answer (no height-for-width) passes through. E.g. width 100 with 8 +
  // 8 across asks for 116, and an answer of 60 with 4 + 4 down gives 52.
  int heightForWidth(int width) const override {
    const int h = QWidgetItem::heightForWidth(width + across());
    return h < 0 ? h : std::max(0, h - down());
  }
  // The box in the cell, and the bleed around it.
  void setGeometry(const QRect& rect) override {
    if (isEmpty()) return;
    QRect box = rect;
    const Qt::Alignment align = alignment();
    // With an alignment in a direction, the box shrinks to the hint in that direction, never past
    // the cell, and alignedRect places it; without one the box fills the cell.
    if (align & (Qt::AlignHorizontal_Mask | Qt::AlignVertical_Mask)) {
      const QSize hint = sizeHint();
      QSize size = rect.size();
      if (align & Qt::AlignHorizontal_Mask) size.setWidth(std::min(hint.width(), rect.width()));
      if (align & Qt::AlignVertical_Mask) size.setHeight(std::min(hint.height(), rect.height()));
      box = QStyle::alignedRect(widget()->layoutDirection(), align, size, rect);
    }
    widget()->setGeometry(box.marginsAdded(bleed_));
  }
  // The layout gets back the box it gave, not the widened rectangle.
  QRect geometry() const override { return widget()->geometry().marginsRemoved(bleed_); }

 private:
  int across() const { return bleed_.left() + bleed_.right(); }
  int down() const { return bleed_.top() + bleed_.bottom(); }
  // A size less the bleed; an unbounded one stays unbounded.
  QSize inner(QSize size) const {
    // Clamped at 0, so a bleed larger than the size gives an empty size, never a negative one.
    auto less = [](int v, int by) { return v >= QWIDGETSIZE_MAX ? v : std::max(0, v - by); };
    return {less(size.width(), across()), less(size.height(), down())};
  }

  QMargins bleed_;
};

}  // namespace

namespace {
const char* const bleedProperty = "sorvelBleed";
}

QMargins bleedOf(const QWidget* widget) { return widget->property(bleedProperty).value<QMargins>(); }

void setBleed(QWidget* widget, QMargins bleed) { widget->setProperty(bleedProperty, QVariant::fromValue(bleed)); }

void addBleeding(QBoxLayout* layout, QWidget* widget, QMargins bleed, int stretch, Qt::Alignment alignment) {
  setBleed(widget, bleed);
  auto* item = new BleedingItem(widget, bleed);
  item->setAlignment(alignment);
  layout->addItem(item);
  // addItem takes no stretch, so it is set afterwards on the item just added, which is the last
  // index.
  layout->setStretch(layout->count() - 1, stretch);
}

}  // namespace sorvel::design
