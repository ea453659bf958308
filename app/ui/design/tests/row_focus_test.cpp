// A scrolling column that makes its rows as they come into view, between a
// link before it and a link after it in a window of 400 × 360: rows
// scrolled into view are drawn whole in the first frame, and Tab and
// Shift+Tab walk every control of every row in order, each one scrolled
// wholly into view, rows not made yet included; from outside, the keyboard
// comes into the list at its first row and at its last. With rows of one
// kind and with rows each made for itself. Home and End in every kind of
// list the kit has: these two, a row list, rows of a clear column, the
// items of an adaptive grid and a card's own rows among its other widgets.
#include "ui/design/row_focus.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <set>
#include <vector>

#include "ui/design/adaptive_grid.h"
#include "ui/design/controls.h"
#include "ui/design/motion.h"
#include "ui/design/row_list.h"
#include "ui/design/scrolling.h"
#include "ui/design/tests/focus_checks.h"
#include "ui/design/tests/widget_grab.h"
#include "ui/design/virtual_column.h"

namespace sorvel::design {
namespace {

using testing::focusInside;
using testing::showActive;

constexpr int rowCount = 60;
constexpr int linkHeight = 28;

// How many links row `index` shows: none in every fifth row from the
// fourth, ten (taller than the view) in row 41, else one to three.
int linksOf(int index) {
  if (index % 5 == 3) return 0;
  if (index == 41) return 10;
  return 1 + index % 3;
}
// Rows whose links are all disabled.
bool disabledRow(int index) { return index % 11 == 7; }
// The lists the keys are tried in: links in every row at the list's ends,
// and none in the two rows at either end.
const struct {
  const char* name;
  std::function<int(int)> links;
} endRowCases[] = {
    {"links in every end row", linksOf},
    {"none in two rows at either end",
     [](int index) { return index < 2 || index >= rowCount - 2 ? 0 : linksOf(index); }},
};

// A row of links one under the other. A kept row makes the links a new row
// needs when it shows it, as a row showing a group of files does.
QWidget* makeRow(QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QVBoxLayout(row);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(4);
  layout->addStretch(1);
  return row;
}

// Row `index` showing `links(index)` links.
VirtualColumn::BindRow bindLinks(std::function<int(int)> links) {
  return [links](QWidget* row, int index) {
    auto* layout = static_cast<QVBoxLayout*>(row->layout());
    QList<LinkButton*> shown = row->findChildren<LinkButton*>();
    while (shown.size() < links(index)) {
      auto* link = new LinkButton(QString(), row);
      link->setFixedHeight(linkHeight);
      layout->insertWidget(layout->count() - 1, link);
      shown << link;
    }
    for (int j = 0; j < shown.size(); ++j) {
      shown[j]->setText(QStringLiteral("%1.%2").arg(index).arg(j));
      shown[j]->setVisible(j < links(index));
      shown[j]->setEnabled(!disabledRow(index));
    }
  };
}

// Every link Tab reaches in the column, in order.
QStringList everyLink(const std::function<int(int)>& links = linksOf) {
  QStringList out;
  for (int i = 0; i < rowCount; ++i)
    if (!disabledRow(i))
      for (int j = 0; j < links(i); ++j) out << QStringLiteral("%1.%2").arg(i).arg(j);
  return out;
}

QString linkText(QWidget* w) {
  auto* link = qobject_cast<LinkButton*>(w);
  return link ? link->text() : QStringLiteral("(%1)").arg(w->metaObject()->className());
}

// How the list has its rows: a scrolling column's, of one kind or each
// made for itself; a row list's, as one card of a clear column; a clear
// column's own; an adaptive grid's items, the whole of what a clear area
// scrolls; or a card's own, between its heading and a link of its own
// (`takeListEnds`), the card in a clear column.
enum class Rows { ofOneKind, eachMadeForItself, ofARowList, ofAClearColumn, ofAGrid, ofACard };

const char* nameOf(Rows rows) {
  switch (rows) {
    case Rows::ofOneKind: return "rows of one kind";
    case Rows::eachMadeForItself: return "rows each made for itself";
    case Rows::ofARowList: return "a row list's rows";
    case Rows::ofAClearColumn: return "a clear column's rows";
    case Rows::ofAGrid: return "a grid's items";
    case Rows::ofACard: return "a card's own rows";
  }
  return "";
}

struct Window {
  explicit Window(std::function<int(int)> links = linksOf, Rows rows = Rows::ofOneKind) {
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    before = new LinkButton(QStringLiteral("antes"), &window);
    layout->addWidget(before);
    const auto make = [bind = bindLinks(links)](int index, QWidget* parent) {
      QWidget* row = makeRow(parent);
      bind(row, index);
      return row;
    };
    if (rows == Rows::ofAGrid) {
      auto* scroll = new QScrollArea(&window);
      makeClear(scroll);
      auto* grid = new AdaptiveGrid({160, 8});
      std::vector<QWidget*> items;
      for (int i = 0; i < rowCount; ++i) items.push_back(make(i, grid));
      grid->setItems(items, false);
      setClearWidget(scroll, grid);
      area = scroll;
      layout->addWidget(scroll, 1);
    } else if (rows == Rows::ofACard) {
      QVBoxLayout* cards = nullptr;
      area = cardColumn(&window, 8, cards);
      auto* card = new QWidget();
      auto* inside = new QVBoxLayout(card);
      inside->addWidget(new QLabel(QStringLiteral("Tarjeta"), card));
      auto* own = new QWidget(card);
      auto* ownRows = new QVBoxLayout(own);
      for (int i = 0; i < rowCount; ++i) ownRows->addWidget(make(i, own));
      inside->addWidget(own);
      inside->addWidget(new LinkButton(QStringLiteral("pie"), card));
      takeListEnds(own);
      cards->insertWidget(0, card);
      layout->addWidget(area, 1);
    } else if (rows == Rows::ofARowList || rows == Rows::ofAClearColumn) {
      // Every row made, in a clear column that scrolls.
      QVBoxLayout* cards = nullptr;
      area = cardColumn(&window, 8, cards);
      if (rows == Rows::ofARowList) {
        auto* list = new RowList(8, Motion::rearrange);
        cards->insertWidget(0, list);
        QStringList keys;
        for (int i = 0; i < rowCount; ++i) keys << QString::number(i);
        list->follow(keys, [&](int i) { return make(i, nullptr); }, false);
      } else {
        for (int i = 0; i < rowCount; ++i) cards->insertWidget(i, make(i, nullptr));
      }
      layout->addWidget(area, 1);
    } else if (rows == Rows::ofOneKind) {
      column = new VirtualColumn(0, 8, 16, makeRow, bindLinks(links), &window);
      column->setRowHeights([links](int index) { return 8 + (linkHeight + 4) * std::max(1, links(index)); });
      column->setCount(rowCount);
    } else {
      // Each as tall as its links, measured.
      column = new VirtualColumn(8, 16, &window);
      std::vector<VirtualColumn::Row> made;
      for (int i = 0; i < rowCount; ++i)
        made.push_back({QString::number(i), [i, bind = bindLinks(links)](QWidget* parent) {
                          QWidget* row = makeRow(parent);
                          bind(row, i);
                          return row;
                        }});
      column->setRows(std::move(made));
    }
    if (column) {
      area = column;
      layout->addWidget(column, 1);
    }
    after = new LinkButton(QStringLiteral("después"), &window);
    layout->addWidget(after);
    showActive(window, {400, 360});
  }

