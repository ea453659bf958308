// A scrolling column that makes its rows as they come into view, between a
// link before it and a link after it in a window of 400 × 360: rows
// scrolled into view are drawn whole in the first frame, and Tab and
// Shift+Tab walk every control of every row in order, each one scrolled
// wholly into view, rows not made yet included.
#include "ui/design/row_focus.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <set>
#include <vector>

#include "ui/design/controls.h"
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
int heightOf(int index) { return 8 + (linkHeight + 4) * std::max(1, linksOf(index)); }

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

void bindRow(QWidget* row, int index) {
  auto* layout = static_cast<QVBoxLayout*>(row->layout());
  QList<LinkButton*> links = row->findChildren<LinkButton*>();
  while (links.size() < linksOf(index)) {
    auto* link = new LinkButton(QString(), row);
    link->setFixedHeight(linkHeight);
    layout->insertWidget(layout->count() - 1, link);
    links << link;
  }
  for (int j = 0; j < links.size(); ++j) {
    links[j]->setText(QStringLiteral("%1.%2").arg(index).arg(j));
    links[j]->setVisible(j < linksOf(index));
    links[j]->setEnabled(!disabledRow(index));
  }
}

// Every link Tab reaches in the column, in order.
QStringList everyLink() {
  QStringList out;
  for (int i = 0; i < rowCount; ++i)
    if (!disabledRow(i))
      for (int j = 0; j < linksOf(i); ++j) out << QStringLiteral("%1.%2").arg(i).arg(j);
  return out;
}

struct Window {
  Window() {
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    before = new LinkButton(QStringLiteral("antes"), &window);
    layout->addWidget(before);
    column = new VirtualColumn(0, 8, 16, makeRow, bindRow, &window);
    column->setRowHeights(heightOf);
    layout->addWidget(column, 1);
    after = new LinkButton(QStringLiteral("después"), &window);
    layout->addWidget(after);
    column->setCount(rowCount);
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
    if (column->isAncestorOf(now)) {
      const QRect at(now->mapTo(column->viewport(), QPoint(0, 0)), now->size());
      EXPECT_TRUE(column->viewport()->rect().contains(at)) << now->text().toStdString();
    }
    return now->text();
  }

  QWidget window;
  LinkButton* before;
  VirtualColumn* column;
  LinkButton* after;
};

// From the link before the column Tab reaches every link of every row in
// order, the column scrolled to each, then the link after it; Shift+Tab
// comes back the same way. Rows without links or with disabled ones are
// passed over, and in the tall row each link is scrolled into view in turn.
TEST(RowFocus, TabAndShiftTabWalkEveryRowInOrder) {
  Window w;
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

// Tab into the column reaches the first row in view, Shift+Tab into it
// the last; from the column itself (its row scrolled away with the focus)
// Tab goes on into the rows in view.
TEST(RowFocus, TheKeyboardComesInWhereTheViewStands) {
  Window w;
  w.column->verticalScrollBar()->setValue(heightOf(0) + 8 + heightOf(1) + 8);  // row 2 at the top
  w.before->setFocus(Qt::OtherFocusReason);
  EXPECT_EQ(w.press(true), QStringLiteral("2.0"));
  w.after->setFocus(Qt::OtherFocusReason);
  const QString last = w.press(false);
  const int lastRow = last.section(QLatin1Char('.'), 0, 0).toInt();
  EXPECT_GE(lastRow, 4);
  EXPECT_EQ(last.section(QLatin1Char('.'), 1).toInt(), linksOf(lastRow) - 1);

  w.column->verticalScrollBar()->setValue(1500);  // the row holding the focus leaves the view
  ASSERT_EQ(focusInside(w.window), w.column);
  const int top = w.column->rowsInView().front().first;
  const QString next = w.press(true);
  EXPECT_GE(next.section(QLatin1Char('.'), 0, 0).toInt(), top);
  EXPECT_LE(next.section(QLatin1Char('.'), 0, 0).toInt(), top + 1);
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

}  // namespace
}  // namespace sorvel::design
