#include "ui/design/scrolling.h"

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QVBoxLayout>

namespace sorvel::design {
namespace {

// A page painted red with a scrolled column of one small card: everywhere
// but the card, the red page must show.
TEST(Scrolling, TheColumnBetweenTheCardsShowsThePage) {
  QWidget page;
  page.resize(200, 200);
  QPalette red = page.palette();
  red.setColor(QPalette::Window, Qt::red);
  page.setPalette(red);
  page.setAutoFillBackground(true);
  auto* area = new QScrollArea(&page);
  area->setGeometry(page.rect());
  makeClear(area);
  auto* column = new QWidget();
  QPalette dark = column->palette();
  dark.setColor(QPalette::Window, Qt::black);
  column->setPalette(dark);
  auto* layout = new QVBoxLayout(column);
  auto* card = new QWidget();
  card->setFixedSize(50, 50);
  card->setPalette(dark);
  card->setAutoFillBackground(true);
  layout->addWidget(card);
  layout->addStretch(1);
  setClearWidget(area, column);
  page.show();
  const QImage drawn = page.grab().toImage();
  EXPECT_EQ(QColor(drawn.pixel(150, 150)), QColor(Qt::red));
  EXPECT_EQ(QColor(drawn.pixel(card->mapTo(&page, QPoint(25, 25)))), QColor(Qt::black));
}

// A column taller than its area shows the kit's bar: 10 across, the page
// showing through it but for a thin capsule thumb in the palette's text
// colour, no arrow buttons at its ends; its geometry answers clicks too.
TEST(Scrolling, AColumnThatScrollsShowsTheKitsThinBar) {
  QWidget page;
  page.resize(200, 200);
  QPalette red = page.palette();
  red.setColor(QPalette::Window, Qt::red);
  red.setColor(QPalette::WindowText, Qt::white);
  page.setPalette(red);
  page.setAutoFillBackground(true);
  auto* area = new QScrollArea(&page);
  area->setGeometry(page.rect());
  makeClear(area, Qt::ScrollBarAsNeeded);
  auto* column = new QWidget();
  column->setFixedHeight(1000);
  setClearWidget(area, column);
  page.show();
  QScrollBar* bar = area->verticalScrollBar();
  ASSERT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->width(), 10);
  const QImage drawn = page.grab().toImage();
  const QRect box(bar->mapTo(&page, QPoint()), bar->size());
  // The thumb, a fifth of the bar at the top: white over the page.
  const QColor thumb = drawn.pixelColor(box.center().x(), box.top() + 12);
  EXPECT_EQ(thumb.red(), 255);
  EXPECT_GT(thumb.green(), 40);
  EXPECT_EQ(thumb.green(), thumb.blue());
  // Beside the thumb and down the rest of the bar, to its very end: the page.
  for (const QPoint at : {QPoint(box.left(), box.top() + 12), QPoint(box.center().x(), box.bottom() - 2),
                          QPoint(box.center().x(), box.center().y())})
    EXPECT_EQ(drawn.pixelColor(at), QColor(Qt::red)) << at.x() << "," << at.y();
  // A click near the bottom end pages down; there is no arrow to step by a line.
  QStyleOptionSlider option;
  option.initFrom(bar);
  option.orientation = Qt::Vertical;
  option.minimum = bar->minimum();
  option.maximum = bar->maximum();
  option.pageStep = bar->pageStep();
  option.sliderPosition = bar->value();
  EXPECT_EQ(bar->style()->hitTestComplexControl(QStyle::CC_ScrollBar, &option, QPoint(5, bar->height() - 3), bar),
            QStyle::SC_ScrollBarAddPage);
  EXPECT_TRUE(bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddLine, bar).isEmpty());
}

}  // namespace
}  // namespace sorvel::design
