#pragma once
// Checks of what a page shows whole: a text all of whose letters a widget
// (a card's label) paints inside itself, and cards that keep to their room without one on
// another.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>
#include <vector>

#include "ui/devtools/painted_text.h"

namespace sorvel::design::testing {

// `widget` paints the whole of `text`: its painted lines, read in order,
// hold every letter (the spaces where lines break aside), and the ink of
// each lies across the widget's width, none of it cut by its sides.
inline void expectPaintedWhole(QWidget& widget, const QString& text) {
  QString read;
  for (const devtools::PaintedText& line : devtools::paintedTexts(widget)) {
    EXPECT_GE(line.ink.left(), -1.0) << line.text.toStdString();
    EXPECT_LE(line.ink.right(), widget.width() + 1.0) << line.text.toStdString();
    read += line.text;
  }
  EXPECT_EQ(read.remove(QLatin1Char(' ')), QString(text).remove(QLatin1Char(' ')));
}

// Of `card`'s labels, the one that says `text` lies inside the card and
// paints the whole of it.
inline void expectLabelWhole(QWidget& card, const QString& text) {
  QLabel* said = nullptr;
  for (QLabel* label : card.findChildren<QLabel*>())
    if (label->text() == text) said = label;
  ASSERT_TRUE(said) << text.toStdString();
  EXPECT_TRUE(card.rect().contains(QRect(said->mapTo(&card, QPoint()), said->size())));
  expectPaintedWhole(*said, text);
}

// `items` (children of one widget, in its coordinates) lie across `room`'s
// width, and no two overlap.
inline void expectApartWithin(const std::vector<const QWidget*>& items, const QRect& room) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    const QRect box = items[i]->geometry();
    EXPECT_GE(box.left(), room.left()) << items[i]->objectName().toStdString();
    EXPECT_LE(box.right(), room.right()) << items[i]->objectName().toStdString();
    for (std::size_t j = i + 1; j < items.size(); ++j)
      EXPECT_FALSE(box.intersects(items[j]->geometry()))
          << items[i]->objectName().toStdString() << " on " << items[j]->objectName().toStdString();
  }
}

}  // namespace sorvel::design::testing
