// What leaves a list while it holds the keyboard focus hands the focus to a
// place that stays, and nothing scrolls: rows taken away, rows of the row
// list going out or made again, rows of the scrolling column leaving the
// view or showing another list, a busy link's spinner, content swapped out,
// a list's rows built anew by their keys.
#include "ui/design/leaving_focus.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <memory>
#include <vector>

#include "ui/design/accessibility.h"
#include "ui/design/busy_link.h"
#include "ui/design/choreography.h"
#include "ui/design/controls.h"
#include "ui/design/keyed_rows.h"
#include "ui/design/kit_type.h"
#include "ui/design/small_spinner.h"
#include "ui/design/row_list.h"
#include "ui/design/scrolling.h"
#include "ui/design/tests/focus_checks.h"
#include "ui/design/tests/widget_grab.h"
#include "ui/design/tokens.h"
#include "ui/design/virtual_column.h"

namespace sorvel::design {
namespace {

using testing::focusInside;
using testing::showActive;

// A row 40 px high holding one link, named after the row.
QWidget* linkRow(const QString& name, QWidget* parent = nullptr) {
  auto* row = new QWidget(parent);
  row->setObjectName(name);
  row->setFixedHeight(40);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new LinkButton(name, row));
  layout->addStretch(1);
  return row;
}

LinkButton* linkOf(QWidget* row) { return row ? row->findChild<LinkButton*>() : nullptr; }

// A window with a clear column of cards, 400 × 300, scrolled down 200 px:
// the rows of 40 px, 8 apart, from 0 to 9 in view, 10 half-way out.
struct ScrolledCards {
  explicit ScrolledCards(int count) {
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    area = cardColumn(&window, 8, cards);
    layout->addWidget(area);
    for (int i = 0; i < count; ++i) {
      rows.push_back(linkRow(QString::number(i)));
      cards->insertWidget(i, rows.back());
    }
    showActive(window, {400, 300});
    area->verticalScrollBar()->setValue(200);
  }
  int scrolled() const { return area->verticalScrollBar()->value(); }

  QWidget window;
  QScrollArea* area = nullptr;
  QVBoxLayout* cards = nullptr;
  std::vector<QWidget*> rows;
};

// A row taken away while its link holds the focus, the next link below the
// fold (where Qt would scroll to): the focus goes where it is told, by
// default to what held the row, and the column stays where it was.
TEST(LeavingFocus, ARetiredRowHandsTheFocusOnWithoutScrolling) {
  for (const bool toNext : {false, true}) {
    SCOPED_TRACE(toNext ? "to the next row" : "to the column");
    ScrolledCards column(30);
    QWidget* row = column.rows[9];
    linkOf(row)->setFocus(Qt::TabFocusReason);
    QWidget* next = linkOf(column.rows[10]);
    retire(row, toNext ? next : nullptr);
    EXPECT_EQ(focusInside(column.window), toNext ? next : column.area->widget());
    EXPECT_EQ(column.scrolled(), 200);
  }
}

// Rows of the row list going out (on the spring or at once) or made again
// while they hold the focus: the focus goes to the next row that stays,
// else the one before it, else the list, at once; nothing scrolls.
TEST(LeavingFocus, ARowListHandsTheFocusToTheRowThatStays) {
  const QStringList keys{"a", "b", "c", "d"};
  struct Case {
    const char* name;
    QString focused;
    QStringList after;  // the keys listed next; none: "c" made again
    QString expected;   // the row whose link takes the focus; empty: the list
  };
  const Case cases[] = {
      {"a row in the middle goes", "b", {"a", "c", "d"}, "c"},
      {"the last row goes", "d", {"a", "b", "c"}, "c"},
      {"two rows go together", "b", {"a", "d"}, "d"},
      {"every row goes", "c", {}, ""},
      {"a row is made again", "c", {"a", "b", "c", "d"}, "c"},
  };
  for (const Case& c : cases) {
    for (const bool animate : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (animate ? ", on the spring" : ", at once"));
      ScrolledCards column(12);
      auto* list = new RowList(8, Motion::rearrange);
      column.cards->insertWidget(6, list);
      list->follow(keys, [&](int i) { return linkRow(keys[i]); }, false);
      QCoreApplication::processEvents();
      column.area->verticalScrollBar()->setValue(200);
      linkOf(list->row(c.focused))->setFocus(Qt::TabFocusReason);
      const QPointer<QWidget> old = list->row(c.focused);
      if (c.after == keys)
        list->renew(c.focused, linkRow(c.focused));
      else
        list->follow(c.after, [&](int i) { return linkRow(c.after[i]); }, animate);
      QWidget* expected = c.expected.isEmpty() ? static_cast<QWidget*>(list) : linkOf(list->row(c.expected));
      ASSERT_TRUE(expected);
      EXPECT_EQ(focusInside(column.window), expected);
      EXPECT_EQ(column.scrolled(), 200);
      testing::advance(2);
      QCoreApplication::processEvents();
      EXPECT_EQ(focusInside(column.window), expected);
      EXPECT_TRUE(!old || !old->isVisible());
    }
  }
}

