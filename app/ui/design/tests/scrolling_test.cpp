#include "ui/design/scrolling.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace sorvel::design
