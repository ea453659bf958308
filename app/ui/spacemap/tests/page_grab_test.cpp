// The space map page in the main window: measured through the orb with the
// scripted engine, shown with the preview sample, walked down and up, and a
// move to the Trash with its notice.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <cmath>

#include "kit/samples/samples.h"
#include "kit/spacemap/space_map_session.h"
#include "ui/design/kit_type.h"
#include "ui/design/tokens.h"
#include "ui/shell/main_window.h"
#include "ui/shell/module_page.h"
#include "ui/spacemap/node_list.h"
#include "ui/spacemap/space_map_results.h"
#include "ui/spacemap/sunburst.h"
#include "ui/tests/grab/grab.h"

namespace sorvel::grab {
namespace {

using kit::Module;
using kit::SpaceMapPhaseKind;

// The home the scripted engine measures: two folders, a file and the rest.
const QByteArray homeLens =
    R"({"event":"lens_report","report":{"cancelled":false,"duration_ms":4,"root":)"
    R"({"bytes":4000000000,"children":[)"
    R"({"bytes":2500000000,"children":[{"bytes":2500000000,"children":[],"files":1,"is_dir":false,"name":"film.mkv",)"
    R"("other_count":null,"path":"/h/Videos/film.mkv","unreadable":false}],"files":1,"is_dir":true,"name":"Videos",)"
    R"("other_count":null,"path":"/h/Videos","unreadable":false},)"
    R"({"bytes":1000000000,"children":[],"files":1,"is_dir":false,"name":"backup.zip","other_count":null,)"
    R"("path":"/h/backup.zip","unreadable":false},)"
    R"({"bytes":300000000,"children":[],"files":0,"is_dir":true,"name":"Vacía","other_count":null,)"
    R"("path":"/h/Vacía","unreadable":false},)"
    R"({"bytes":200000000,"children":[],"files":4,"is_dir":false,"name":"Otros","other_count":4,"path":"/h",)"
    R"("unreadable":false}],)"
    R"("files":6,"is_dir":true,"name":"h","other_count":null,"path":"/h","unreadable":false},)"
    R"("total_files":6,"unreadable":[],"unreadable_count":0}})"
    "\n";

QByteArray readResult(const char* event) {
  QFile f(QStringLiteral(SORVEL_RESULTS "/") + QLatin1String(event) + QStringLiteral(".json"));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class SpaceMapPage : public ::testing::Test {
 protected:
  SpaceMapPage() {
    spacemap::Sunburst::setDrawsInline(true);
    setup.stall(QStringLiteral("system"), 5);
    setup.answer(QStringLiteral("lens"), homeLens);
    model().setModule(Module::spacemap);
  }
  ~SpaceMapPage() override { spacemap::Sunburst::setDrawsInline(false); }
  shell::MainWindow& window() { return *rig.mainWindow(); }
  kit::AppModel& model() { return rig.model(); }
  kit::SpaceMapSession& session() { return model().spaceMap(); }
  // The results screen the page shows now (not one leaving).
  spacemap::SpaceMapResults* results() { return qobject_cast<spacemap::SpaceMapResults*>(window().page()->content()); }
  void measure() {
    grab(window(), QStringLiteral("spacemap-idle"));
    ASSERT_TRUE(clickText(window(), QStringLiteral("Analizar")));
    ASSERT_TRUE(waitFor([&] { return session().phase().is(SpaceMapPhaseKind::ready); }));
    ASSERT_TRUE(waitFor([&] { return results() != nullptr; }, 3000))
        << "page shows "
        << (window().page()->content() ? window().page()->content()->metaObject()->className() : "nothing")
        << ", module " << kit::modules::rawValue(window().page()->module()).toStdString();
    settle();
  }

  GrabSetup setup;
  ShellRig rig{setup};
};

TEST_F(SpaceMapPage, MeasuredThroughTheOrbAndWalkedDownAndUp) {
  measure();
  QImage shot = grab(window(), QStringLiteral("spacemap-results"));
  ASSERT_NE(results(), nullptr);
  const QStringList texts = textsOf(window());
  for (const char* t : {"Tu carpeta", "Mapa de h: 4 elementos", "4,0 GB\nh", "4 elementos · 4,0 GB", "Videos", "2,5 GB",
                        "backup.zip", "Otros (4)", "Volver a medir"})
    EXPECT_TRUE(texts.contains(QString::fromUtf8(t))) << t;

  // The chart sits whole inside the page, the list to its right.
  const QRect chart = QRectF(results()->chartFrame()).translated(results()->mapTo(&window(), QPoint())).toRect();
  EXPECT_EQ(chart.size(), QSize(420, 420));
  EXPECT_TRUE(QRect(QPoint(), shot.size()).contains(chart));
  const auto videos = rectOf(window(), QStringLiteral("Videos"));
  ASSERT_TRUE(videos);
  EXPECT_GT(videos->left(), chart.right() + 32);
  // Videos is the first slice: right of 12 o'clock in the inner ring.
  EXPECT_TRUE(near(colorAt(shot, chart.center() + QPoint(60, -100)), QColor::fromRgb(0x22D3EE), 40));

  // Ticking a row offers the move.
  spacemap::NodeRow* zip = results()->list()->rows().at(1);
  zip->tick()->click();
  settle();
  EXPECT_TRUE(textsOf(window()).contains(QStringLiteral("1,0 GB seleccionados")));
  EXPECT_TRUE(textsOf(window()).contains(QStringLiteral("A la Papelera")));

  // Down into Videos by its row, up again by the hole.
  results()->list()->rows().at(0)->button()->click();  // (its tick box says "Videos" too)
  settle();
  EXPECT_EQ(session().stack().size(), 2u);
  EXPECT_TRUE(textsOf(window()).contains(QStringLiteral("2,5 GB\nVideos\nClic en el centro para subir")));
  EXPECT_TRUE(textsOf(window()).contains(QStringLiteral("Mapa de Videos: 1 elementos")));
  grab(window(), QStringLiteral("spacemap-videos"));
  const QPoint hole = QRectF(results()->chartFrame()).center().toPoint();
  spacemap::Sunburst* sunburst = results()->chart();
  QTest::mouseClick(sunburst, Qt::LeftButton, {}, sunburst->mapFrom(results(), hole));
  settle();
  EXPECT_EQ(session().stack().size(), 1u);
}

TEST_F(SpaceMapPage, AMoveToTheTrashMeasuresAgainAndTellsWhatFailed) {
  setup.answer(QStringLiteral("trash-files"), readResult("trash_report"));
  measure();
  results()->list()->rows().at(1)->tick()->click();  // backup.zip
  settle();
  ASSERT_TRUE(clickText(window(), QStringLiteral("A la Papelera")));
  ASSERT_TRUE(waitFor([&] { return session().phase().is(SpaceMapPhaseKind::ready) && !session().hasTask(); }))
      << setup.started().join(' ').toStdString() << " phase " << static_cast<int>(session().phase().kind);
  ASSERT_TRUE(waitFor([&] { return results() != nullptr; }, 3000));
  settle();
  const QImage shot = grab(window(), QStringLiteral("spacemap-after-move"));
  EXPECT_EQ(setup.started().filter(QRegularExpression("^(lens|trash-files)$")),
            (QStringList{"lens", "trash-files", "lens"}));
  // The canned report: 10 bytes freed, one path refused.
  const auto notice = rectOf(window(), QStringLiteral("A la Papelera: 10 B · 1 no se pudieron mover"));
  ASSERT_TRUE(notice);
  EXPECT_GT(shareNear(shot, *notice, design::Ink::warning, 40), 0.01);
  EXPECT_TRUE(textsOf(window()).contains(QStringLiteral("Volver a medir")));
  const auto history = model().container().records();
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history.front().ruleIDs, QStringList{"spacemap"});
}

TEST_F(SpaceMapPage, ThePreviewSampleWithItsFourthFolderTicked) {
  session().show(kit::SampleModules::lens());
  settle();
  grab(window(), QStringLiteral("spacemap-sample"));
  const QStringList texts = textsOf(window());
  EXPECT_TRUE(
      texts.contains(QStringLiteral("Mapa de ") + session().stack().front().name + QStringLiteral(": 9 elementos")));
  EXPECT_TRUE(texts.contains(QStringLiteral("Otros (37)")));
  EXPECT_EQ(session().selection(), QSet<QString>{session().stack().front().children[3].path});
  EXPECT_TRUE(texts.contains(QStringLiteral("A la Papelera")));
  EXPECT_EQ(results()->list()->rows().at(3)->tick()->isChecked(), true);
}

// With the preview sample and its fourth folder ticked, the list's header
// reads both its texts whole inside its card, at the window's least size
// (where the chart gives way for them, as it may in a window narrower than
// the default) as at its default size (where the chart is 420 across as
// drawn, and the list takes the rest). Ticking or unticking moves neither.
TEST_F(SpaceMapPage, TheListsHeaderIsWholeAndTheChartGivesWayOnlyBelowTheDefaultSize) {
  session().show(kit::SampleModules::lens());
  settle();
  ASSERT_GT(session().selectedBytes(), 0u);
  for (const QSize size : {shell::MainWindow::minimumWindowSize, shell::MainWindow::defaultWindowSize}) {
    SCOPED_TRACE(size.width());
    window().resize(size);
    grab(window(), QStringLiteral("spacemap-sample-%1").arg(size.width()));
    ASSERT_NE(results(), nullptr);
    const spacemap::NodeList* list = results()->list();
    const QRect card(list->mapTo(&window(), QPoint()), list->size());
    for (const QString& text : {list->headerText(), list->selectedText()}) {
      SCOPED_TRACE(text.toStdString());
      ASSERT_FALSE(text.isEmpty());
      const auto rect = rectOf(window(), text);
      ASSERT_TRUE(rect);
      EXPECT_GE(rect->width(), std::ceil(design::KitText(text, design::KitType::label).width()));
      EXPECT_TRUE(card.contains(*rect)) << rect->x() << "," << rect->width() << " in " << card.x() << ","
                                        << card.width();
    }
    const QRectF chart = results()->chartFrame();
    EXPECT_GE(list->geometry().left(), chart.right() + spacemap::SpaceMapResults::chartSpacing);
    if (size == shell::MainWindow::defaultWindowSize) {
      EXPECT_EQ(chart.size(), QSizeF(420, 420));
    } else {
      EXPECT_LT(chart.width(), 420);
      EXPECT_GE(chart.width(), spacemap::SpaceMapResults::leastSide);
    }
    const QSet<QString> ticked = session().selection();
    const QRect placed = list->geometry();
    session().setSelection({});
    settle();
    EXPECT_EQ(list->geometry(), placed);
    EXPECT_EQ(results()->chartFrame(), chart);
    session().setSelection(ticked);
    settle();
  }
}

}  // namespace
}  // namespace sorvel::grab