// The scrolling column's rows are kept for other rows: a row leaving the
// view, or showing another list, leaves the focus on the column, not on a
// row that now shows something else; a link hidden in a row that stays
// leaves it on its row.
TEST(LeavingFocus, AScrollingColumnKeepsTheFocusOffRowsThatShowOthers) {
  std::vector<QString> items;
  for (int i = 0; i < 100; ++i) items.push_back(QStringLiteral("item ") + QString::number(i));
  std::vector<QString> held;
  VirtualColumn column(
      40, 8, 16, [](QWidget* parent) { return linkRow(QString(), parent); },
      [&](QWidget* row, int index) { linkOf(row)->setText(held[std::size_t(index)]); });
  column.follow(held, items);
  showActive(column, {400, 300});
  const auto rowShowing = [&](const QString& item) -> QWidget* {
    for (const auto& [index, row] : column.rowsInView())
      if (held[std::size_t(index)] == item) return row;
    return nullptr;
  };

  linkOf(rowShowing(QStringLiteral("item 2")))->setFocus(Qt::TabFocusReason);
  testing::turnWheel(column, 5);
  EXPECT_EQ(focusInside(column), &column);

  QWidget* row = rowShowing(QStringLiteral("item 6"));
  ASSERT_TRUE(row);
  linkOf(row)->setFocus(Qt::TabFocusReason);
  std::vector<QString> other(items.rbegin(), items.rend());
  column.follow(held, other);
  EXPECT_EQ(focusInside(column), &column);

  row = column.rowsInView().front().second;
  linkOf(row)->setFocus(Qt::TabFocusReason);
  linkOf(row)->hide();
  EXPECT_EQ(focusInside(column), row);
}

// While its spinner stands in the link's place, the spinner keeps the focus
// (nothing scrolls); the link has it back afterwards.
TEST(LeavingFocus, ABusyLinkKeepsTheFocusInItsPlace) {
  ScrolledCards column(30);
  auto* busy = new BusyLink(QStringLiteral("Quitar"), column.rows[9]);
  column.rows[9]->layout()->addWidget(busy);
  busy->show();
  busy->link()->setFocus(Qt::TabFocusReason);
  busy->setBusy(true);
  EXPECT_EQ(focusInside(column.window), busy->spinner());
  EXPECT_EQ(column.scrolled(), 200);
  busy->setBusy(false);
  EXPECT_EQ(focusInside(column.window), busy->link());
}

// Content swapped out (a pane for another item) gives the focus to what
// holds it as it starts to go: a keyboard user is not left on what fades,
// nor without a focus once it is deleted.
TEST(LeavingFocus, ContentSwappedOutGivesTheFocusToWhatHoldsIt) {
  QWidget window;
  auto* pane = linkRow(QStringLiteral("pane"), &window);
  showActive(window, {400, 300});
  linkOf(pane)->setFocus(Qt::TabFocusReason);
  const QPointer<QWidget> gone = pane;
  swapOut(pane, {12, 0}, Motion::rearrange, [pane] { pane->deleteLater(); });
  EXPECT_EQ(focusInside(window), &window);
  testing::advance(2);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(gone);
  EXPECT_EQ(focusInside(window), &window);
}

// A row a list makes anew for an item: its link named after the item, or
// a spinner naming the item's work under way, or only its words.
enum class Holds { link, spinner, words };
struct Item {
  QString key;
  Holds holds = Holds::link;
};

QWidget* itemRow(const Item& item, QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setFixedHeight(40);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  switch (item.holds) {
    case Holds::link: layout->addWidget(new LinkButton(item.key, row)); break;
    case Holds::spinner: {
      auto* spinner = new SmallSpinner(16, SmallSpinner::Speech::inFlight, row);
      spinner->setWork(QStringLiteral("Deshacer ") + item.key);
      layout->addWidget(spinner);
      break;
    }
    case Holds::words: layout->addWidget(new QLabel(item.key, row)); break;
  }
  layout->addStretch(1);
  return row;
}

