#include "ui/design/hero_row.h"

#include <gtest/gtest.h>

#include <QVBoxLayout>

#include "ui/design/hero_art.h"
#include "ui/design/line_text.h"
#include "ui/design/tests/grab.h"

namespace sorvel::design {
namespace {

using testing::grabAt;

// A column of one line of text beside 300 px art, in rows of several
// widths. Claiming only its least, the column takes what is left beside
// the whole slot and its line is cut while the art could still give way.
// Claiming what its line says, the slot narrows until the line is whole,
// or, when even the least slot leaves too little, down to the least slot,
// and only then is the line cut. A short line leaves the art its slot.
TEST(HeroRow, AColumnClaimingItsWholeRowsHasTheArtGiveWayFirst) {
  const QString longLine = QStringLiteral("Caché de npm, Caché de Cargo (Rust), Cachés de Gradle");
  const QString shortLine = QStringLiteral("Cachés de usuario");
  const int longWidth = LineText(longLine, KitType::meta, Ink::textTertiary).sizeHint().width();
  const int gap = HeroRow::gap;
  struct Case {
    const char* name;
    HeroRow::Claim claim;
    QString text;
    int width;
    bool whole;  // the line shows all its text
    int slot;    // the slot's width; 0: between the least and the whole slot
  };
  for (const Case& c :
       {Case{"least", HeroRow::Claim::least, longLine, HeroRow::slot + gap + longWidth / 2, false, HeroRow::slot},
        Case{"whole, room to give", HeroRow::Claim::whole, longLine, 300 + gap + longWidth, true, 0},
        Case{"whole, no more room", HeroRow::Claim::whole, longLine, HeroRow::leastSlot + gap + longWidth / 2, false,
             HeroRow::leastSlot},
        Case{"whole, short line", HeroRow::Claim::whole, shortLine, HeroRow::slot + gap + longWidth / 2, true,
             HeroRow::slot}}) {
    SCOPED_TRACE(c.name);
    QWidget page;
    auto* art = new HeroArt(Art::module(kit::Module::tuneup), WorldPalette::tuneup, HeroArt::Mode::idle, 300, &page);
    auto* column = new QWidget(&page);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* line = new LineText(c.text, KitType::meta, Ink::textTertiary, Qt::ElideRight, column);
    layout->addWidget(line);
    auto* row = new HeroRow(&page, art, column, 520, Qt::AlignVCenter, c.claim);
    page.show();
    grabAt(page, {c.width, 400});
    const int slot = column->x() - HeroRow::gap;
    EXPECT_EQ(line->shownText() == line->text(), c.whole) << line->shownText().toStdString();
    EXPECT_EQ(slot, HeroRow::slotWidth(c.width, row->columnClaim()));
    if (c.slot) {
      EXPECT_EQ(slot, c.slot);
    } else {
      EXPECT_GT(slot, HeroRow::leastSlot);
      EXPECT_LT(slot, HeroRow::slot);
      // No wider than the line needs: the art keeps all the rest.
      EXPECT_EQ(column->width(), line->sizeHint().width());
    }
    // The art keeps its share of the slot; the column stays inside the row.
    EXPECT_NEAR(art->artSize(), 300.0 * slot / HeroRow::slot, 0.5);
    EXPECT_LE(column->geometry().right(), c.width - 1);
  }
}

}  // namespace
}  // namespace sorvel::design
