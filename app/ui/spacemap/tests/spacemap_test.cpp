#include <gtest/gtest.h>

#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <memory>
#include <numbers>

#include "kit/core/feedback.h"
#include "kit/core/motion_preference.h"
#include "kit/core/settings.h"
#include "kit/core/write_queue.h"
#include "kit/spacemap/space_map_session.h"
#include "kit/tests/lens_nodes.h"
#include "ui/design/accessibility.h"
#include "ui/design/tests/focus_checks.h"
#include "ui/design/tests/widget_grab.h"
#include "ui/spacemap/breadcrumbs.h"
#include "ui/spacemap/center_label.h"
#include "ui/spacemap/node_list.h"
#include "ui/spacemap/space_map_results.h"
#include "ui/spacemap/sunburst.h"

namespace sorvel::spacemap {
namespace {

// The chart draws its frames as they are asked for, not in its own thread,
// while one of these lives.
struct InlineFrames {
  InlineFrames() { Sunburst::setDrawsInline(true); }
  ~InlineFrames() { Sunburst::setDrawsInline(false); }
  InlineFrames(const InlineFrames&) = delete;
  InlineFrames& operator=(const InlineFrames&) = delete;
};

using design::testing::accessibleTexts;
using design::testing::distance;
using design::testing::grabAt;
using design::testing::testClock;
using kit::LensNode;

constexpr double turn = 2 * std::numbers::pi;

using kit::testing::lens;
using kit::testing::report;
LensNode leaf(const char* name, std::uint64_t bytes, bool dir = false) {
  return lens(name, QStringLiteral("/h/") + name, bytes, dir);
}
LensNode rest(std::uint64_t bytes, const QString& folder, std::int64_t count) {
  return lens("Otros", folder, bytes, false, {}, count);
}

// 10 kB: the folder A (A1 and its folded rest), the file B, the folder C
// with its own children, a tiny file and the folded rest.
LensNode fixture() {
  LensNode a = leaf("A", 5000, true);
  a.children = {leaf("A/A1", 3000, true), rest(2000, "/h/A", 4)};
  LensNode c = leaf("C", 1000, true);
  c.children = {leaf("C/c1", 1000)};
  return lens("h", "/h", 10000, true, {a, leaf("B", 2500), c, leaf("tiny", 5), rest(1000, "/h", 12345)});
}

// A point of a chart `d` from its centre at `turns` clockwise from 12.
QPoint at(const Sunburst& chart, double d, double turns) {
  const QPointF c = chart.chartRect().center();
  return (c + QPointF(d * std::sin(turns * turn), -d * std::cos(turns * turn))).toPoint();
}

// Slices are drawn over their own glow, which tints them a little.
constexpr int glowTint = 24;

// `color` at `opacity` over the night canvas.
QColor over(QColor color, double opacity) {
  const QColor night = design::Palette::night950;
  const auto mix = [&](int a, int b) { return static_cast<int>(std::lround(a * opacity + b * (1 - opacity))); };
  return QColor(mix(color.red(), night.red()), mix(color.green(), night.green()), mix(color.blue(), night.blue()));
}

QPointF exactly(const Sunburst& chart, double d, double turns) {
  return chart.chartRect().center() + QPointF(d * std::sin(turns * turn), -d * std::cos(turns * turn));
}

// A click at a point between pixels.
void clickAt(QWidget& widget, QPointF point) {
  const QPointF global = widget.mapToGlobal(point);
  QMouseEvent press(QEvent::MouseButtonPress, point, global, Qt::LeftButton, Qt::LeftButton, {});
  QApplication::sendEvent(&widget, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, point, global, Qt::LeftButton, {}, {});
  QApplication::sendEvent(&widget, &release);
}

// A grab on the night canvas as things stand, motion not jumped to its end.
QImage grabNow(QWidget& widget) {
  QImage drawn = widget.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QImage canvas(drawn.size(), QImage::Format_ARGB32_Premultiplied);
  canvas.fill(design::Palette::night950);
  QPainter p(&canvas);
  p.drawImage(QPointF(0, 0), drawn);
  return canvas;
}

void settle() { testClock().advance(kit::sunburstSettleAfter); }

class ChartTest : public ::testing::Test {
 protected:
  ChartTest() : chart(fixture()) {
    chart.show();  // the unfolding starts here
  }
  QImage grab() { return grabAt(chart); }
  InlineFrames inlineFrames;
  Sunburst chart;
};

TEST_F(ChartTest, UnfoldsClockwiseFromTwelve) {
  // At the first frame only the hole is drawn.
  QImage image = grabNow(chart);
  EXPECT_EQ(chart.progress(), 0);
  const QColor hole = over(QColor(Qt::white), 0.08);
  EXPECT_LE(distance(image.pixelColor(chart.chartRect().center().toPoint()), hole), 12);
  EXPECT_LE(distance(image.pixelColor(at(chart, 120, 0.25)), design::Palette::night950), 12);  // glow only

  // Half way through, A (half the node) reaches 7/8 of its arc.
  testClock().advance(0.45);
  image = grabNow(chart);
  EXPECT_NEAR(chart.progress(), 0.875, 1e-9);
  const QColor a = over(QColor::fromRgb(0x22D3EE), 0.88);
  EXPECT_LE(distance(image.pixelColor(at(chart, 120, 0.3)), a), glowTint);
  EXPECT_GT(distance(image.pixelColor(at(chart, 120, 0.48)), a), 30);

  settle();
  image = grab();
  EXPECT_TRUE(chart.settled());
  EXPECT_LE(distance(image.pixelColor(at(chart, 120, 0.48)), a), glowTint);
  EXPECT_LE(distance(image.pixelColor(at(chart, 120, 0.6)), over(QColor::fromRgb(0x2DD4BF), 0.88)), glowTint);
  EXPECT_LE(distance(image.pixelColor(at(chart, 180, 0.1)), over(QColor::fromRgb(0x22D3EE), 0.62 * 0.88)), glowTint);
  EXPECT_LE(distance(image.pixelColor(at(chart, 120, 0.9)), over(QColor(Qt::white), 0.18 * 0.88)), glowTint);
  // The empty stretch before 12 and the gaps stay empty (but for the glow).
  EXPECT_LE(distance(image.pixelColor(at(chart, 120, 0.98)), design::Palette::night950), 40);
  EXPECT_LE(distance(image.pixelColor(at(chart, 86, 0.3)), design::Palette::night950), 40);
  // The glow spills beyond the chart's square.
  const QPoint beyond = (chart.chartRect().center() + QPointF(0, -214)).toPoint();
  EXPECT_GT(distance(image.pixelColor(beyond), design::Palette::night950), 0);
  EXPECT_EQ(accessibleTexts(chart), QStringList{"Mapa de h: 5 elementos"});
}

TEST_F(ChartTest, HoverHighlightsAndClicksOpenOrGoUp) {
  settle();
  int hovered = 0;
  QObject::connect(&chart, &Sunburst::hoveredChanged, [&] { ++hovered; });
  QStringList opened;
  QObject::connect(&chart, &Sunburst::openRequested, [&](const LensNode& node) { opened << node.name; });
  QSignalSpy up(&chart, &Sunburst::upRequested);
  const QImage before = grab();
  QTest::mouseMove(&chart, at(chart, 120, 0.6));
  ASSERT_NE(chart.hovered(), nullptr);
  EXPECT_EQ(chart.hovered()->name, QStringLiteral("B"));
  const QImage after = grab();
  EXPECT_GT(after.pixelColor(at(chart, 120, 0.6)).green(), before.pixelColor(at(chart, 120, 0.6)).green());
  QTest::mouseMove(&chart, at(chart, 50, 0.6));  // the hole
  EXPECT_EQ(chart.hovered(), nullptr);
  EXPECT_EQ(hovered, 2);

  QTest::mouseClick(&chart, Qt::LeftButton, {}, at(chart, 120, 0.1));
  clickAt(chart, exactly(chart, 120, 0.85025));  // too thin to draw, still there
  QTest::mouseClick(&chart, Qt::LeftButton, {}, at(chart, 30, 0.5));
  QTest::mouseClick(&chart, Qt::LeftButton, {}, at(chart, 180, 0.6));  // no slice in that ring
  QTest::mouseClick(&chart, Qt::LeftButton, {}, QPoint(4, 4));         // outside the disc
  EXPECT_EQ(opened, (QStringList{"A", "tiny"}));
  EXPECT_EQ(up.count(), 1);
}

TEST_F(ChartTest, ATickedFolderOutlinesItselfAndItsFoldedRest) {
  settle();
  // Just inside the outer edge of A's folded rest, and of A1 beside it.
  const QPoint restEdge = at(chart, 204.6, 0.4);
  const QPoint a1Edge = at(chart, 204.6, 0.15);
  const QImage plain = grab();
  chart.setSelection({QStringLiteral("/h/A")});
  const QImage ticked = grab();
  EXPECT_GT(ticked.pixelColor(restEdge).red(), plain.pixelColor(restEdge).red() + 60);
  EXPECT_LE(distance(ticked.pixelColor(a1Edge), plain.pixelColor(a1Edge)), 2);
  // A itself, on its inner ring's outer edge.
  const QPoint aEdge = at(chart, 150.6, 0.25);
  EXPECT_GT(ticked.pixelColor(aEdge).red(), plain.pixelColor(aEdge).red() + 60);
}

TEST(ChartMotion, ReduceMotionDrawsTheWholeChartAtOnce) {
  InlineFrames inlineFrames;
  kit::MotionPreference& before = kit::MotionPreference::current();
  kit::FixedMotionPreference reduce(true);
  kit::MotionPreference::install(&reduce);
  Sunburst chart(fixture());
  chart.show();
  const QImage image = grabAt(chart);
  kit::MotionPreference::install(&before);
  EXPECT_TRUE(chart.settled());
  EXPECT_LE(distance(image.pixelColor(at(chart, 120, 0.48)), over(QColor::fromRgb(0x22D3EE), 0.88)), glowTint);
}

// ---- The results screen ----------------------------------------------------------

class ResultsTest : public ::testing::Test {
 protected:
  ResultsTest()
      : settings(dir.filePath(QStringLiteral("settings.json"))),
        feedback(settings, std::make_shared<kit::SoundLog>()),
        // No engine there: a load fails at once and shows the bare folder.
        session(kit::EngineClient(dir.filePath(QStringLiteral("no-engine")), dir.path()), queue, feedback),
        results(session) {
    session.show(report(fixture()));
    session.setSelection({});
    results.resize(900, 560);
    results.show();
    settle();
  }
  QStringList crumbs() const {
    QStringList out;
    for (Crumb* c : results.breadcrumbs()->crumbs()) out << c->text();
    return out;
  }
  NodeRow* row(int i) const { return results.list()->rows().at(i); }

