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

// A row taken away while its link holds the focus: the focus goes where it
// is told, by default to the next row's link below the fold (where Qt would
// scroll to), else the link of the row before it, never to what holds the
// rows, which a reader hears as nothing; and the column stays where it was.
TEST(LeavingFocus, ARetiredRowHandsTheFocusOnWithoutScrolling) {
  const struct {
    const char* name;
    int retired;
    int told;  // the row whose link is given, else -1
    int landing;
  } cases[] = {
      {"told the next row", 9, 10, 10},
      {"told nothing", 9, -1, 10},
      {"the last row, told nothing", 29, -1, 28},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScrolledCards column(30);
    if (c.retired == 29) column.area->verticalScrollBar()->setValue(column.area->verticalScrollBar()->maximum());
    const int scrolled = column.scrolled();
    linkOf(column.rows[std::size_t(c.retired)])->setFocus(Qt::TabFocusReason);
    testing::HeardFocus heard;
    retire(column.rows[std::size_t(c.retired)], c.told < 0 ? nullptr : linkOf(column.rows[std::size_t(c.told)]));
    EXPECT_EQ(focusInside(column.window), linkOf(column.rows[std::size_t(c.landing)]));
    EXPECT_EQ(heard.landed(), QStringList{QString::number(c.landing)});
    EXPECT_EQ(column.scrolled(), scrolled);
  }
}

// Rows of the row list going out (on the spring or at once) or made again
// while they hold the focus: the focus goes to the next row that stays,
// else the one before it, else to the next control around the list (never
// to the list itself, which has no name), at once; nothing scrolls.
TEST(LeavingFocus, ARowListHandsTheFocusToTheRowThatStays) {
  const QStringList keys{"a", "b", "c", "d"};
  struct Case {
    const char* name;
    QString focused;
    QStringList after;  // the keys listed next; none: "c" made again
    QString expected;   // the row whose link takes the focus; empty: a row of the column around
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
      // With no row left, a link of the column's own rows around the list.
      QWidget* expected = c.expected.isEmpty() ? nullptr : linkOf(list->row(c.expected));
      const auto landed = [&] {
        QWidget* now = focusInside(column.window);
        if (expected) {
          EXPECT_EQ(now, expected);
        } else {
          EXPECT_TRUE(now && qobject_cast<LinkButton*>(now) && !list->isAncestorOf(now)) << readerName(now).toStdString();
        }
      };
      landed();
      EXPECT_EQ(column.scrolled(), 200);
      testing::advance(2);
      QCoreApplication::processEvents();
      landed();
      EXPECT_TRUE(!old || !old->isVisible());
    }
  }
}

// The scrolling column's rows are kept for other rows, but the row holding
// the focus keeps it with its item: scrolled out of view it stays made,
// showing its item, and Tab goes on from there to the next item; when the
// list starts again with other items, the focus moves once, to the row of
// the same item, else to the row now in its place; a link hidden in a row
// hands it to the next row's link. Never to the column, which a reader
// hears as nothing.
TEST(LeavingFocus, AScrollingColumnKeepsTheFocusWithItsItem) {
  std::vector<QString> items;
  for (int i = 0; i < 100; ++i) items.push_back(QStringLiteral("item ") + QString::number(i));
  std::vector<QString> held;
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* column = new VirtualColumn(
      40, 8, 16, [](QWidget* parent) { return linkRow(QString(), parent); },
      [&](QWidget* row, int index) { linkOf(row)->setText(held[std::size_t(index)]); });
  layout->addWidget(column);
  column->follow(held, items);
  showActive(window, {400, 300});
  const auto rowShowing = [&](const QString& item) -> QWidget* {
    for (const auto& [index, row] : column->rowsHeld())
      if (held[std::size_t(index)] == item) return row;
    return nullptr;
  };
  const auto focusedName = [&] { return readerName(focusInside(*column)); };
  testing::HeardFocus heard;

  linkOf(rowShowing(QStringLiteral("item 2")))->setFocus(Qt::TabFocusReason);
  heard.clear();
  testing::turnWheel(*column, 5);
  EXPECT_EQ(focusedName(), QStringLiteral("item 2"));
  EXPECT_EQ(heard.landed(), QStringList());
  testing::press(Qt::Key_Tab);
  EXPECT_EQ(focusedName(), QStringLiteral("item 3"));
  EXPECT_TRUE(column->viewport()->rect().contains(
      QRect(focusInside(*column)->mapTo(column->viewport(), QPoint(0, 0)), focusInside(*column)->size())));

  const struct {
    const char* name;
    QString focused;
    std::function<std::vector<QString>()> other;
    QString landing;
  } starts[] = {
      {"the same item elsewhere", "item 6", [&] { return std::vector<QString>(items.rbegin(), items.rend()); },
       "item 6"},
      {"its item gone", "item 94",
       [&] {
         std::vector<QString> fewer = held;
         fewer.erase(std::find(fewer.begin(), fewer.end(), QStringLiteral("item 94")));
         return fewer;
       },
       "item 93"},
  };
  for (const auto& c : starts) {
    SCOPED_TRACE(c.name);
    QWidget* row = column->bringRow(int(std::find(held.begin(), held.end(), c.focused) - held.begin()));
    ASSERT_TRUE(row);
    linkOf(row)->setFocus(Qt::TabFocusReason);
    heard.clear();
    column->follow(held, c.other());
    EXPECT_EQ(heard.landed(), QStringList{c.landing});
    EXPECT_EQ(focusedName(), c.landing);
  }

  QWidget* row = column->rowsInView().front().second;
  const QString next = readerName(linkOf(column->rowsInView()[1].second));
  linkOf(row)->setFocus(Qt::TabFocusReason);
  heard.clear();
  linkOf(row)->hide();
  EXPECT_EQ(heard.landed(), QStringList{next});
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

// Content swapped out (a pane for another item) gives the focus, as it
// starts to go, to the control beside it: a keyboard user is not left on
// what fades, nor on what holds it, nor without a focus once it is deleted.
TEST(LeavingFocus, ContentSwappedOutGivesTheFocusToTheControlBesideIt) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* pane = linkRow(QStringLiteral("pane"), &window);
  auto* beside = new LinkButton(QStringLiteral("beside"), &window);
  layout->addWidget(pane);
  layout->addWidget(beside);
  showActive(window, {400, 300});
  linkOf(pane)->setFocus(Qt::TabFocusReason);
  const QPointer<QWidget> gone = pane;
  swapOut(pane, {12, 0}, Motion::rearrange, [pane] { pane->deleteLater(); });
  EXPECT_EQ(focusInside(window), beside);
  testing::advance(2);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(gone);
  EXPECT_EQ(focusInside(window), beside);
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
