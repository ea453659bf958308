#include "ui/design/virtual_column.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>

#include "ui/design/file_icons.h"
#include "ui/design/motion.h"

namespace sorvel::design {
namespace {

TEST(VirtualColumn, HoldsWidgetsOnlyForTheRowsInView) {
  VirtualColumn column(
      56, 8, 16, [](QWidget* parent) { return new QLabel(parent); },
      [](QWidget* row, int index) { static_cast<QLabel*>(row)->setText(QString::number(index)); });
  column.resize(400, 300);
  column.setCount(10000);
  column.show();
  EXPECT_EQ(column.contentHeight(), 10000 * 56 + 9999 * 8 + 16);

  const auto texts = [&] {
    QStringList out;
    for (const auto& [index, row] : column.rowsInView()) {
      EXPECT_EQ(static_cast<QLabel*>(row)->text(), QString::number(index));
      out << QString::number(index);
    }
    return out;
  };
  EXPECT_EQ(texts(), (QStringList{"0", "1", "2", "3", "4"}));  // 300 / 64 rounded up
  EXPECT_EQ(column.rowsInView()[1].second->geometry(), QRect(0, 64, 400, 56));
  const int made = column.widgetsMade();
  EXPECT_LE(made, 10);

  column.verticalScrollBar()->setValue(column.verticalScrollBar()->maximum());
  EXPECT_EQ(texts().last(), QStringLiteral("9999"));
  const QRect last = column.rowsInView().back().second->geometry();
  EXPECT_EQ(last.bottom() + 1 + 16, 300);  // the bottom padding under the last row
  EXPECT_EQ(column.widgetsMade(), made);      // rows leaving the view came back into it

  column.setCount(2);
  EXPECT_EQ(texts(), (QStringList{"0", "1"}));
  column.setCount(0);
  EXPECT_TRUE(column.rowsInView().empty());
}

// A list scrolled down to its end that follows a shorter one (a search
// typed while far down Aplicaciones, a file list that lost most of its
// files) shows the new items from the top: no row is bound to a place the
// new list does not have.
TEST(VirtualColumn, AListScrolledDownFollowsAShorterOneFromItsTop) {
  std::vector<QString> items;
  VirtualColumn column(
      56, 8, 16, [](QWidget* parent) { return new QLabel(parent); },
      [&items](QWidget* row, int index) {
        if (index < 0 || std::size_t(index) >= items.size()) {
          ADD_FAILURE() << "row " << index << " bound with " << items.size() << " items";
          return;
        }
        static_cast<QLabel*>(row)->setText(items[std::size_t(index)]);
      });
  column.resize(400, 300);
  column.show();
  std::vector<QString> many;
  for (int i = 0; i < 100; ++i) many.push_back(QString::number(i));
  column.follow(items, many);
  column.verticalScrollBar()->setValue(column.verticalScrollBar()->maximum());
  ASSERT_EQ(static_cast<QLabel*>(column.rowsInView().back().second)->text(), QStringLiteral("99"));

  column.follow(items, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
  EXPECT_EQ(column.verticalScrollBar()->value(), 0);
  QStringList shown;
  for (const auto& [index, row] : column.rowsInView()) shown << static_cast<QLabel*>(row)->text();
  EXPECT_EQ(shown, (QStringList{"a", "b", "c"}));
}

// The rows a list first shows enter one after another, the delays capped
// at the given index; a row that comes into view afterwards shows at once,
// on a kept widget whose own entrance was still under way too. Showing the
// same list again replays nothing; a list that starts again enters again.
TEST(VirtualColumn, RowsEnterWithTheirListAndShowAtOnceWhenScrolledTo) {
  VirtualColumn column(
      56, 8, 16, [](QWidget* parent) { return new QLabel(parent); },
      [](QWidget* row, int index) { static_cast<QLabel*>(row)->setText(QString::number(index)); });
  column.setEntrance(2);
  column.resize(400, 300);
  column.show();
  column.setCount(100);
  const auto entering = [&] {
    QList<int> out;
    for (const auto& [index, row] : column.rowsInView())
      if (row->graphicsEffect() != nullptr) out << index;
    return out;
  };
  EXPECT_EQ(entering(), (QList<int>{0, 1, 2, 3, 4}));
  // A turn of the event loop later the list's entrance is over: rows 0 and
  // 1 leave the view while they still enter, and their widgets show rows 5
  // and 6 at once; rows 2 to 4 go on entering.
  QCoreApplication::processEvents();
  column.verticalScrollBar()->setValue(64 * 2);
  EXPECT_EQ(entering(), (QList<int>{2, 3, 4}));
  Animator::instance().finishAll();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(entering(), QList<int>());

  column.rebind();
  EXPECT_EQ(entering(), QList<int>());
  column.verticalScrollBar()->setValue(64 * 10);
  EXPECT_EQ(entering(), QList<int>());
  column.verticalScrollBar()->setValue(0);
  EXPECT_EQ(entering(), QList<int>());

  column.setCount(50);
  EXPECT_EQ(entering(), (QList<int>{0, 1, 2, 3, 4}));
  QCoreApplication::processEvents();
  column.verticalScrollBar()->setValue(64 * 20);
  EXPECT_EQ(entering(), QList<int>());
}

TEST(VirtualColumn, RowsOfTheirOwnHeightsStackAndScroll) {
  // Cards of 1, 2, 3 … lines: 40 + 20 per line.
  VirtualColumn column(
      0, 12, 16, [](QWidget* parent) { return new QLabel(parent); },
      [](QWidget* row, int index) { static_cast<QLabel*>(row)->setText(QString::number(index)); });
  column.setRowHeights([](int index) { return 40 + 20 * (index % 3 + 1); });
  column.resize(400, 200);
  column.setCount(300);
  column.show();
  // 100 rounds of 60 + 80 + 100, with 299 gaps of 12 and the padding.
  EXPECT_EQ(column.contentHeight(), 100 * 240 + 299 * 12 + 16);
  auto frames = [&] {
    std::vector<std::pair<int, QRect>> out;
    for (const auto& [index, row] : column.rowsInView()) out.emplace_back(index, row->geometry());
    return out;
  };
  EXPECT_EQ(frames(), (std::vector<std::pair<int, QRect>>{
                          {0, QRect(0, 0, 400, 60)}, {1, QRect(0, 72, 400, 80)}, {2, QRect(0, 164, 400, 100)}}));
  // Scrolled into the gap under row 1: row 1 is still the first in view.
  column.verticalScrollBar()->setValue(155);
  EXPECT_EQ(frames().front(), (std::pair<int, QRect>{1, QRect(0, 72 - 155, 400, 80)}));
  column.verticalScrollBar()->setValue(column.verticalScrollBar()->maximum());
  EXPECT_EQ(frames().back().first, 299);
  EXPECT_EQ(frames().back().second.bottom() + 1 + 16, 200);
}

// Rows each made for itself are as tall as they are at the column's width,
// made as the view comes down to them: a row in view that asks for another
// height moves the rows under it, and so does one that changed while out of
// view once it comes back; rows made again for the same list keep the
// column where it stood.
TEST(VirtualColumn, RowsMadeForThemselvesTakeTheHeightTheyAskFor) {
  VirtualColumn column(8, 16);
  column.resize(300, 200);
  column.show();
  std::vector<QPointer<QLabel>> labels(100);
  const auto rows = [&] {
    std::vector<VirtualColumn::Row> made;
    for (int i = 0; i < 100; ++i)
      made.push_back({QString::number(i), [&labels, i](QWidget* parent) {
                        auto* label = new QLabel(QStringLiteral("Fila %1").arg(i), parent);
                        label->setWordWrap(true);
                        labels[std::size_t(i)] = label;
                        return label;
                      }});
    return made;
  };
  column.setRows(rows());
  QCoreApplication::processEvents();
  EXPECT_LT(column.widgetsMade(), 100);
  const auto expectStacked = [&] {
    const auto shown = column.rowsInView();
    ASSERT_FALSE(shown.empty());
    for (std::size_t i = 1; i < shown.size(); ++i) {
      const QRect above = shown[i - 1].second->geometry();
      EXPECT_EQ(shown[i].second->y(), above.bottom() + 1 + 8) << "row " << shown[i].first;
      EXPECT_EQ(above.height(), shown[i - 1].second->heightForWidth(300)) << "row " << shown[i - 1].first;
    }
  };
  const QString longText = QStringLiteral("Una fila que ahora dice mucho más y ocupa varias líneas en la columna ") +
                           QStringLiteral("estrecha, tantas como su texto necesita a este ancho.");
  labels[1]->setText(longText);
  QCoreApplication::processEvents();
  expectStacked();

  column.verticalScrollBar()->setValue(2000);
  ASSERT_FALSE(labels[2]->isVisible());
  labels[2]->setText(longText);
  column.verticalScrollBar()->setValue(0);
  QCoreApplication::processEvents();
  expectStacked();

  column.verticalScrollBar()->setValue(300);
  const int stood = column.verticalScrollBar()->value();
  column.setRows(rows());
  QCoreApplication::processEvents();
  EXPECT_EQ(column.verticalScrollBar()->value(), stood);
  expectStacked();
}

TEST(FileIcons, TellTheTypeByTheExtensionAndAlwaysGiveAPicture) {
  EXPECT_EQ(ThemeFileIcons::iconNames(QStringLiteral("Informe.PDF")).value(0), QStringLiteral("application-pdf"));
  ThemeFileIcons icons;
  for (const char* name : {"Boda.mov", "sin extensión", "raro.zzqx"}) {
    const QPixmap picture = icons.icon(QString::fromUtf8(name), 32, 2);
    EXPECT_EQ(picture.size(), QSize(64, 64)) << name;
  }
}

}  // namespace
}  // namespace sorvel::design
