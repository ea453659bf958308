#include "ui/devtools/layout_check.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHash>
#include <QLabel>
#include <QLayout>
#include <QScrollBar>
#include <QStackedLayout>
#include <QWheelEvent>
#include <QWidget>
#include <optional>

#include "ui/design/accessibility.h"
#include "ui/design/bleed.h"
#include "ui/design/even_row.h"
#include "ui/design/hero_row.h"
#include "ui/devtools/painted_text.h"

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

// The whole of what a widget says, where it tells: what it paints is some
// of it, or all of it cut short.
std::optional<QString> wholeText(const QWidget& widget) {
  if (const auto* label = qobject_cast<const QLabel*>(&widget)) return label->text();
  if (const auto* kit = dynamic_cast<const design::KitAccessible*>(&widget))
    return kit->accessibleText() + QLatin1Char('\n') + kit->accessibleValue();
  if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) return button->text();
  return std::nullopt;
}

// The first text `widget` paints with an ellipsis its whole text does not
// have (any ellipsis, when it does not say its whole text).
std::optional<QString> elidedText(const QWidget& widget, const std::vector<PaintedText>& texts) {
  const std::optional<QString> whole = wholeText(widget);
  for (const PaintedText& t : texts)
    if (t.text.contains(QChar(0x2026)) && !(whole && whole->contains(t.text))) return t.text;
  return std::nullopt;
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

// Turns the wheel once over the middle of `area`, as a mouse does: the
// widget under the pointer has it first, and what it leaves goes to the
// widgets under it in turn.
void turnWheel(QAbstractScrollArea& area, int delta, Qt::KeyboardModifiers modifiers) {
  QWidget* viewport = area.viewport();
  const QPoint middle = viewport->rect().center();
  QWidget* under = viewport->childAt(middle);
  const QPointF global = viewport->mapToGlobal(QPointF(middle));
  for (QWidget* w = under ? under : viewport; w; w = w->parentWidget()) {
    QWheelEvent wheel(w->mapFromGlobal(global), global, QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &wheel);
    if (wheel.isAccepted() || w->isWindow()) break;
  }
}

// Whether the wheel, plain or with Shift, moves a view that scrolls
// sideways only. Every bar of the window is put back after each turn.
bool wheelMovesAlong(QAbstractScrollArea& area) {
  QScrollBar* along = area.horizontalScrollBar();
  // Towards the end it is not at (a mouse turned down moves content on).
  const int delta = along->value() < along->maximum() ? -120 : 120;
  QHash<QScrollBar*, int> before;
  for (QScrollBar* bar : area.window()->findChildren<QScrollBar*>()) before.insert(bar, bar->value());
  bool moved = false;
  for (const Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(Qt::NoModifier),
                                                Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
    const int was = along->value();
    turnWheel(area, delta, modifiers);
    moved = moved || along->value() != was;
    for (auto it = before.begin(); it != before.end(); ++it) it.key()->setValue(it.value());
  }
  return moved;
}

// Adds to `path` the layouts from `layout` down to the item that holds
// `target`, each with the index of the item on the way, outermost first;
// false, `path` as it was, when `layout` does not hold it.
using LayoutPath = std::vector<std::pair<const QLayout*, int>>;
bool pathTo(const QLayout* layout, const QWidget* target, LayoutPath& path) {
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    path.emplace_back(layout, i);
    if (item->widget() == target) return true;
    if (const QLayout* inner = item->layout(); inner && pathTo(inner, target, path)) return true;
    path.pop_back();
  }
  return false;
}

// What a part of a horizontal box could give its neighbours without being
// cut: a spacer, all past its least; anything else, what it has past its
// size hint. A widget whose hint the box ignores (it shares the room by
// stretch alone) still needs its own hint to show itself whole.
int roomToGive(QLayoutItem& item) {
  const int width = item.geometry().width();
  if (item.spacerItem()) return width - item.minimumSize().width();
  if (item.isEmpty()) return 0;  // a hidden widget
  if (const QWidget* w = item.widget(); w && w->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored)
    return width - std::min(w->sizeHint().width(), w->maximumWidth());
  return width - item.sizeHint().width();
}

QString itemName(QLayoutItem& item) {
  if (QWidget* w = item.widget()) return name(*w);
  if (item.spacerItem()) return QStringLiteral("a spacer");
  return QStringLiteral("a nested layout");
}

// What the neighbours of the part holding an elided text, in one layout
// above it, could give it: how much, and the one that could give the most;
// none when no neighbour could give anything.
struct Room {
  QString beside;
  int width = 0;
};
std::optional<Room> roomBeside(const QLayout& layout, int index) {
  QLayoutItem* holder = layout.itemAt(index);
  if (const auto* row = qobject_cast<const design::HeroRow*>(&layout)) {
    // What the art can still give its column, as the row says.
    const int room = index == 1 ? row->roomToGive() : 0;
    if (room <= slack) return std::nullopt;
    return Room{QStringLiteral("the hero art"), room};
  }
  // Parts of an even row have their shares, whatever their texts.
  if (qobject_cast<const design::EvenRow*>(&layout)) return std::nullopt;
  const auto* box = qobject_cast<const QBoxLayout*>(&layout);
  if (!box || (box->direction() != QBoxLayout::LeftToRight && box->direction() != QBoxLayout::RightToLeft))
    return std::nullopt;
  if (holder->maximumSize().width() <= holder->geometry().width() + slack) return std::nullopt;
  // All the neighbours could give, named after the one with the most.
  Room all;
  int most = 0;
  for (int i = 0; i < layout.count(); ++i) {
    if (i == index) continue;
    QLayoutItem* other = layout.itemAt(i);
    const int room = roomToGive(*other);
    if (room <= slack) continue;
    all.width += room;
    if (room > most) {
      most = room;
      all.beside = itemName(*other);
    }
  }
  if (all.width == 0) return std::nullopt;
  return all;
}