// A list of the items a, b, c and d under its heading, the focus on one
// row's link (or on a link outside the list), built anew in one step: the
// focus moves once, or not at all where no row of the list held it, to the
// same item's row (its control of the same name, else the spinner standing
// for its work), else to the row now in its place, else the one before it,
// else the heading; a screen reader hears that one place, never the list.
TEST(KeyedRows, ARebuildMovesTheFocusOnceToItsItemElseANeighbour) {
  const std::vector<Item> before{{"a"}, {"b"}, {"c"}, {"d"}};
  const QString heading = QStringLiteral("Lista");
  const QString outside = QStringLiteral("fuera");
  struct Case {
    const char* name;
    QString focused;  // the link holding the focus before
    std::vector<Item> after;
    Gone gone;
    QString landing;  // what a reader hears then; none: no move
  };
  const Case cases[] = {
      {"the same item, moved", "b", {{"d"}, {"b"}, {"a"}}, Gone::toNeighbour, "b"},
      {"the same item at work", "b", {{"a"}, {"b", Holds::spinner}, {"c"}}, Gone::toNeighbour,
       "Deshacer b: en curso"},
      {"an item gone", "b", {{"a"}, {"c"}, {"d"}}, Gone::toNeighbour, "c"},
      {"the same item without a control", "b", {{"a"}, {"b", Holds::words}, {"c"}}, Gone::toNeighbour, "c"},
      {"the rows in its place without one", "b", {{"a"}, {"c", Holds::words}, {"d"}}, Gone::toNeighbour, "d"},
      {"the last item gone", "d", {{"a"}, {"b"}, {"c"}}, Gone::toNeighbour, "c"},
      {"every item gone", "c", {}, Gone::toNeighbour, heading},
      {"an item gone from one item's own rows", "b", {{"a"}, {"c"}}, Gone::toFallback, heading},
      {"the focus outside the list", outside, {{"c"}}, Gone::toNeighbour, QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    QLabel* title = headingLabel(heading, KitType::headline, Ink::textPrimary, &window);
    layout->addWidget(title);
    auto* list = new QWidget(&window);
    auto* rows = new QVBoxLayout(list);
    layout->addWidget(list);
    auto* away = new LinkButton(outside, &window);
    layout->addWidget(away);
    std::vector<KeyedRow> old;
    for (const Item& item : before) {
      old.push_back({item.key, itemRow(item, list)});
      rows->addWidget(old.back().row);
    }
    showActive(window, {400, 400});
    if (c.focused == outside) {
      away->setFocus(Qt::TabFocusReason);
    } else {
      for (const KeyedRow& row : old)
        if (row.key == c.focused) linkOf(row.row)->setFocus(Qt::TabFocusReason);
    }
    std::vector<QPointer<QWidget>> going;
    for (const KeyedRow& row : old) going.emplace_back(row.row);

    testing::HeardFocus heard;
    std::vector<KeyedRow> made;
    for (const Item& item : c.after) {
      made.push_back({item.key, itemRow(item, list)});
      rows->addWidget(made.back().row);
      made.back().row->show();
    }
    replaceRows(old, made, title, c.gone);
    EXPECT_EQ(heard.landed(), c.landing.isEmpty() ? QStringList() : QStringList{c.landing});
    EXPECT_EQ(readerName(QApplication::focusWidget()), c.landing.isEmpty() ? outside : c.landing);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const QPointer<QWidget>& row : going) EXPECT_FALSE(row);
  }
}

// Content that goes out where other content comes in hands the focus
// straight to what comes (its first control, else its title), never through
// what holds them (a reader would hear that, without a name); and content
// still fading out is passed over: a second change while the first fades
// lands on what is left, and nothing is handed into what will be deleted.
TEST(LeavingFocus, TheFocusGoesStraightToWhatComesAndNeverIntoWhatFades) {
  std::vector<QWidget*> went;  // every widget the focus went to, in order
  QWidget window;
  auto* first = linkRow(QStringLiteral("first"), &window);
  showActive(window, {400, 300});
  linkOf(first)->setFocus(Qt::TabFocusReason);
  QObject::connect(qApp, &QApplication::focusChanged, &window, [&](QWidget*, QWidget* now) { went.push_back(now); });

  auto* second = linkRow(QStringLiteral("second"), &window);
  second->show();
  phaseOut(first, [first] { first->deleteLater(); }, second);
  phaseIn(second);
  EXPECT_EQ(went, std::vector<QWidget*>{linkOf(second)});

  // While the first still fades, a title alone comes in place of the second.
  went.clear();
  auto* words = new QWidget(&window);
  auto* title = new QLabel(QStringLiteral("Tercero"), words);
  words->show();
  phaseOut(second, [second] { second->deleteLater(); }, words);
  EXPECT_EQ(went, std::vector<QWidget*>{title});
  EXPECT_TRUE(first->isVisible() && second->isVisible());
  EXPECT_EQ(arrivalPlace(&window), title);
  EXPECT_FALSE(takesTab(linkOf(first)));

  testing::advance(2);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(focusInside(window), title);
}

}  // namespace
}  // namespace sorvel::design
