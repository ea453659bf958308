// The snapshot run in this process on the offscreen platform, with a fixed
// clock, a scripted sampler, permissions that ask nothing and a new store,
// compared with the references in tests/snapshots/reference/ci/ (or full/): each image
// halved (2 × 2 mean), a pixel matching when R, G, B and A are each within
// 3, an image passing when the sizes match and at most 8 halved pixels
// differ; layout files within 0.5 pt. A page's light and dark images share
// one reference. A failure leaves the capture, the reference and a magenta
// difference image in <build>/snapshots/failures/.
//
// Every run leaves its halved images and layout files in
// <build>/snapshots/last/ci/ (or full/); scripts/snapshot-references.sh
// makes them the references.
//
// The check has each page of the main window captured again at the
// window's minimum size (a plain run does not), which has no reference:
// there, as at the default size, every capture must be whole
// (ui/devtools/layout_check.h): nothing cut by an edge, no two controls on
// each other, no text cut without an ellipsis or elided beside room that
// would show it, every strip within the wheel's reach. The minimum-size
// captures are left in <build>/snapshots/small/ci/ (or full/).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <mutex>

#include "kit/core/wall_clock.h"
#include "kit/monitor/system_sampler.h"
#include "ui/automation/automation_results.h"
#include "ui/automation/machine_card.h"
#include "ui/design/bleed.h"
#include "ui/design/hero_row.h"
#include "ui/design/module_stage.h"
#include "ui/design/segmented_pills.h"
#include "ui/design/window_size.h"
#include "ui/devtools/layout_check.h"
#include "ui/devtools/snapshot_run.h"
#include "ui/shell/layout_probes.h"
#include "ui/shell/sorvel_app.h"
#include "ui/tests/grab/grab.h"