  // Presses Tab (or Shift+Tab) where the focus is; answers the text of the
  // link that then holds it, checking that it stands wholly in the view
  // when it is in the column.
  QString press(bool next) {
    QWidget* focused = QApplication::focusWidget();
    if (!focused) return QStringLiteral("(nothing)");
    if (next)
      QTest::keyClick(focused, Qt::Key_Tab);
    else
      QTest::keyClick(focused, Qt::Key_Backtab, Qt::ShiftModifier);
    auto* now = qobject_cast<LinkButton*>(focusInside(window));
    if (!now) return QStringLiteral("(none)");
    if (area->isAncestorOf(now)) {
      const QRect at(now->mapTo(area->viewport(), QPoint(0, 0)), now->size());
      EXPECT_TRUE(area->viewport()->rect().contains(at)) << now->text().toStdString();
    }
    return now->text();
  }

  QWidget window;
  LinkButton* before;
  VirtualColumn* column = nullptr;  // the scrolling column, where the list is one
  QAbstractScrollArea* area = nullptr;  // what scrolls the list
  LinkButton* after;
};

// From the link before the column Tab reaches every link of every row in
// order, the column scrolled to each, then the link after it; Shift+Tab
// comes back the same way. Rows without links or with disabled ones are
// passed over, and in the tall row each link is scrolled into view in turn.
TEST(RowFocus, TabAndShiftTabWalkEveryRowInOrder) {
  for (const Rows rows : {Rows::ofOneKind, Rows::eachMadeForItself}) {
    SCOPED_TRACE(rows == Rows::ofOneKind ? "rows of one kind" : "rows each made for itself");
    Window w(linksOf, rows);
    w.before->setFocus(Qt::OtherFocusReason);
    const QStringList links = everyLink();
    QStringList forward;
    for (int n = 0; n <= links.size(); ++n) forward << w.press(true);
    EXPECT_EQ(forward, links + QStringList{QStringLiteral("después")});
    EXPECT_EQ(w.column->rowsInView().back().first, rowCount - 1);

    QStringList back;
    for (int n = 0; n <= links.size(); ++n) back << w.press(false);
    QStringList reversed(links.rbegin(), links.rend());
    EXPECT_EQ(back, reversed + QStringList{QStringLiteral("antes")});
    EXPECT_EQ(w.column->verticalScrollBar()->value(), 0);
  }
}

// Tab into the column from the link before it reaches the list's first
// link, Shift+Tab from the link after it the list's last, however far the
// list stands scrolled, also where the rows at its ends have no link; End
// and Home move the list to its end and back.
TEST(RowFocus, TheKeyboardComesIntoTheListAtItsEnds) {
  for (const auto& c : endRowCases) {
    for (const Rows rows : {Rows::ofOneKind, Rows::eachMadeForItself}) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(rows == Rows::ofOneKind ? "rows of one kind" : "rows each made for itself");
      Window w(c.links, rows);
      const QStringList links = everyLink(c.links);
      testing::expectEnteredAtItsEnds(*w.column, *w.before, *w.after, links.front(), links.back(), linkText);
    }
  }
}

// The focus on the column itself (clicked between its rows): Tab goes on
// into the first row in view, Shift+Tab into the last.
TEST(RowFocus, FromTheListItselfTheKeyboardGoesWhereTheViewStands) {
  Window w;
  w.before->setFocus(Qt::OtherFocusReason);
  EXPECT_EQ(w.press(true), QStringLiteral("0.0"));
  w.column->verticalScrollBar()->setValue(1500);
  w.column->setFocus(Qt::MouseFocusReason);
  ASSERT_EQ(focusInside(w.window), w.column);
  const auto hasLinks = [](int index) { return linksOf(index) > 0 && !disabledRow(index); };
  int top = w.column->rowsInView().front().first;
  while (!hasLinks(top)) ++top;
  EXPECT_EQ(w.press(true), QStringLiteral("%1.0").arg(top));

  w.column->verticalScrollBar()->setValue(3000);
  w.column->setFocus(Qt::MouseFocusReason);
  ASSERT_EQ(focusInside(w.window), w.column);
  int bottom = w.column->rowsInView().back().first;
  while (!hasLinks(bottom)) --bottom;
  EXPECT_EQ(w.press(false), QStringLiteral("%1.%2").arg(bottom).arg(linksOf(bottom) - 1));
}

// Rows scrolled into view after the list's entrance show at once: the
// first frame after the wheel draws them as they rest, whether the first
// rows had ended their entrance or were still entering (and their widgets
// were taken for the new rows).
TEST(RowFocus, RowsScrolledIntoViewAreWholeInTheFirstFrame) {
  struct Case {
    const char* name;
    bool restFirst;
    int notches;
  };
  const Case cases[] = {{"a notch, the list at rest", true, 1},
                        {"far down while the first rows enter", false, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* column = new VirtualColumn(
        40, 8, 16,
        [](QWidget* parent) {
          auto* label = new QLabel(parent);
          label->setAutoFillBackground(true);
          QPalette white;
          white.setColor(QPalette::Window, Qt::white);
          label->setPalette(white);
          return label;
        },
        [](QWidget* row, int index) { static_cast<QLabel*>(row)->setText(QStringLiteral("Fila %1").arg(index)); },
        &window);
    column->setEntrance(14);
    layout->addWidget(column);
    column->setCount(200);
    showActive(window, {400, 300});
    if (c.restFirst) Animator::instance().finishAll();
    std::set<int> before;
    for (const auto& [index, row] : column->rowsInView()) before.insert(index);

    testing::turnWheel(*column, c.notches);
    const QImage first = testing::grabPartWay(*column);
    Animator::instance().finishAll();
    const QImage resting = testing::grabPartWay(*column);
    int arrived = 0;
    for (const auto& [index, row] : column->rowsInView()) {
      if (before.count(index)) continue;
      ++arrived;
      const QRect r = row->geometry().intersected(column->viewport()->rect());
      EXPECT_EQ(first.copy(r), resting.copy(r)) << "row " << index;
      EXPECT_EQ(first.pixelColor(r.center() + QPoint(0, r.height() / 4)), QColor(Qt::white)) << "row " << index;
    }
    EXPECT_GE(arrived, 1);
  }
}

// From a row part way down (Tab walked there from the link before the
// list), Home and Ctrl+Home take the focus to the first row that has a
// link, End and Ctrl+End to the last: to its first link, the one Tab
// enters the row at, wholly in view, the list at that end. In every kind
// of list, also where the rows at its ends have no link; the focus moves
// once, straight there (a screen reader hears that link, never the list).
TEST(RowFocus, HomeAndEndGoToTheFirstAndLastRow) {
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool toEnd;
  } keys[] = {{Qt::Key_End, Qt::NoModifier, true},
              {Qt::Key_Home, Qt::NoModifier, false},
              {Qt::Key_End, Qt::ControlModifier, true},
              {Qt::Key_Home, Qt::ControlModifier, false}};
  for (const auto& c : endRowCases) {
    // The first link of the first and of the last row that have one.
    int first = 0, last = rowCount - 1;
    while (c.links(first) == 0 || disabledRow(first)) ++first;
    while (c.links(last) == 0 || disabledRow(last)) --last;
    for (const Rows rows :
         {Rows::ofOneKind, Rows::eachMadeForItself, Rows::ofARowList, Rows::ofAClearColumn, Rows::ofAGrid, Rows::ofACard}) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(nameOf(rows));
      Window w(c.links, rows);
      for (const auto& [key, modifiers, toEnd] : keys) {
        SCOPED_TRACE(::testing::Message() << (modifiers == Qt::ControlModifier ? "Ctrl+" : "")
                                          << (toEnd ? "End" : "Home"));
        w.area->verticalScrollBar()->setValue(0);
        w.before->setFocus(Qt::OtherFocusReason);
        QString middle;
        for (int n = 0; n < 40; ++n) middle = w.press(true);
        ASSERT_EQ(middle, everyLink(c.links)[39]);
        testing::HeardFocus heard;
        testing::press(key, modifiers);
        const QString landing = QStringLiteral("%1.0").arg(toEnd ? last : first);
        EXPECT_EQ(heard.landed(), QStringList{landing});
        auto* now = qobject_cast<LinkButton*>(focusInside(w.window));
        ASSERT_TRUE(now);
        EXPECT_EQ(now->text(), landing);
        const QRect at(now->mapTo(w.area->viewport(), QPoint(0, 0)), now->size());
        EXPECT_TRUE(w.area->viewport()->rect().contains(at)) << at.y() << " in " << w.area->viewport()->height();
        // A list that is the whole of what scrolls shows its end, the rows
        // without a link past that row included.
        QScrollBar* bar = w.area->verticalScrollBar();
        if (rows != Rows::ofARowList && rows != Rows::ofACard) {
          EXPECT_EQ(bar->value(), toEnd ? bar->maximum() : 0);
        }
      }
    }
  }
}

}  // namespace
}  // namespace sorvel::design
