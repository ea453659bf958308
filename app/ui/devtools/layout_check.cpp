#include "ui/devtools/layout_check.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QGridLayout>
#include <QHash>
#include <QLabel>
#include <QLayout>
#include <QScrollBar>
#include <QStackedLayout>
#include <QWidget>

#include "ui/design/accessibility.h"
#include "ui/design/bleed.h"

namespace sorvel::devtools {
namespace {

// A pixel either way is rounding.
constexpr int slack = 1;

QString shortText(QString text) {
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return text.size() > 48 ? text.left(47) + QStringLiteral("…") : text;
}

QString name(const QWidget& widget) {
  QString out = QString::fromLatin1(widget.metaObject()->className());
  if (!widget.objectName().isEmpty()) out += QLatin1Char('#') + widget.objectName();
  QString text;
  if (const auto* label = qobject_cast<const QLabel*>(&widget))
    text = label->text();
  else if (const auto* kit = dynamic_cast<const design::KitAccessible*>(&widget))
    text = kit->accessibleText();
  else if (const auto* button = qobject_cast<const QAbstractButton*>(&widget))
    text = button->text();
  if (!text.isEmpty()) out += QStringLiteral(" \"") + shortText(text) + QLatin1Char('"');
  return out;
}

QString rectText(const QRect& r) {
  return QStringLiteral("%1,%2 %3×%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

bool shown(const QWidget& widget) {
  return widget.isVisible() && !widget.isWindow() && widget.width() > 0 && widget.height() > 0;
}

// The area a scrolled view's content runs in, when `parent` is the view of
// one, and which ways it scrolls there: a view that scrolls up and down may
// not also hide content sideways.
struct Scrolling {
  bool vertical = false;
  bool horizontal = false;
};
Scrolling scrollingOf(const QWidget& parent) {
  auto* area = qobject_cast<const QAbstractScrollArea*>(parent.parentWidget());
  if (!area || area->viewport() != &parent) return {};
  Scrolling s;
  s.vertical = area->verticalScrollBar()->maximum() > 0;
  s.horizontal = !s.vertical && area->horizontalScrollBar()->maximum() > 0;
  return s;
}

// What a widget shows: its rectangle less the room it keeps for a glow or
// a shadow.
QRect box(const QWidget& widget) { return widget.geometry().marginsRemoved(design::bleedOf(&widget)); }

// Where a layout places a widget: the layout, and for a grid the cells it
// takes (widgets in one cell are stacked on purpose, as a figure over its
// ring).
struct Place {
  const QLayout* layout = nullptr;
  QRect cells;
};

// The widgets layouts place, through nested layouts (a stack places its
// pages on each other, on purpose).
void placedBy(const QLayout* layout, QHash<const QWidget*, Place>& out) {
  if (!layout || qobject_cast<const QStackedLayout*>(layout)) return;
  const auto* grid = qobject_cast<const QGridLayout*>(layout);
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    Place place{layout, {}};
    if (grid) {
      int row = 0, column = 0, rows = 1, columns = 1;
      grid->getItemPosition(i, &row, &column, &rows, &columns);
      place.cells = QRect(column, row, columns, rows);
    }
    if (QWidget* w = item->widget()) out.insert(w, place);
    else if (QLayout* inner = item->layout()) placedBy(inner, out);
  }
}

// Two widgets a layout means to stand apart.
bool meantApart(const QHash<const QWidget*, Place>& placed, const QWidget& a, const QWidget& b) {
  const auto pa = placed.find(&a), pb = placed.find(&b);
  if (pa == placed.end() || pb == placed.end()) return false;
  return pa->layout != pb->layout || !pa->cells.intersects(pb->cells);
}

// What a widget asks for at the least, as a layout reads it; one that does
// not say how small it may be needs its size hint.
QSize leastSize(const QWidget& widget) {
  const QSizePolicy policy = widget.sizePolicy();
  const QSize hint = widget.sizeHint();
  QSize minHint = widget.minimumSizeHint();
  if (!minHint.isValid()) minHint = hint;
  QSize least(0, 0);
  if (policy.horizontalPolicy() != QSizePolicy::Ignored)
    least.setWidth(policy.horizontalPolicy() & QSizePolicy::ShrinkFlag ? minHint.width()
                                                                       : std::max(hint.width(), minHint.width()));
  if (policy.verticalPolicy() != QSizePolicy::Ignored)
    least.setHeight(policy.verticalPolicy() & QSizePolicy::ShrinkFlag ? minHint.height()
                                                                      : std::max(hint.height(), minHint.height()));
  if (widget.minimumWidth() > 0) least.setWidth(widget.minimumWidth());
  if (widget.minimumHeight() > 0) least.setHeight(widget.minimumHeight());
  return least.expandedTo(QSize(0, 0));
}

class Checker {
 public:
  explicit Checker(const QWidget& window) : window_(window) {}

  void visit(const QWidget& parent) {
    std::vector<const QWidget*> children;
    for (QObject* o : parent.children()) {
      auto* w = qobject_cast<QWidget*>(o);
      if (w && shown(*w)) children.push_back(w);
    }
    QHash<const QWidget*, Place> placed;
    placedBy(parent.layout(), placed);
    const Scrolling scrolling = scrollingOf(parent);
    for (size_t i = 0; i < children.size(); ++i) {
      const QWidget& w = *children[i];
      inside(w, parent, scrolling);
      for (size_t j = i + 1; j < children.size(); ++j) apart(w, *children[j], placed);
      whole(w);
      visit(w);
    }
  }

  std::vector<LayoutFault> faults;

 private:
  QRect inWindow(const QWidget& w) const { return QRect(w.mapTo(&window_, QPoint(0, 0)), w.size()); }

  void add(LayoutFault::Kind kind, const QWidget& w, const QString& detail) {
    faults.push_back({kind, name(w), detail, inWindow(w)});
  }

  void inside(const QWidget& w, const QWidget& parent, Scrolling scrolling) {
    const QRect r = box(w);
    const QRect room = parent.rect().adjusted(-slack, -slack, slack, slack);
    const bool leavesX = r.left() < room.left() || r.right() > room.right();
    const bool leavesY = r.top() < room.top() || r.bottom() > room.bottom();
    if ((leavesX && !scrolling.horizontal) || (leavesY && !scrolling.vertical))
      add(LayoutFault::Kind::outside, w, QStringLiteral("leaves %1 at %2").arg(name(parent), rectText(inWindow(parent))));
  }

  void apart(const QWidget& a, const QWidget& b, const QHash<const QWidget*, Place>& placed) {
    if (!meantApart(placed, a, b)) return;
    const QRect overlap = box(a).intersected(box(b));
    if (overlap.width() <= slack || overlap.height() <= slack) return;
    add(LayoutFault::Kind::overlap, a, QStringLiteral("overlaps %1 by %2").arg(name(b), rectText(overlap)));
  }

  void whole(const QWidget& w) {
    if (const auto* label = qobject_cast<const QLabel*>(&w); label && !label->text().isEmpty()) {
      const QRect room = label->contentsRect();
      if (label->wordWrap()) {
        const int needed = label->heightForWidth(label->width());
        if (needed > label->height() + slack)
          add(LayoutFault::Kind::cutText, w,
              QStringLiteral("needs %1 px of height, has %2").arg(needed).arg(label->height()));
      } else {
        // The ink of the line, which a label draws whole or clips.
        const QSize needed = label->fontMetrics().tightBoundingRect(label->text()).size();
        if (needed.width() > room.width() + slack || needed.height() > room.height() + slack)
          add(LayoutFault::Kind::cutText, w,
              QStringLiteral("needs %1×%2, has %3×%4")
                  .arg(needed.width())
                  .arg(needed.height())
                  .arg(room.width())
                  .arg(room.height()));
      }
      return;
    }
    if (w.layout()) return;  // a container: what it holds is checked
    QSize least = leastSize(w);
    if (w.hasHeightForWidth()) {
      const int needed = w.heightForWidth(w.width());
      if (needed > w.height() + slack)
        add(LayoutFault::Kind::cutText, w, QStringLiteral("needs %1 px of height, has %2").arg(needed).arg(w.height()));
      least.setHeight(0);
    }
    if (w.width() + slack < least.width() || w.height() + slack < least.height())
      add(LayoutFault::Kind::squeezed, w,
          QStringLiteral("needs %1×%2, has %3×%4")
              .arg(least.width())
              .arg(least.height())
              .arg(w.width())
              .arg(w.height()));
  }

  const QWidget& window_;
};

}  // namespace

std::vector<LayoutFault> layoutFaults(const QWidget& window) {
  Checker checker(window);
  checker.visit(window);
  return std::move(checker.faults);
}

QString describe(const LayoutFault& fault) {
  const char* kind = "";
  switch (fault.kind) {
    case LayoutFault::Kind::outside: kind = "outside"; break;
    case LayoutFault::Kind::overlap: kind = "overlap"; break;
    case LayoutFault::Kind::squeezed: kind = "squeezed"; break;
    case LayoutFault::Kind::cutText: kind = "cut text"; break;
  }
  return QStringLiteral("%1 %2 at %3: %4").arg(QLatin1String(kind), fault.widget, rectText(fault.rect), fault.detail);
}

}  // namespace sorvel::devtools