  InlineFrames inlineFrames;
  QTemporaryDir dir;
  kit::Settings settings;
  kit::Feedback feedback;
  kit::WriteQueue queue;
  kit::SpaceMapSession session;
  SpaceMapResults results;
};

TEST_F(ResultsTest, TheRootAndOneLevelDown) {
  grabAt(results);
  EXPECT_EQ(crumbs(), QStringList{"Tu carpeta"});
  EXPECT_TRUE(results.breadcrumbs()->crumbs().back()->isLast());
  EXPECT_EQ(results.centerLabel()->lines(), (QStringList{"10,0 KB", "h"}));
  EXPECT_EQ(results.list()->headerText(), QStringLiteral("5 elementos · 10,0 KB"));
  EXPECT_EQ(results.list()->selectedText(), QString());
  EXPECT_EQ(QRectF(results.chart()->geometry()).center(), results.chartFrame().center());
  EXPECT_EQ(results.chartFrame().size(), QSizeF(420, 420));
  EXPECT_GE(results.list()->geometry().left(), results.chartFrame().right() + 32);

  ASSERT_EQ(results.list()->rows().size(), 5);
  struct Row {
    const char* title;
    const char* size;
    bool tickable, opens;
  };
  const Row rows[] = {{"A", "5,0 KB", true, true},
                      {"B", "2,5 KB", true, false},
                      {"C", "1,0 KB", true, true},
                      {"tiny", "5 B", true, false},
                      {"Otros (12.345)", "1,0 KB", false, false}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(row(i)->button()->text(), QLatin1String(rows[i].title)) << i;
    EXPECT_EQ(row(i)->button()->size(), QLatin1String(rows[i].size)) << i;
    EXPECT_EQ(row(i)->tick()->isEnabled(), rows[i].tickable) << i;
    EXPECT_EQ(row(i)->button()->isEnabled(), rows[i].opens) << i;
  }
  EXPECT_EQ(row(0)->color(), QColor::fromRgb(0x22D3EE));
  EXPECT_EQ(row(4)->color(), design::white(0.3));
  EXPECT_DOUBLE_EQ(row(3)->button()->barWidth(), 4);  // a tiny share still shows
  EXPECT_NEAR(row(0)->button()->barWidth(), row(0)->button()->width() / 2.0, 0.5);
  const QStringList texts = accessibleTexts(results);
  for (const char* t : {"Mapa de h: 5 elementos", "Tu carpeta", "A", "Sin marcar", "5 elementos · 10,0 KB"})
    EXPECT_TRUE(texts.contains(QString::fromUtf8(t))) << t;

  // Hovering the folded rest describes it, without the hint.
  QTest::mouseMove(results.chart(), at(*results.chart(), 120, 0.9));
  EXPECT_EQ(results.centerLabel()->lines(), (QStringList{"1,0 KB", "12.345 elementos más"}));

  // A click on A's slice walks into it: a new chart, two crumbs, the hint.
  QTest::mouseClick(results.chart(), Qt::LeftButton, {}, at(*results.chart(), 120, 0.1));
  settle();
  grabAt(results);
  EXPECT_EQ(crumbs(), (QStringList{"Tu carpeta", "A"}));
  EXPECT_EQ(results.chart()->node().path, QStringLiteral("/h/A"));
  QTest::mouseMove(results.chart(), at(*results.chart(), 50, 0));
  EXPECT_EQ(results.centerLabel()->lines(), (QStringList{"5,0 KB", "A", "Clic en el centro para subir"}));
  EXPECT_EQ(results.list()->headerText(), QStringLiteral("2 elementos · 5,0 KB"));

  // The last crumb changes nothing; the hole goes up.
  results.breadcrumbs()->crumbs().back()->click();
  EXPECT_EQ(session.stack().size(), 2u);
  QTest::mouseClick(results.chart(), Qt::LeftButton, {}, at(*results.chart(), 20, 0));
  EXPECT_EQ(crumbs(), QStringList{"Tu carpeta"});
}

// A navigation: the new node's chart comes in while the old one goes out,
// both fading and scaled about the chart's centre, and the centre label's
// size rolls to the new node's. Settled, the old chart is gone and the
// chart area is drawn as on a screen that opened on that node.
TEST_F(ResultsTest, ANavigationCarriesTheChartAndTheLabelAcross) {
  grabAt(results);
  QPointer<Sunburst> before = results.chart();
  const LensNode a = session.current()->children.front();  // measured already
  session.open(a);
  Sunburst* after = results.chart();
  ASSERT_NE(after, before.data());
  ASSERT_TRUE(before);
  EXPECT_TRUE(before->testAttribute(Qt::WA_TransparentForMouseEvents));

  testClock().advance(0.06);
  design::Animator::instance().tick();
  EXPECT_GT(before->presence(), 0.05);
  EXPECT_LT(before->presence(), 0.95);
  EXPECT_GT(after->presence(), 0.05);
  EXPECT_LT(after->presence(), 0.95);
  EXPECT_EQ(results.centerLabel()->lines().front(), QStringLiteral("5,0 KB"));  // what it ends on
  const QString rolling = results.centerLabel()->shownSize();
  EXPECT_NE(rolling, QStringLiteral("5,0 KB"));
  EXPECT_NE(rolling, QStringLiteral("10,0 KB"));
  const QRect chartArea = results.chartFrame().toAlignedRect();
  const QImage partWay = grabNow(results).copy(chartArea);

  settle();
  const QImage settled = grabAt(results).copy(chartArea);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(before);
  EXPECT_EQ(after->presence(), 1);
  EXPECT_EQ(results.centerLabel()->shownSize(), QStringLiteral("5,0 KB"));
  EXPECT_NE(partWay, settled);
  SpaceMapResults still(session);
  still.resize(results.size());
  still.show();
  settle();
  EXPECT_EQ(grabAt(still).copy(chartArea), settled);

  // Hovering over one slice describes it again and again: the roll goes on.
  QTest::mouseMove(after, at(*after, 120, 0.1));
  testClock().advance(0.02);
  design::Animator::instance().tick();
  const QString first = results.centerLabel()->shownSize();
  QTest::mouseMove(after, at(*after, 125, 0.1));
  EXPECT_EQ(results.centerLabel()->shownSize(), first);
  EXPECT_NE(first, results.centerLabel()->lines().front());
}

TEST_F(ResultsTest, TicksShowInTheListAndTheChart) {
  row(0)->tick()->click();  // A
  EXPECT_EQ(session.selection(), QSet<QString>{"/h/A"});
  EXPECT_TRUE(row(0)->tick()->isChecked());
  EXPECT_EQ(results.list()->selectedText(), QStringLiteral("5,0 KB seleccionados"));
  row(1)->tick()->click();  // B
  EXPECT_EQ(results.list()->selectedText(), QStringLiteral("7,5 KB seleccionados"));
  // Ticked from elsewhere: the list follows.
  session.setSelection({});
  EXPECT_FALSE(row(0)->tick()->isChecked());
  EXPECT_EQ(results.list()->selectedText(), QString());
}

// Space on a folder's row opens it, Space on "Tu carpeta" goes back up:
// each time the old rows or crumbs go with the keyboard focus on one of
// them, and the focus stays on the page (on the new node's first row, on
// the new "Tu carpeta"), so the next Tab goes on from there instead of
// starting over. It moves there once: a screen reader hears no list or
// row of crumbs on the way.
TEST_F(ResultsTest, TheKeyboardFocusStaysThroughANavigation) {
  QApplication::setActiveWindow(&results);
  QCoreApplication::processEvents();
  const auto focused = [] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return QApplication::focusWidget();
  };
  row(0)->button()->setFocus(Qt::TabFocusReason);  // A
  auto heard = std::make_unique<design::testing::HeardFocus>();
  QTest::keyClick(row(0)->button(), Qt::Key_Space);
  ASSERT_EQ(crumbs(), (QStringList{"Tu carpeta", "A"}));
  EXPECT_EQ(focused(), row(0)->tick());  // A/A1's
  EXPECT_EQ(heard->landed(), QStringList{design::readerName(row(0)->tick())});
  QTest::keyClick(focused(), Qt::Key_Tab);
  EXPECT_EQ(focused(), row(0)->button());