class Checker {
 public:
  explicit Checker(const QWidget& window) : window_(window) {}

  void visit(const QWidget& parent) {
    std::vector<QWidget*> children;
    for (QObject* o : parent.children()) {
      auto* w = qobject_cast<QWidget*>(o);
      if (w && shown(*w)) children.push_back(w);
    }
    QHash<const QWidget*, Place> placed;
    placedBy(parent.layout(), placed);
    const Scrolling scrolling = scrollingOf(parent);
    for (size_t i = 0; i < children.size(); ++i) {
      QWidget& w = *children[i];
      inside(w, parent, scrolling);
      for (size_t j = i + 1; j < children.size(); ++j) apart(w, *children[j], placed);
      const size_t before = faults.size();
      whole(w);
      const std::vector<PaintedText> texts = paintedTexts(w);
      // A label found cut already is not named twice.
      if (faults.size() == before) paintedInside(w, texts);
      elidedWithoutRoom(w, texts);
      if (auto* area = qobject_cast<QAbstractScrollArea*>(&w)) reachable(*area);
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

  // Each text's ink, less what the widget's own clip hides, inside the
  // widget: a side counts as cut when the ink runs past it and what is
  // shown of the ink reaches it.
  void paintedInside(const QWidget& w, const std::vector<PaintedText>& texts) {
    const QRectF edge = QRectF(w.rect());
    for (const PaintedText& t : texts) {
      const QRectF shown = t.clip ? t.ink.intersected(*t.clip) : t.ink;
      if (shown.isEmpty()) continue;
      QStringList sides;
      if (t.ink.left() < edge.left() - slack && shown.left() <= edge.left() + slack) sides << QStringLiteral("left");
      if (t.ink.right() > edge.right() + slack && shown.right() >= edge.right() - slack)
        sides << QStringLiteral("right");
      if (t.ink.top() < edge.top() - slack && shown.top() <= edge.top() + slack) sides << QStringLiteral("top");
      if (t.ink.bottom() > edge.bottom() + slack && shown.bottom() >= edge.bottom() - slack)
        sides << QStringLiteral("bottom");
      if (sides.isEmpty()) continue;
      add(LayoutFault::Kind::cutText, w,
          QStringLiteral("paints \"%1\" at %2, cut at its %3 edge")
              .arg(shortText(t.text), rectText(t.ink.toAlignedRect()), sides.join(QStringLiteral(" and "))));
    }
  }

  // Elided text, and in a layout above it a neighbour with room to give.
  void elidedWithoutRoom(const QWidget& w, const std::vector<PaintedText>& texts) {
    const std::optional<QString> elided = elidedText(w, texts);
    if (!elided) return;
    // What it lacks to show its whole text, when its size hint tells (a
    // hint no wider than it has tells nothing, and any room counts).
    const int lacks = std::max(0, w.sizeHint().width() - w.width());
    const QWidget* holder = &w;
    for (const QWidget* above = w.parentWidget(); above && holder != &window_;
         holder = above, above = above->parentWidget()) {
      LayoutPath path;
      if (!above->layout() || !pathTo(above->layout(), holder, path)) continue;
      for (const auto& [layout, index] : path) {
        if (const std::optional<Room> room = roomBeside(*layout, index); room && room->width + slack >= lacks) {
          add(LayoutFault::Kind::elidedBesideRoom, w,
              QStringLiteral("shows \"%1\" while %2 beside it could give %3 px")
                  .arg(shortText(*elided), room->beside)
                  .arg(room->width));
          return;
        }
      }
    }
  }

  void reachable(QAbstractScrollArea& area) {
    const QScrollBar* along = area.horizontalScrollBar();
    if (along->maximum() <= 0 || area.verticalScrollBar()->maximum() > 0) return;
    if (wheelMovesAlong(area)) return;
    add(LayoutFault::Kind::unreachable, area,
        QStringLiteral("scrolls sideways %1 px, but neither the wheel nor Shift and the wheel moves it")
            .arg(along->maximum()));
  }

  const QWidget& window_;
};

}  // namespace

std::vector<LayoutFault> layoutFaults(QWidget& window) {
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
    case LayoutFault::Kind::unreachable: kind = "unreachable"; break;
    case LayoutFault::Kind::elidedBesideRoom: kind = "elided beside room"; break;
  }
  return QStringLiteral("%1 %2 at %3: %4").arg(QLatin1String(kind), fault.widget, rectText(fault.rect), fault.detail);
}

}  // namespace sorvel::devtools
