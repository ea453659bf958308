// The cloud page grabbed offscreen at a fixed size: the strip and its cards,
// the file rows, the empty list, the state without any cloud, and the
// magnifier that shows only under the pointer. The list of files entered
// by the keyboard from outside it.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QVBoxLayout>
#include <tuple>

#include "kit/core/feedback.h"
#include "kit/core/file_reveal.h"
#include "kit/core/settings.h"
#include "kit/core/wall_clock.h"
#include "ui/cloud/cloud_results.h"
#include "ui/design/file_row.h"
#include "ui/design/hero_row.h"
#include "ui/design/kit_type.h"
#include "ui/design/tests/focus_checks.h"
#include "ui/design/tests/widget_grab.h"

namespace sorvel::cloud {
namespace {

using design::testing::accessibleTexts;

// Lets pending layout and show requests run, then grabs.
QImage grabAt(QWidget& widget, QSize size) {
  widget.resize(size);
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  return design::testing::grabAt(widget, size);
}
using kit::CloudFile;
using kit::CloudReport;
using kit::CloudSummary;

const QSize pageSize(884, 560);
const QString storage = QStringLiteral("/home/ana/Library/CloudStorage");
const QDateTime now = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);

// Writes a grab as <name>.png into $SORVEL_GRAB_DIR when it is set.
void keep(const QImage& image, const char* name) {
  const QString folder = qEnvironmentVariable("SORVEL_GRAB_DIR");
  if (!folder.isEmpty()) image.save(folder + "/cloud-" + QLatin1String(name) + ".png");
}

class RevealLog : public kit::FileRevealer {
 public:
  void reveal(const QString& path) override { paths << path; }
  QStringList paths;
};

class CloudPageTest : public ::testing::Test {
 protected:
  CloudPageTest() : settings(dir.filePath("settings.json")), feedback(settings, std::make_shared<kit::SoundLog>()) {
    // The page draws on its module's canvas: here the grab's night colour.
    page.setAttribute(Qt::WA_TranslucentBackground);
    page.resize(pageSize);
    page.show();
  }

  // `providers` providers "P1"…; provider i holds `files[i]` listed files of 6 MB + i MB.
  static CloudReport report(const std::vector<int>& files) {
    CloudReport r;
    for (std::size_t i = 0; i < files.size(); ++i) {
      const QString root = storage + "/P" + QString::number(i + 1);
      CloudSummary summary{{root, "P" + QString::number(i + 1)}, 0, 0, std::int64_t(12345 * i)};
      for (int f = 0; f < files[i]; ++f) {
        const std::uint64_t bytes = 6000000 + 1000000 * i;
        r.files.push_back({root + "/file" + QString::number(f) + ".pdf", bytes, root, now.addMonths(-7)});
        summary.localBytes += bytes;
        summary.localFiles += 1;
      }
      r.summaries.push_back(summary);
    }
    std::stable_sort(r.files.begin(), r.files.end(),
                     [](const CloudFile& a, const CloudFile& b) { return a.bytes > b.bytes; });
    return r;
  }
  void showReport(const CloudReport& r) {
    session.setReport(r);
    session.setPhase(kit::CloudPhaseKind::ready);
  }
  QStringList cardNames() {
    QStringList names;
    for (ProviderCard* card : page.strip()->cards()) names << card->name();
    return names;
  }
  QStringList rowNames() {
    QStringList names;
    for (const auto& [index, row] : page.list()->column()->rowsInView())
      names << static_cast<design::FileRow*>(row)->file().path.mid(storage.size() + 1);
    return names;
  }