  Crumb* root = results.breadcrumbs()->crumbs().front();
  root->setFocus(Qt::TabFocusReason);
  heard = std::make_unique<design::testing::HeardFocus>();
  QTest::keyClick(root, Qt::Key_Space);
  ASSERT_EQ(crumbs(), QStringList{"Tu carpeta"});
  ASSERT_TRUE(focused());
  EXPECT_EQ(focused(), results.breadcrumbs()->crumbs().front());
  EXPECT_EQ(heard->landed(), QStringList{"Tu carpeta"});
  QTest::keyClick(focused(), Qt::Key_Tab);
  ASSERT_TRUE(focused());
  EXPECT_TRUE(results.isAncestorOf(focused()));
}

TEST_F(ResultsTest, TheSpinnerWhileADeeperFolderLoads) {
  LensNode deep = leaf("deep", 10, true);
  deep.files = 2;  // below the measured depth: it has to load
  session.open(deep);
  EXPECT_TRUE(results.centerLabel()->loading());
  EXPECT_TRUE(results.centerLabel()->lines().isEmpty());
  const QImage image = grabAt(results);
  // The spinner's ring, just off the chart's centre.
  const QPointF c = results.chartFrame().center();
  bool ring = false;
  for (int dx = -9; dx <= 9 && !ring; ++dx) {
    ring = distance(image.pixelColor((c + QPointF(dx, -8)).toPoint()), over(QColor(Qt::white), 0.08)) > 10;
  }
  EXPECT_TRUE(ring);
  // No engine: the load fails and the bare folder is shown.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !results.centerLabel()->loading(); }, 5000));
  EXPECT_EQ(crumbs(), (QStringList{"Tu carpeta", "deep"}));
  EXPECT_EQ(results.list()->headerText(), QStringLiteral("0 elementos · 10 B"));
}

TEST_F(ResultsTest, TheNoticeOfTheLastMoveInItsTint) {
  EXPECT_EQ(results.list()->notice(), nullptr);
  struct Case {
    int failures;
    const char* text;
    QColor tint;
  };
  const Case cases[] = {
      {0, "A la Papelera: 2,5 KB", design::Palette::healthGood},
      {2, "A la Papelera: 2,5 KB · 2 no se pudieron mover", design::Ink::warning},
  };
  for (const Case& c : cases) {
    kit::TrashReport report;
    report.removed = {QStringLiteral("/h/B")};
    for (int i = 0; i < c.failures; ++i) report.failures.push_back({QStringLiteral("/h/x"), QStringLiteral("busy")});
    report.freedBytes = 2500;
    session.setLastTrash(report);
    const QImage image = grabAt(results);
    design::NoticeLine* notice = results.list()->notice();
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text(), QString::fromUtf8(c.text));
    const QRect area(notice->mapTo(&results, QPoint(0, 0)), notice->size());
    int tinted = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) tinted += distance(image.pixelColor(x, y), c.tint) < 40;
    EXPECT_GT(tinted, 10) << c.text;
  }
}

