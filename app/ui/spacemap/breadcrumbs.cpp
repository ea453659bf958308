#include "ui/spacemap/breadcrumbs.h"

#include <QLayout>
#include <QPainter>
#include <QWidgetItem>
#include <algorithm>
#include <cmath>
#include <utility>

#include "ui/design/choreography.h"
#include "ui/design/item_row.h"
#include "ui/design/keyed_rows.h"
#include "ui/design/kit_icon.h"
#include "ui/design/kit_type.h"
#include "ui/design/tokens.h"

namespace sorvel::spacemap {

namespace {
design::KitType typeOf(bool last) { return last ? design::KitType::headline : design::KitType::label; }
}  // namespace

Crumb::Crumb(const QString& title, bool last, bool cuttable, QWidget* parent)
    : KitButton(parent), last_(last), cuttable_(cuttable) {
  setText(title);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QSize Crumb::sizeHint() const {
  const design::KitText text(this->text(), typeOf(last_));
  return {static_cast<int>(std::ceil(text.width())), static_cast<int>(std::ceil(text.height()))};
}

QSize Crumb::minimumSizeHint() const {
  if (!cuttable_) return sizeHint();
  // Where the row has no room for long names, a letter and "…".
  const design::KitText least(QStringLiteral("W…"), typeOf(last_));
  return {std::min(sizeHint().width(), static_cast<int>(std::ceil(least.width()))), sizeHint().height()};
}

void Crumb::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const design::KitText text = design::fittedText(this->text(), typeOf(last_), width());
  p.setPen(last_ ? design::Ink::textPrimary : design::Ink::textSecondary);
  text.draw(p, QPointF(0, (height() - text.height()) / 2 + text.ascent()));
}

// The row's items in order: crumbs with chevrons between them, from the
// left, each as tall as it asks and centred in the row's height.
class CrumbRow : public design::ItemRow {
 public:
  explicit CrumbRow(QWidget* parent) : ItemRow(Breadcrumbs::spacing, parent) {}

  Qt::Orientations expandingDirections() const override { return {}; }

  QSize sizeHint() const override { return whole(&QLayoutItem::sizeHint); }
  QSize minimumSize() const override { return whole(&QLayoutItem::minimumSize); }

  // Each item's width in a row `width` wide.
  std::vector<int> widths(int width) const {
    std::vector<int> out;
    int fixed = spacing() * std::max(0, count() - 1);
    int ancestorsLeast = 0;
    const int last = lastCrumb();
    for (int i = 0; i < count(); ++i) {
      const QLayoutItem* item = items()[static_cast<std::size_t>(i)];
      out.push_back(item->sizeHint().width());
      if (!cuttable(i))
        fixed += out.back();
      else if (i != last)
        ancestorsLeast += item->minimumSize().width();
    }
    if (last < 0) return out;
    // The folder shown first, then the folders above it, the widest giving first.
    const QLayoutItem* shown = items()[static_cast<std::size_t>(last)];
    out[static_cast<std::size_t>(last)] =
        std::clamp(width - fixed - ancestorsLeast, shown->minimumSize().width(), shown->sizeHint().width());
    const int left = width - fixed - out[static_cast<std::size_t>(last)];
    const auto given = [&](int cap) {
      int sum = 0;
      for (int i = 0; i < count(); ++i)
        if (cuttable(i) && i != last) {
          const QLayoutItem* item = items()[static_cast<std::size_t>(i)];
          sum += std::min(item->sizeHint().width(), std::max(item->minimumSize().width(), cap));
        }
      return sum;
    };
    // The widest width every ancestor may keep for them all to fit.
    int low = 0, high = 0;
    for (int i = 0; i < count(); ++i)
      if (cuttable(i) && i != last) high = std::max(high, out[static_cast<std::size_t>(i)]);
    while (low < high) {
      const int cap = (low + high + 1) / 2;
      if (given(cap) <= left)
        low = cap;
      else
        high = cap - 1;
    }
    for (int i = 0; i < count(); ++i)
      if (cuttable(i) && i != last) {
        const QLayoutItem* item = items()[static_cast<std::size_t>(i)];
        out[static_cast<std::size_t>(i)] =
            std::min(item->sizeHint().width(), std::max(item->minimumSize().width(), low));
      }
    return out;
  }

  void setGeometry(const QRect& rect) override {
    QLayout::setGeometry(rect);
    const std::vector<int> w = widths(rect.width());
    int x = rect.x();
    for (int i = 0; i < count(); ++i) {
      QLayoutItem* item = items()[static_cast<std::size_t>(i)];
      const int h = std::min(rect.height(), item->sizeHint().height());
      item->setGeometry(QRect(x, rect.y() + (rect.height() - h) / 2, w[static_cast<std::size_t>(i)], h));
      x += w[static_cast<std::size_t>(i)] + spacing();
    }
  }

 private:
  const Crumb* crumbAt(int i) const {
    return qobject_cast<const Crumb*>(items()[static_cast<std::size_t>(i)]->widget());
  }
  // A folder's name: cut where the row has no room.
  bool cuttable(int i) const {
    const Crumb* crumb = crumbAt(i);
    return crumb && crumb->cuttable();
  }
  int lastCrumb() const {
    for (int i = count() - 1; i >= 0; --i)
      if (const Crumb* crumb = crumbAt(i); crumb && crumb->isLast()) return cuttable(i) ? i : -1;
    return -1;
  }
  QSize whole(QSize (QLayoutItem::*size)() const) const {
    int width = spacing() * std::max(0, count() - 1), height = 0;
    for (const QLayoutItem* item : items()) {
      const QSize s = (item->*size)();
      width += s.width();
      height = std::max(height, s.height());
    }
    return {width, height};
  }

};

Breadcrumbs::Breadcrumbs(QWidget* parent) : QWidget(parent), row_(new CrumbRow(this)) {}

QList<Crumb*> Breadcrumbs::crumbs() const { return findChildren<Crumb*>(Qt::FindDirectChildrenOnly); }

void Breadcrumbs::setStack(const std::vector<kit::LensNode>& stack) {
  // The old crumbs and chevrons stand where they are, out of the row, while
  // the new ones come in; then a crumb holding the focus (the one just
  // pressed) hands it to the crumb of the same folder, else to the one now
  // in its place, and they go.
  std::vector<QWidget*> old;
  while (QLayoutItem* item = row_->takeAt(0)) {
    if (QWidget* widget = item->widget()) old.push_back(widget);
    delete item;
  }
  std::vector<design::KeyedRow> made;
  for (std::size_t i = 0; i < stack.size(); ++i) {
    if (i > 0) {
      auto* chevron = new design::KitIconView(design::KitIcon::mark(design::KitIcon::Mark::chevron), chevronSize,
                                              QFont::DemiBold, this);
      chevron->setColor(design::Ink::textTertiary);
      chevron->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
      row_->addWidget(chevron);
      chevron->show();
    }
    auto* crumb = new Crumb(i == 0 ? rootTitle : stack[i].name, i + 1 == stack.size(), i > 0, this);
    const int position = static_cast<int>(i);
    connect(crumb, &QAbstractButton::clicked, this, [this, position] { emit go(position); });
    row_->addWidget(crumb);
    crumb->show();
    made.push_back({stack[i].path, crumb});
  }
  design::replaceRows(std::exchange(shown_, made), made, nullptr);
  for (QWidget* widget : old)
    if (!qobject_cast<Crumb*>(widget)) design::retire(widget);
}

}  // namespace sorvel::spacemap

#include "moc_breadcrumbs.cpp"