  kit::WallClock::Fixed clock{now};
  QTemporaryDir dir;
  kit::Settings settings;
  kit::Feedback feedback;
  kit::CloudSession session{QStringLiteral("/home/ana"), feedback};
  CloudResults page{session};
};

TEST_F(CloudPageTest, SixProvidersGiveAllAndFourCardsAndTheRestOnlyUnderAll) {
  showReport(report({0, 0, 0, 0, 1, 1}));
  keep(grabAt(page, pageSize), "six-providers");
  EXPECT_EQ(cardNames(), (QStringList{"Todas", "P1", "P2", "P3", "P4"}));
  const auto& cards = page.strip()->cards();
  EXPECT_TRUE(cards[0]->selected());
  EXPECT_TRUE(accessibleTexts(page).contains(QStringLiteral("Todas, 21,0 MB, 6 nubes")));
  EXPECT_TRUE(accessibleTexts(page).contains(QStringLiteral("P3, 0 B, 24.690 solo en la nube")));
  EXPECT_EQ(rowNames(), (QStringList{"P6/file0.pdf", "P5/file0.pdf"}));
  // The cards share the width equally.
  for (std::size_t i = 1; i < cards.size(); ++i) {
    EXPECT_NEAR(cards[i]->width(), cards[0]->width(), 1);
    EXPECT_EQ(cards[i]->x() - cards[i - 1]->geometry().right() - 1, ProviderStrip::spacing);
  }
  EXPECT_EQ(cards.back()->geometry().right() + 1, pageSize.width());
}

TEST_F(CloudPageTest, OneCloudReadsSingular) {
  showReport(report({1}));
  EXPECT_TRUE(accessibleTexts(page).contains(QStringLiteral("Todas, 6,0 MB, 1 nube")));
}

TEST_F(CloudPageTest, ACardFiltersTheListButNotTheFigure) {
  showReport(report({2, 1, 0}));
  session.setSelection({storage + "/P1/file0.pdf", storage + "/P2/file0.pdf"});
  keep(grabAt(page, pageSize), "results");
  EXPECT_EQ(page.figure()->bytes(), 13000000u);
  EXPECT_EQ(page.total()->text(), QStringLiteral("19,0 MB descargados en total"));
  // The total sits on the figure's baseline, at the right edge.
  const QRect total = page.total()->geometry();
  EXPECT_EQ(total.right() + 1, pageSize.width());
  EXPECT_NEAR(total.top() + QFontMetricsF(page.total()->font()).ascent(),
              design::KitText("0", design::KitType::number).ascent(), 1.5);
  EXPECT_EQ(rowNames(), (QStringList{"P2/file0.pdf", "P1/file0.pdf", "P1/file1.pdf"}));

  page.strip()->cards()[1]->click();
  grabAt(page, pageSize);
  EXPECT_EQ(session.provider(), storage + "/P1");
  EXPECT_TRUE(page.strip()->cards()[1]->selected());
  EXPECT_FALSE(page.strip()->cards()[0]->selected());
  EXPECT_EQ(rowNames(), (QStringList{"P1/file0.pdf", "P1/file1.pdf"}));
  EXPECT_EQ(page.figure()->bytes(), 13000000u);
  page.strip()->cards()[1]->click();  // choosing it again keeps it
  EXPECT_TRUE(page.strip()->cards()[1]->selected());

  // A provider without listed files shows the empty text under the strip.
  page.strip()->cards()[3]->click();
  grabAt(page, pageSize);
  EXPECT_TRUE(page.list()->showsEmptyText());
  EXPECT_TRUE(page.list()->emptyText()->isVisible());
  EXPECT_GT(page.list()->emptyText()->mapTo(&page, QPoint()).y(), page.strip()->geometry().bottom());
  EXPECT_EQ(page.list()->emptyText()->text(),
            QStringLiteral("Nada descargado de más de 5 MB: tus nubes ya ocupan poco en este Mac."));

  page.strip()->cards()[0]->click();
  EXPECT_EQ(session.provider(), std::nullopt);
}

TEST_F(CloudPageTest, ProvidersWithoutBigFilesShowTheEmptyText) {
  showReport(report({0, 0}));
  grabAt(page, pageSize);
  EXPECT_FALSE(page.showsNoCloud());
  EXPECT_TRUE(page.list()->showsEmptyText());
  EXPECT_EQ(page.strip()->cards().size(), 3u);
}

TEST_F(CloudPageTest, NoCloudFolderShowsNoCloud) {
  showReport(CloudReport{});
  keep(grabAt(page, pageSize), "no-cloud");
  EXPECT_TRUE(page.showsNoCloud());
  const QStringList texts = accessibleTexts(page);
  EXPECT_TRUE(texts.contains(QStringLiteral("No hay ninguna nube en este Mac")));
  EXPECT_FALSE(texts.contains(QStringLiteral("Todas, 0 B, 0 nubes")));
  EXPECT_EQ(page.noCloud()->title()->textFormat(), Qt::PlainText);
  // The words start after the 420-wide artwork and the 48 gap.
  EXPECT_EQ(page.noCloud()->title()->mapTo(page.noCloud(), QPoint()).x(), design::HeroRow::slot + design::HeroRow::gap);
  EXPECT_LE(page.noCloud()->body()->width(), NoCloud::textWidth);
}

TEST_F(CloudPageTest, RowsShowNameProviderLineSizeAndTheirTick) {
  CloudReport r = report({1, 1});
  r.files[1].modified.reset();                   // P1's file: no date
  r.files[0].providerID = storage + "/Unknown";  // P2's file: a provider the report lacks
  showReport(r);
  session.setSelection({r.files[1].path});
  grabAt(page, pageSize);
  const auto rows = page.list()->column()->rowsInView();
  ASSERT_EQ(rows.size(), 2u);
  auto* unknown = static_cast<design::FileRow*>(rows[0].second);
  auto* dateless = static_cast<design::FileRow*>(rows[1].second);
  EXPECT_EQ(unknown->file().meta, QStringLiteral(" · modificado hace 7 meses"));
  EXPECT_EQ(dateless->file().meta, QStringLiteral("P1"));
  EXPECT_FALSE(unknown->checkbox()->isChecked());
  EXPECT_TRUE(dateless->checkbox()->isChecked());
  EXPECT_EQ(rows[1].second->geometry().top() - rows[0].second->geometry().bottom() - 1, CloudFileList::rowSpacing);
  EXPECT_TRUE(accessibleTexts(page).contains(QStringLiteral("file0.pdf, P1, 6,0 MB")));

  unknown->checkbox()->click();
  EXPECT_TRUE(session.selection().contains(r.files[0].path));
  EXPECT_EQ(page.figure()->bytes(), 13000000u);
}

TEST_F(CloudPageTest, TheMagnifierShowsOnlyUnderThePointerAndRevealsTheFile) {
  showReport(report({1}));
  RevealLog log;
  kit::FileRevealer::install(&log);
  grabAt(page, pageSize);
  auto* row = static_cast<design::FileRow*>(page.list()->column()->rowsInView()[0].second);
  const QRect button = row->revealButton()->geometry();
  const auto inked = [&](const QImage& image) {
    const QRect area(row->mapTo(&page, button.topLeft()), button.size());
    int lit = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) lit += qGray(image.pixel(x, y)) > 90;
    return lit;
  };
  const int before = inked(grabAt(page, pageSize));
  design::testing::hover(*row, QPointF(10, 10));
  const QImage hovered = grabAt(page, pageSize);
  keep(hovered, "hovered-row");
  EXPECT_TRUE(row->hovering());
  EXPECT_EQ(row->revealButton()->geometry(), button);  // the row does not move
  EXPECT_GT(inked(hovered), before + 5);
  EXPECT_EQ(row->revealButton()->toolTip(), QStringLiteral("Mostrar en Finder"));