TEST_F(ResultsTest, NothingWithoutATree) {
  session.setStack({});
  EXPECT_EQ(results.chart(), nullptr);
  EXPECT_FALSE(results.list()->isVisible());
  EXPECT_FALSE(results.breadcrumbs()->isVisible());
}

// Seven levels down, one of the folders above holding a name of 200
// letters: the folder shown keeps its whole name, and the folders above it
// share what is left of the row, the widest cut first: the long one gives
// until the short ones show whole, then they all give alike. Where the row
// has too little room even for that, the folders above stay at a letter
// and "…" and the folder shown takes the rest.
TEST(Breadcrumbs, TheFolderShownKeepsItsNameAndTheWidestAboveItGivesFirst) {
  std::vector<LensNode> stack{lens("h", "/h", 100, true)};
  for (const QString& name : {QStringLiteral("Documentos"), QStringLiteral("Proyecto").repeated(25),
                              QStringLiteral("Clientes"), QStringLiteral("2024"), QStringLiteral("Entregas"),
                              QStringLiteral("Revisiones"), QStringLiteral("Fotos de la campaña")})
    stack.push_back(leaf(name.toUtf8().constData(), 10, true));
  Breadcrumbs row;
  row.setStack(stack);
  const QList<Crumb*> crumbs = row.crumbs();
  ASSERT_EQ(crumbs.size(), 8);
  Crumb* const shown = crumbs.back();
  Crumb* const longest = crumbs[2];
  const auto whole = [](const Crumb* c) { return c->width() >= c->sizeHint().width(); };
  const auto drawn = [](const Crumb* c) {
    return design::fittedText(c->text(), c->isLast() ? design::KitType::headline : design::KitType::label, c->width())
        .text();
  };
  const int all = row.sizeHint().width(), least = row.minimumSizeHint().width();
  const int shownGives = shown->sizeHint().width() - shown->minimumSizeHint().width();
  struct Case {
    const char* name;
    int width;
  };
  for (const Case& c : {Case{"room for all but the long name", all - longest->sizeHint().width() + 150},
                        Case{"the others cut too", least + shownGives + 60},
                        Case{"not even the folder's name", least + 30}}) {
    SCOPED_TRACE(c.name);
    row.resize(c.width, row.sizeHint().height());
    row.show();
    EXPECT_LE(shown->geometry().right() + 1, c.width);
    EXPECT_TRUE(whole(crumbs.front()));
    EXPECT_FALSE(whole(longest));
    if (c.width > least + shownGives) {
      EXPECT_TRUE(whole(shown));
      EXPECT_EQ(drawn(shown), shown->text());
    } else {
      EXPECT_EQ(shown->width(), shown->minimumSizeHint().width() + 30);
      EXPECT_TRUE(drawn(shown).endsWith(QChar(0x2026)));
    }
    // The cut ones as wide as one another (a pixel apart), none narrower
    // than one kept whole.
    int widestWhole = 0, narrowestCut = c.width, widestCut = 0;
    for (int i = 1; i < 7; ++i) {
      if (whole(crumbs[i])) {
        widestWhole = std::max(widestWhole, crumbs[i]->width());
      } else {
        narrowestCut = std::min(narrowestCut, crumbs[i]->width());
        widestCut = std::max(widestCut, crumbs[i]->width());
      }
      EXPECT_GE(crumbs[i]->width(), crumbs[i]->minimumSizeHint().width());
    }
    EXPECT_LE(widestWhole, narrowestCut);
    bool anyAtLeast = false;
    for (int i = 1; i < 7; ++i) anyAtLeast |= crumbs[i]->width() == crumbs[i]->minimumSizeHint().width();
    if (!anyAtLeast) {
      EXPECT_LE(widestCut - narrowestCut, 1);
    }
  }
  EXPECT_EQ(longest->width(), longest->minimumSizeHint().width());
  // With room for all but the long name, only that one is cut, to the room left.
  row.resize(all - longest->sizeHint().width() + 150, row.height());
  for (int i = 0; i < 8; ++i)
    if (i != 2) {
      EXPECT_TRUE(whole(crumbs[i])) << crumbs[i]->text().toStdString();
    }
  EXPECT_EQ(longest->width(), 150);
}

}  // namespace
}  // namespace sorvel::spacemap