namespace sorvel::devtools {
namespace {

using grab::GrabSetup;
using grab::settle;
using grab::ShellRig;

// A page's picture depends on the pages before it (what other sessions
// show in the sidebar), so the set checked by default and the full set have
// references of their own.
const QString referenceRoot = QStringLiteral(SORVEL_SNAPSHOT_REFERENCES);
const QString lastRoot = QStringLiteral(SORVEL_SNAPSHOT_OUT "/last");
const QString smallRoot = QStringLiteral(SORVEL_SNAPSHOT_OUT "/small");
const QString failuresDir = QStringLiteral(SORVEL_SNAPSHOT_OUT "/failures");

// 2 × 2 means, rounded.
QImage halved(const QImage& full) {
  const QImage src = full.convertToFormat(QImage::Format_ARGB32);
  QImage out(src.width() / 2, src.height() / 2, QImage::Format_ARGB32);
  for (int y = 0; y < out.height(); ++y) {
    for (int x = 0; x < out.width(); ++x) {
      int sum[4] = {0, 0, 0, 0};
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
          const QRgb p = src.pixel(2 * x + dx, 2 * y + dy);
          sum[0] += qRed(p), sum[1] += qGreen(p), sum[2] += qBlue(p), sum[3] += qAlpha(p);
        }
      out.setPixel(x, y, qRgba((sum[0] + 2) / 4, (sum[1] + 2) / 4, (sum[2] + 2) / 4, (sum[3] + 2) / 4));
    }
  }
  return out;
}

// The differing pixels; a magenta picture of them in `diff`, and the
// largest channel difference in `worst`.
int differing(const QImage& a, const QImage& b, QImage* diff, int* worst) {
  if (a.size() != b.size()) return -1;
  *diff = QImage(a.size(), QImage::Format_ARGB32);
  diff->fill(Qt::black);
  int count = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      *worst = std::max({*worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                         std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
      if (std::abs(qRed(p) - qRed(q)) > 3 || std::abs(qGreen(p) - qGreen(q)) > 3 ||
          std::abs(qBlue(p) - qBlue(q)) > 3 || std::abs(qAlpha(p) - qAlpha(q)) > 3) {
        ++count;
        diff->setPixel(x, y, qRgb(255, 0, 255));
      }
    }
  }
  return count;
}

// Every number within 0.5 of its counterpart, every text equal.
bool layoutsMatch(const QJsonValue& a, const QJsonValue& b) {
  if (a.isDouble() && b.isDouble()) return std::abs(a.toDouble() - b.toDouble()) <= 0.5;
  if (a.isObject() && b.isObject()) {
    const QJsonObject x = a.toObject(), y = b.toObject();
    if (x.keys() != y.keys()) return false;
    for (const QString& k : x.keys())
      if (!layoutsMatch(x.value(k), y.value(k))) return false;
    return true;
  }
  if (a.isArray() && b.isArray()) {
    const QJsonArray x = a.toArray(), y = b.toArray();
    if (x.size() != y.size()) return false;
    for (qsizetype i = 0; i < x.size(); ++i)
      if (!layoutsMatch(x.at(i), y.at(i))) return false;
    return true;
  }
  return a == b;
}

QJsonValue readJson(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QJsonValue(QJsonValue::Undefined);
  return QJsonDocument::fromJson(f.readAll()).object();
}

QString rectText(const QRect& r) {
  return QStringLiteral("%1,%2 %3×%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Where a capture at the window's default size or larger leaves the
// design's frames: beside a hero (a hero row, a module stage at rest) the
// art not centred in its whole 420 px slot or the words not 48 px past it;
// the automation pills not on the machine card's row, at least 16 px past
// the card.
QStringList designDepartures(QWidget& window) {
  QStringList out;
  if (window.width() < design::defaultWindowSize.width()) return out;
  using design::HeroRow;
  // A rectangle in `w`'s parent, in the window.
  const auto inWindow = [&](const QWidget& w, const QRect& r) {
    return r.translated(w.parentWidget()->mapTo(&window, QPoint()));
  };
  const auto hero = [&](const QString& what, const QWidget& art, const QRect& row, const QRect& words) {
    const int lead = words.left() - row.left();
    // Twice the art's centre, from the row's leading edge.
    const int centre = 2 * (art.x() - row.left()) + art.width();
    if (lead != HeroRow::slot + HeroRow::gap || std::abs(centre - HeroRow::slot) > 1)
      out << QStringLiteral("%1: art centred %2 px into the row, words from %3 px (%4); the design: %5 and %6")
                 .arg(what)
                 .arg(centre / 2.0)
                 .arg(lead)
                 .arg(rectText(inWindow(art, words)))
                 .arg(HeroRow::slot / 2)
                 .arg(HeroRow::slot + HeroRow::gap);
  };
  for (QWidget* holder : window.findChildren<QWidget*>()) {
    if (!holder->isVisible()) continue;
    if (auto* row = qobject_cast<HeroRow*>(holder->layout()); row && row->count() == 2) {
      QWidget* column = row->itemAt(1)->widget();
      hero(QString::fromLatin1(holder->metaObject()->className()), *row->itemAt(0)->widget(), row->geometry(),
           column->geometry().marginsRemoved(design::bleedOf(column)));
    }
    if (auto* stage = qobject_cast<design::ModuleStage*>(holder);
        stage && stage->phase() != kit::StagePhase::busy && !stage->gliding())
      hero(QStringLiteral("ModuleStage"), *stage->art(), stage->rect(), stage->words()->geometry());
    if (auto* results = qobject_cast<automation::AutomationResults*>(holder); results && results->pills()) {
      const QRect card = inWindow(*results->machineCard(), results->machineCard()->geometry());
      const QRect pills = inWindow(*results->pills(), results->pills()->geometry());
      if (std::abs(card.center().y() - pills.center().y()) > 1 || pills.left() < card.right() + 1 + 16)
        out << QStringLiteral("automation: the pills at %1 are not on the machine card's row at %2")
                   .arg(rectText(pills), rectText(card));
    }
  }
  return out;
}

// The tune-up's big number: where the layout file tells, its lead stands
// past the whole art slot and its gap, from the page's inset edge.
std::optional<QString> bigNumberDeparture(const QJsonObject& layout) {
  std::optional<QJsonObject> page, number;
  for (const QJsonValue& v : layout.value(QStringLiteral("probes")).toArray()) {
    const QJsonObject probe = v.toObject();
    if (probe.value(QStringLiteral("name")) == QStringLiteral("page")) page = probe;
    if (probe.value(QStringLiteral("name")) == QStringLiteral("big-number")) number = probe;
  }
  if (!page || !number) return std::nullopt;
  const double lead = page->value(QStringLiteral("x")).toDouble() + page->value(QStringLiteral("inset")).toDouble() +
                      design::HeroRow::slot + design::HeroRow::gap;
  const double x = number->value(QStringLiteral("x")).toDouble();
  if (std::abs(x - lead) <= 0.5) return std::nullopt;
  return QStringLiteral("the big number's lead at x %1, the design's at %2").arg(x).arg(lead);
}

struct Outcome {
  int status = -1;
  QStringList lines;
};

// The snapshot run in this process into `folder`, as the application makes
// it (APP_SNAPSHOT set, its palette, its main window shown), with a fixed
// clock and the widget on a machine that never changes; `options` says how
// it waits and what else it does.
Outcome runHere(const QString& folder, const std::optional<QSet<QString>>& filter, SnapshotRun::Options options) {
  GrabSetup setup;
  qputenv("APP_SNAPSHOT", folder.toUtf8());  // stills the aura and the count-ups
  qputenv("TZ", "UTC");
  shell::LayoutProbes::clear();
  kit::WallClock::Fixed clock(QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC));
  Outcome outcome;
  // The program starts on its dark palette, which the run keeps as the dark
  // appearance; the test application does the same.
  const QPalette testPalette = QApplication::palette();
  QApplication::setPalette(shell::SorvelApp::startPalette());
  {
    // A desktop with a tray, as the references show it.
    ShellRig rig(setup, "{\"onboarding.done\": true}", true);
    grab::grab(*rig.mainWindow(), QStringLiteral("snapshot-check"));
    options.say = [&](const QString& line) { outcome.lines << line; };
    options.widgetServices = grab::fixedWidget(setup.home());
    SnapshotRun run(rig.app(), options);
    outcome.status = run.run(folder, filter);
  }
  qunsetenv("APP_SNAPSHOT");
  QApplication::setPalette(testPalette);
  shell::LayoutProbes::clear();
  return outcome;
}

// Runs the snapshot run on `filter` with the captures at the minimum size,
// and checks every image it wrote. The machine runs a desktop application
// meanwhile, as a developer's does: the application checked has a machine
// of its own and shows none of it.
void checkPages(const QString& set, const std::optional<QSet<QString>>& filter, int expectedImages) {
  const grab::StandInApplication notes;
  ASSERT_FALSE(grab::StandInApplication::shownByTheMachine().isEmpty());
  const QString referenceDir = referenceRoot + QLatin1Char('/') + set;
  const QString lastDir = lastRoot + QLatin1Char('/') + set;
  const QString smallDir = smallRoot + QLatin1Char('/') + set;
  QTemporaryDir out(QStringLiteral("/tmp/sorvel-shots-XXXXXX"));
  QStringList broken;  // one line per fault of a capture that is not whole
  SnapshotRun::Options options;
  // Motion jumps to its end, and what answers from other threads (the
  // widget's first and only sample, the permission reads) is let in.
  options.wait = [](int ms) {
    settle();
    // Only a new page may wait on other threads; a new size or the
    // activation before a capture is settled at once.
    if (ms > SnapshotRun::smallWait) grab::waitFor([] { return false; }, 300);
    settle();
  };
  options.atMinimumSize = true;
  QStringList departures;  // one line per capture at the default size that leaves the design's frames
  options.captured = [&](const QString& image, QWidget& window) {
    const QString name = QFileInfo(image).completeBaseName();
    for (const LayoutFault& fault : layoutFaults(window)) broken << name + QStringLiteral(": ") + describe(fault);
    for (const QString& departure : designDepartures(window)) departures << name + QStringLiteral(": ") + departure;
  };
  const auto [status, lines] = runHere(out.path(), filter, options);
  EXPECT_EQ(status, 0) << lines.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(lines.last(), QStringLiteral("SNAPSHOT done ") + out.path());

  EXPECT_TRUE(broken.isEmpty()) << "captures not whole:\n" << broken.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(departures.isEmpty()) << "captures at the default size off the design's frames:\n"
                                    << departures.join(QLatin1Char('\n')).toStdString();

  QDir().mkpath(lastDir);
  QDir().mkpath(smallDir);
  QDir().mkpath(failuresDir);
  const QStringList images = QDir(out.path()).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
  EXPECT_EQ(images.size(), expectedImages) << images.join(QLatin1Char(' ')).toStdString();
  for (const QString& file : images) {
    const QString name = file.chopped(4);
    if (name.endsWith(SnapshotRun::smallSuffix())) {
      QFile::remove(smallDir + QLatin1Char('/') + file);
      QFile::copy(out.filePath(file), smallDir + QLatin1Char('/') + file);
      continue;
    }
    // "page-light" and "page-dark" share the reference "page"; Settings
    // captures have one each.
    const bool settings = name.startsWith(QLatin1String("settings-"));
    const QString reference = settings ? name : name.section(QLatin1Char('-'), 0, -2);
    const QImage small = halved(QImage(out.filePath(file)));
    small.save(lastDir + QLatin1Char('/') + reference + QStringLiteral(".png"));
    QFile::remove(lastDir + QLatin1Char('/') + reference + QStringLiteral("-layout.json"));
    QFile::copy(out.filePath(name + QStringLiteral("-layout.json")),
                lastDir + QLatin1Char('/') + reference + QStringLiteral("-layout.json"));
    const QImage expected(referenceDir + QLatin1Char('/') + reference + QStringLiteral(".png"));
    QImage diff;
    int worst = 0;
    const int bad =
        expected.isNull() ? -1 : differing(small, expected.convertToFormat(QImage::Format_ARGB32), &diff, &worst);
    if (bad < 0 || bad > 8) {
      ADD_FAILURE() << file.toStdString() << ": " << (bad < 0 ? "no reference of that size" : "differs")
                     << " (" << bad << " pixels, by up to " << worst << "); see " << failuresDir.toStdString();
      small.save(failuresDir + QLatin1Char('/') + name + QStringLiteral("-capture.png"));
      if (!expected.isNull()) expected.save(failuresDir + QLatin1Char('/') + name + QStringLiteral("-reference.png"));
      if (!diff.isNull()) diff.save(failuresDir + QLatin1Char('/') + name + QStringLiteral("-diff.png"));
    }
    const QJsonValue layout = readJson(out.filePath(name + QStringLiteral("-layout.json")));
    if (const auto departure = bigNumberDeparture(layout.toObject()))
      ADD_FAILURE() << name.toStdString() << ": " << departure->toStdString();
    EXPECT_TRUE(layoutsMatch(readJson(out.filePath(name + QStringLiteral("-layout.json"))),
                             readJson(referenceDir + QLatin1Char('/') + reference + QStringLiteral("-layout.json"))))
        << name.toStdString() << "-layout.json";
  }
}

TEST(SnapshotCheck, PagesOfEveryScreenMatchTheirReferences) {
  checkPages(QStringLiteral("ci"),
             QSet<QString>{"tuneup", "tuneup-scanning", "tuneup-results", "cleanup-results", "done", "activity", "protection-results", "speed-results",
                           "spacemap-results", "clutter-duplicates", "apps-results", "cloud-results", "automation-recommended", "automation-gamemode",
                           "onboarding-welcome", "menubar-cpu", "settings"},
             2 * 16 + 2 * 15 + 4);
}

// A plain run, unfiltered: each captured page once per appearance, in run
// order, then the four Settings captures, each one line and one image with
// its layout file, and nothing else. (The application's own run waits
// seconds per page, which change nothing here: the waits only settle.)
TEST(SnapshotRun, APlainRunWritesEachPageOnceInRunOrder) {
  const QStringList pages{
      "tuneup", "cleanup", "protection", "speed", "automation", "apps", "clutter", "spacemap", "cloud", "tools",
      "activity", "tuneup-scanning", "tuneup-results", "cleanup-results", "done", "speed-results", "speed-done",
      "spacemap-results", "clutter-large", "clutter-duplicates", "clutter-done", "apps-results", "apps-done",
      "protection-results", "protection-no-access", "protection-scanning", "cloud-results", "cloud-empty",
      "cloud-done", "automation-recommended", "automation-settings", "automation-gamemode", "automation-lighten",
      "automation-backups", "automation-done", "onboarding-welcome", "onboarding-diskAccess",
      "onboarding-notifications", "onboarding-menuBar", "onboarding-accessibility", "menubar", "menubar-memory",
      "menubar-cpu", "menubar-disk", "menubar-devices"};
  QTemporaryDir out(QStringLiteral("/tmp/sorvel-shots-XXXXXX"));
  QStringList expected, files;
  const auto shot = [&](const QString& name) {
    expected << QStringLiteral("SNAPSHOT %1/%2.png").arg(out.path(), name);
    files << name + QStringLiteral(".png") << name + QStringLiteral("-layout.json");
  };
  for (const QString& appearance : {QStringLiteral("light"), QStringLiteral("dark")})
    for (const QString& page : pages) shot(page + QLatin1Char('-') + appearance);
  for (const QString& appearance : {QStringLiteral("light"), QStringLiteral("dark")})
    for (const QString& tab : {QStringLiteral("general"), QStringLiteral("permissions")})
      shot(QStringLiteral("settings-%1-%2").arg(tab, appearance));
  expected << QStringLiteral("SNAPSHOT done ") + out.path();

  SnapshotRun::Options options;
  options.wait = [](int) { settle(); };
  const auto [status, lines] = runHere(out.path(), std::nullopt, options);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(lines, expected);
  files.sort();
  EXPECT_EQ(QDir(out.path()).entryList(QDir::Files, QDir::Name), files);
}

// Every page: `ctest -L snapshots-full`.
TEST(SnapshotFull, DISABLED_EveryPageMatchesItsReference) {
  const QStringList names = kit::Snapshot::capturedNames({});
  const auto menuBar = names.filter(QRegularExpression(QStringLiteral("^menubar"))).size();
  checkPages(QStringLiteral("full"), std::nullopt,
             static_cast<int>(2 * names.size() + 2 * (names.size() - menuBar) + 4));
}

}  // namespace
}  // namespace sorvel::devtools