  row->revealButton()->click();
  EXPECT_EQ(log.paths, QStringList{storage + "/P1/file0.pdf"});
  kit::FileRevealer::install(nullptr);

  // It goes with the row's eased hover: part-way out it is drawn fainter.
  design::testing::unhover(*row);
  design::testing::advance(0.05);
  EXPECT_GT(row->revealButton()->shown(), 0.1);
  EXPECT_LT(row->revealButton()->shown(), 0.9);
  const int going = inked(design::testing::grabPartWay(page));
  EXPECT_LT(going, inked(hovered));
  design::testing::advance(1);
  EXPECT_EQ(inked(design::testing::grabPartWay(page)), before);
}

// 40 files between a link before and a link after the list, in the room
// the page gives it: Tab from the link before comes into the list at the
// first file's box, Shift+Tab from the link after at the last file's
// magnifier, however far the list stands scrolled; End and Home move the
// list to its end and back.
TEST_F(CloudPageTest, TheFilesAreEnteredAtTheirEnds) {
  // Files can be shown: every row offers its magnifier to the keyboard.
  struct Shown : RevealLog {
    Shown() { install(this); }
    ~Shown() override { install(nullptr); }
  } shown;
  showReport(report({40}));
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* before = new design::LinkButton(QStringLiteral("antes"), &window);
  layout->addWidget(before);
  auto* list = new CloudFileList(session, &window);
  layout->addWidget(list, 1);
  auto* after = new design::LinkButton(QStringLiteral("después"), &window);
  layout->addWidget(after);
  design::testing::showActive(window, {684, 320});
  const auto name = [](QWidget* w) {
    for (QWidget* up = w; up; up = up->parentWidget())
      if (auto* row = qobject_cast<design::FileRow*>(up))
        return row->file().path.section(QLatin1Char('/'), -1) +
               (w == row->checkbox() ? QStringLiteral(" (casilla)") : QStringLiteral(" (mostrar)"));
    return QStringLiteral("(%1)").arg(w->metaObject()->className());
  };
  const std::vector<kit::CloudFile> files = session.visibleFiles();
  ASSERT_EQ(files.size(), 40u);
  design::testing::expectEnteredAtItsEnds(*list->column(), *before, *after,
                                          files.front().path.section(QLatin1Char('/'), -1) + " (casilla)",
                                          files.back().path.section(QLatin1Char('/'), -1) + " (mostrar)", name);
}

