// A row whose parts share its width evenly, whatever they would like: in
// halves, a part with a wide least taking it and the other the rest, a
// hidden part taking nothing, and as tall as its tallest part at its share.
#include "ui/design/even_row.h"

#include <gtest/gtest.h>

#include <QLabel>

#include "ui/design/line_text.h"
#include "ui/design/tests/widget_grab.h"

namespace sorvel::design {
namespace {

TEST(EvenRow, PartsShareTheRowEvenlyWhateverTheirTexts) {
  struct Case {
    const char* what;
    int width;
    int leastLeft;  // the left part's least width
    bool rightShown;
    int left, right;  // the widths they get
  };
  for (const Case& c : {
           Case{"halves", 868, 0, true, 426, 426},
           Case{"an odd pixel to the last part", 869, 0, true, 426, 427},
           Case{"a least wider than a half", 700, 500, true, 500, 184},
           Case{"a hidden part takes nothing", 700, 0, false, 700, 0},
       }) {
    SCOPED_TRACE(c.what);
    QWidget window;
    auto* row = new EvenRow(16, &window);
    // A long name on the left, which would like far more than a half.
    auto* left = new LineText(QStringLiteral("Portátil de María José Fernández-Villaverde — Estudio de fotografía"),
                              KitType::headline, Ink::textPrimary, Qt::ElideRight, &window);
    left->setMinimumWidth(c.leastLeft);
    auto* right = new QWidget(&window);
    row->addWidget(left);
    row->addWidget(right);
    right->setVisible(c.rightShown);
    testing::grabAt(window, {c.width, 100});
    EXPECT_EQ(left->width(), c.left);
    if (c.rightShown) {
      EXPECT_EQ(right->width(), c.right);
      EXPECT_EQ(right->x(), c.left + 16);
      EXPECT_EQ(right->height(), 100);
    }
  }
}

// The row is as tall as the tallest part at the width it gets: a wrapping
// text in a half takes the lines it needs there, not at its whole width.
TEST(EvenRow, IsAsTallAsItsTallestPartAtItsShare) {
  QWidget window;
  auto* row = new EvenRow(16, &window);
  auto* words = new QLabel(QStringLiteral("Comprueba las defensas de macOS y quién usa tu cámara o micrófono, "
                                          "y revisa los permisos que diste a cada app."),
                           &window);
  words->setWordWrap(true);
  row->addWidget(new QWidget(&window));
  row->addWidget(words);
  ASSERT_TRUE(row->hasHeightForWidth());
  for (const int width : {300, 500, 900}) {
    const int share = (width - 16) / 2;
    EXPECT_EQ(row->heightForWidth(width), words->heightForWidth(width - 16 - share)) << width;
  }
}

}  // namespace
}  // namespace sorvel::design