// New figures for the providers shown change their cards in place: each
// card stays and its bytes roll from the figure it showed to the new one;
// settled, the strip is the one built on the new report. With less motion
// the new figures show at once.
TEST_F(CloudPageTest, ACardsBytesRollToTheirNewFigure) {
  for (const bool reduce : {false, true}) {
    SCOPED_TRACE(reduce ? "less motion" : "motion");
    design::testing::ReducedMotion preference(reduce);
    showReport(report({2, 1}));
    const QRect strip = page.strip()->geometry();
    const QImage before = grabAt(page, pageSize).copy(strip);
    const std::vector<ProviderCard*> cards = page.strip()->cards();
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_EQ(cards[1]->figureText(), QStringLiteral("12,0 MB"));

    showReport(report({1, 1}));  // P1 keeps one file of 6 MB
    EXPECT_EQ(page.strip()->cards(), cards);
    design::testing::advance(0.1);
    const QImage partWay = design::testing::grabPartWay(page).copy(strip);
    const QString p1 = cards[1]->figureText(), all = cards[0]->figureText();
    design::testing::advance(1);
    EXPECT_TRUE(design::Animator::instance().idle());
    const QImage settled = grabAt(page, pageSize).copy(strip);
    EXPECT_EQ(cards[1]->figureText(), QStringLiteral("6,0 MB"));
    EXPECT_EQ(cards[0]->figureText(), QStringLiteral("13,0 MB"));
    EXPECT_EQ(cards[2]->figureText(), QStringLiteral("7,0 MB"));
    if (reduce) {
      EXPECT_EQ(p1, QStringLiteral("6,0 MB"));
      EXPECT_EQ(partWay, settled);
    } else {
      for (const auto& [shown, from, to] : {std::tuple(p1, 12.0, 6.0), std::tuple(all, 19.0, 13.0)}) {
        SCOPED_TRACE(shown.toStdString());
        ASSERT_TRUE(shown.endsWith(QStringLiteral(" MB")));
        const double mb = QString(shown).chopped(3).replace(',', '.').toDouble();
        EXPECT_LT(mb, from - 0.3);
        EXPECT_GT(mb, to + 0.3);
      }
      EXPECT_NE(partWay, before);
      EXPECT_NE(partWay, settled);
    }
    CloudResults still{session};
    still.setAttribute(Qt::WA_TranslucentBackground);
    still.resize(pageSize);
    still.show();
    EXPECT_EQ(settled, grabAt(still, pageSize).copy(strip));
  }
}

TEST_F(CloudPageTest, ASelectedCardIsBrighterThanTheOthers) {
  showReport(report({1, 1}));
  session.setProvider(storage + "/P2");
  const QImage image = grabAt(page, pageSize);
  const auto& cards = page.strip()->cards();
  const auto fill = [&](ProviderCard* card) {
    const QPoint at = card->mapTo(&page, QPoint(card->width() - 20, card->height() / 2));
    return qGray(image.pixel(at));
  };
  EXPECT_GT(fill(cards[2]), fill(cards[1]) + 5);
  EXPECT_EQ(cards[2]->selected(), true);
}

// Choosing a provider turns the cards' looks over on the strip's spring:
// part way, the card left and the card chosen both sit between resting and
// selected; once settled, the strip is the one a page built with that
// choice shows.
TEST_F(CloudPageTest, AChosenProviderSpringsTheCardsAcross) {
  showReport(report({1, 1}));
  const QRect strip = page.strip()->geometry();
  const QImage before = grabAt(page, pageSize).copy(strip);
  const auto& cards = page.strip()->cards();
  ASSERT_EQ(cards.size(), 3u);
  // The chosen card's fill, right of its texts.
  const QPoint fill = cards[2]->geometry().topRight() + QPoint(-20, cards[2]->height() / 2);

  cards[2]->click();
  design::testing::advance(0.06);
  EXPECT_TRUE(cards[2]->selected());
  for (ProviderCard* card : {cards[0], cards[2]}) {
    EXPECT_GT(card->selectedLook(), 0.05) << card->name().toStdString();
    EXPECT_LT(card->selectedLook(), 0.95) << card->name().toStdString();
  }
  const QImage partWay = design::testing::grabPartWay(page).copy(strip);

  // Left to run, the spring ends on its own and nothing ticks after it.
  design::testing::advance(1.0);
  EXPECT_EQ(cards[2]->selectedLook(), 1);
  EXPECT_EQ(cards[0]->selectedLook(), 0);
  EXPECT_TRUE(design::Animator::instance().idle());
  const QImage settled = grabAt(page, pageSize).copy(strip);
  EXPECT_LT(qGray(before.pixel(fill)), qGray(partWay.pixel(fill)));
  EXPECT_LT(qGray(partWay.pixel(fill)), qGray(settled.pixel(fill)));
  CloudResults still{session};
  still.setAttribute(Qt::WA_TranslucentBackground);
  still.resize(pageSize);
  still.show();
  EXPECT_EQ(settled, grabAt(still, pageSize).copy(strip));
}

}  // namespace
}  // namespace sorvel::cloud
