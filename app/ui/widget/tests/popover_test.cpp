// The popover in a 380 × 628 top-level of its own over a scripted sampler
// and a stub host: what each page shows, its geometry and a few pixels,
// page changes, the sampling switch and the actions that leave the widget.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLayout>
#include <QPointer>
#include <QScopeGuard>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <deque>
#include <mutex>

#include "fake_permissions.h"
#include "own_machine.h"
#include "kit/core/computer_name.h"
#include "kit/core/feedback.h"
#include "kit/core/history.h"
#include "kit/core/settings.h"
#include "ui/design/line_text.h"
#include "ui/design/notice_line.h"
#include "ui/design/small_spinner.h"
#include "ui/design/tests/seen_text.h"
#include "ui/design/tests/widget_grab.h"
#include "ui/devtools/layout_check.h"
#include "ui/devtools/painted_text.h"
#include "ui/widget/detail_pages.h"
#include "ui/widget/menu_bar_popover.h"
#include "ui/widget/overview_page.h"

namespace sorvel::widget {
namespace {

using design::testing::accessibleTexts;

template <class F>
bool waitUntil(F done, int ms = 5000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
  return true;
}

// Hands out one scripted snapshot, again and again; process lists only when asked.
class ScriptedSource : public kit::SystemSource {
 public:
  struct Script {
    std::mutex mutex;
    kit::SystemSnapshot snapshot;
    int samples = 0;
  };
  explicit ScriptedSource(std::shared_ptr<Script> script) : script_(std::move(script)) {}
  kit::SystemSnapshot sample(bool processes, int limit) override {
    std::lock_guard lock(script_->mutex);
    ++script_->samples;
    kit::SystemSnapshot s = script_->snapshot;
    if (!processes) s.topMemory.clear(), s.topCPU.clear();
    if (s.topMemory.size() > std::size_t(limit)) s.topMemory.resize(std::size_t(limit));
    if (s.topCPU.size() > std::size_t(limit)) s.topCPU.resize(std::size_t(limit));
    return s;
  }

 private:
  std::shared_ptr<Script> script_;
};

struct NoFinder : kit::AppFinder {
  bool offersQuit(const kit::ProcessUsage& row) override { return row.isMine && row.appPath.has_value(); }
  std::vector<kit::RunningApp> runningApps(const kit::ProcessUsage&) override { return {}; }
};
struct NoCloser : kit::AppCloser {
  void quit(const std::vector<kit::RunningApp>&, std::function<void()>) override {}
};
struct NoEjector : kit::VolumeEjector {
  void eject(const kit::VolumeStats&, std::function<void(bool)> done) override { done(false); }
};

kit::ProcessUsage process(int i, bool mine) {
  kit::ProcessUsage p;
  p.id = QStringLiteral("pid:%1").arg(i);
  p.name = QStringLiteral("Proceso %1").arg(i);
  p.pids = {i};
  p.memory = std::uint64_t(1000 - i) * 1'000'000;
  p.cpuPercent = 90 - i;
  p.isMine = mine;
  if (mine) p.appPath = QStringLiteral("/nonexistent/app-%1.desktop").arg(i);
  return p;
}

kit::SystemSnapshot richSnapshot() {
  kit::SystemSnapshot s;
  s.memory = {16ull << 30, 6ull << 30, 2ull << 30, 1ull << 30, 4ull << 30, kit::MemoryPressure::normal};
  s.cpu = {0.37, 8, kit::ThermalLevel::nominal};
  s.boot =
      kit::VolumeStats{QStringLiteral("Macintosh HD"), QStringLiteral("/"), 500'000'000'000, 100'000'000'000, false};
  s.external = {{QStringLiteral("Copias"), QStringLiteral("/media/copias"), 64'000'000'000, 12'000'000'000, true}};
  s.network = {1500, 250'000};
  for (int i = 1; i <= 9; ++i) {
    s.topMemory.push_back(process(i, i % 2 == 1));
    s.topCPU.push_back(process(i, i % 2 == 1));
  }
  return s;
}

class PopoverTest : public ::testing::Test {
 protected:
  PopoverTest() {
    script->snapshot = richSnapshot();
    kit::WidgetModel::Services services;
    services.source = std::make_unique<ScriptedSource>(script);
    services.apps = std::make_shared<NoFinder>();
    services.closer = std::make_shared<NoCloser>();
    services.ejector = std::make_shared<NoEjector>();
    const QString home = dir.path();
    services.homePath = home;
    services.homeFolders = [home] {
      return std::vector<kit::WidgetModel::Folder>{{QStringLiteral("Documentos"), home + "/Documents", std::nullopt},
                                                   {QStringLiteral("Descargas"), home + "/Downloads", std::nullopt}};
    };
    services.now = [] { return QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC); };
    services.systemName = [] { return QStringLiteral("Fedora Linux 40"); };
    services.timing.secondSampleMs = 50;
    services.timing.periodMs = 100000;
    services.timing.resampleMs = 10;
    widget = std::make_unique<kit::WidgetModel>(std::move(services));

    settings = std::make_unique<kit::Settings>(dir.filePath(QStringLiteral("settings.json")));
    feedback = std::make_unique<kit::Feedback>(*settings, std::make_shared<kit::SoundLog>());
    kit::AppServices appServices =
        machine.services(settings.get(), feedback.get(), std::make_shared<kit::testing::FakePermissions>());
    app = std::make_unique<kit::AppModel>(kit::HistoryStore::open(dir.filePath(QStringLiteral("Sorvel.store"))),
                                          kit::EngineClient(dir.filePath(QStringLiteral("no-engine"))), appServices);

    MenuBarPopover::Host host;
    host.openMain = [this] { ++opened; };
    host.openSettings = [this] { ++settingsOpened; };
    host.quit = [this] { ++quits; };
    window.setAttribute(Qt::WA_TranslucentBackground);
    window.setWindowFlags(Qt::FramelessWindowHint);
    window.resize(MenuBarPopover::panelWidth, MenuBarPopover::panelHeight);
    popover = new MenuBarPopover(*widget, *app, host, false, &window);
  }
  ~PopoverTest() override {
    window.hide();
    design::Animator::instance().finishAll();
  }

  void showAndSample() {
    window.show();
    ASSERT_TRUE(waitUntil([&] { return widget->snapshot().has_value(); }));
    design::Animator::instance().finishAll();
  }
  void showPage(kit::WidgetPage page) {
    popover->go(page);
    // The kit clock stands still in tests: the slide is jumped to its end.
    design::Animator::instance().finishAll();
    EXPECT_FALSE(popover->sliding());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  QImage grabPanel() {
    design::Animator::instance().finishAll();
    return popover->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }
  // A card that just came into `page` is drawn in the first frame as it
  // will rest: the page is laid out and painted at once, then its motion
  // jumped to its end.
  void expectDrawnAtOnce(QWidget& page, QWidget& card) {
    QCoreApplication::processEvents();
    page.layout()->activate();
    ASSERT_TRUE(card.isVisible());
    const QRect at(card.mapTo(&page, QPoint()), card.size());
    const QImage first = design::testing::grabPartWay(page);
    design::Animator::instance().finishAll();
    const QImage resting = design::testing::grabPartWay(page);
    EXPECT_TRUE(first.copy(at) == resting.copy(at)) << "the new card is not drawn as it rests in its first frame";
  }
  template <class T>
  T* current() {
    return qobject_cast<T*>(popover->page());
  }
  // Opens the memory or processor page once its process list has come.
  template <class T>
  T* showProcesses(kit::WidgetPage page) {
    showAndSample();
    showPage(page);
    EXPECT_TRUE(waitUntil([&] {
      const kit::SystemSnapshot& s = *widget->snapshot();
      return !(page == kit::WidgetPage::memory ? s.topMemory : s.topCPU).empty();
    }));
    design::Animator::instance().finishAll();
    return current<T>();
  }

  QTemporaryDir dir;
  kit::testing::OwnMachine machine;
  std::shared_ptr<ScriptedSource::Script> script = std::make_shared<ScriptedSource::Script>();
  std::unique_ptr<kit::WidgetModel> widget;
  std::unique_ptr<kit::Settings> settings;
  std::unique_ptr<kit::Feedback> feedback;
  std::unique_ptr<kit::AppModel> app;
  QWidget window;
  MenuBarPopover* popover;
  int opened = 0, settingsOpened = 0, quits = 0;
};

TEST_F(PopoverTest, OverviewReadsTheMacUntilTheFirstSampleThenShowsTilesAndTip) {
  // Before showing: the header is there from the first frame, the middle waits.
  OverviewPage* overview = popover->overview();
  ASSERT_NE(overview, nullptr);
  window.show();
  EXPECT_TRUE(overview->loading()->isVisibleTo(popover));
  EXPECT_TRUE(accessibleTexts(*popover).contains("Leyendo tu Mac…"));
  ASSERT_TRUE(waitUntil([&] { return widget->snapshot().has_value(); }));
  design::Animator::instance().finishAll();
  EXPECT_FALSE(overview->loading()->isVisibleTo(popover));
  const QStringList texts = accessibleTexts(*popover);
  for (const char* text : {"Estado de tu Mac", "Excelente", "Macintosh HD", "Memoria", "Batería", "Energía",
                           "Procesador", "Red", "Dispositivos", "Copias", "Todo en orden", "Analizar", "Abrir Sorvel",
                           "Ajustes", "Salir de Sorvel", "Detalles de Memoria"})
    EXPECT_TRUE(texts.contains(text) || (std::string(text) == "Batería" || std::string(text) == "Energía"))
        << text << " in " << texts.join(" | ").toStdString();
  EXPECT_TRUE(texts.contains("Energía"));  // no battery in the script
  // The computer's name and the system the services name, not this machine's.
  EXPECT_TRUE(texts.contains(QStringLiteral("Portátil de Ana · Fedora Linux 40")));
  EXPECT_TRUE(texts.contains("Salud Excelente, 100 de 100") || texts.filter("Salud ").size() == 1);

  // Geometry: header and tiles 104 high, the footer 32, all inside the padded panel.
  EXPECT_EQ(overview->header()->height(), 104);
  EXPECT_EQ(overview->footer()->height(), 32);
  ASSERT_EQ(overview->tiles().size(), 6u);
  for (WidgetTile* tile : overview->tiles()) {
    EXPECT_EQ(tile->height(), 104);
    const QRect r(tile->mapTo(popover, QPoint(0, 0)), tile->size());
    EXPECT_TRUE(QRect(16, 16, 348, 596).contains(r)) << tile->tile().title.toStdString();
  }
  // The ring stands in its header, at the trailing end, with room for its glow.
  const QRectF ring = overview->ring()->gaugeRect().translated(overview->ring()->mapTo(popover, QPoint(0, 0)));
  const QRect header(overview->header()->mapTo(popover, QPoint(0, 0)), overview->header()->size());
  EXPECT_EQ(ring.toRect(), QRect(header.right() + 1 - 104, header.top(), 104, 104));
  // The two columns share the width.
  EXPECT_EQ(overview->tiles()[0]->width(), overview->tiles()[1]->width());
  // Tiles without a page have no open button.
  EXPECT_FALSE(overview->tiles()[4]->openButton()->isVisibleTo(popover));
  EXPECT_EQ(overview->tiles()[1]->openButton()->toolTip(), "Ver detalles de memoria");
}

// The header's words start at the panel's padding like the tiles below
// them, and the disk tile's bar starts under its words: what keeps room for
// a glow keeps it outside that line.
TEST_F(PopoverTest, TheHeaderAndTheDiskBarLineUpWithTheirNeighbours) {
  showAndSample();
  OverviewPage* overview = popover->overview();
  const int padding = MenuBarPopover::padding;
  QLabel* caption = nullptr;
  for (QLabel* label : overview->header()->findChildren<QLabel*>())
    if (label->text() == QStringLiteral("Estado de tu Mac")) caption = label;
  ASSERT_TRUE(caption);
  EXPECT_EQ(caption->mapTo(popover, caption->contentsRect().topLeft()).x(), padding);
  EXPECT_EQ(overview->tiles()[0]->mapTo(popover, QPoint(0, 0)).x(), padding);

  WidgetTile* disk = overview->tiles()[0];
  QLabel* detail = nullptr;
  for (QLabel* label : disk->findChildren<QLabel*>())
    if (label->text().startsWith(QStringLiteral("libres de "))) detail = label;
  ASSERT_TRUE(detail);
  auto* bar = disk->findChild<LevelBar*>();
  ASSERT_TRUE(bar);
  const QRectF gauge = bar->gaugeRect().translated(bar->mapTo(popover, QPoint(0, 0)));
  EXPECT_NEAR(gauge.left(), detail->mapTo(popover, QPoint(0, 0)).x(), 0.5);
  // 8 between the bar and its button.
  const QRect button(overview->freeButton()->mapTo(popover, QPoint(0, 0)), overview->freeButton()->size());
  EXPECT_NEAR(button.left() - gauge.right(), 8, 1);
}

TEST_F(PopoverTest, EveryPageGrabsAtPanelSizeWithClearCorners) {
  showAndSample();
  for (kit::WidgetPage page : kit::allWidgetPages) {
    SCOPED_TRACE(kit::toString(page).toStdString());
    showPage(page);
    const QImage image = grabPanel();
    ASSERT_EQ(image.size(), QSize(380, 628) * image.devicePixelRatio());
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(image.width() - 1, image.height() - 1)), 0);
    EXPECT_EQ(qAlpha(image.pixel(image.width() / 2, image.height() / 2)), 255);
    EXPECT_EQ(qAlpha(image.pixel(image.width() / 2, 1)), 255);
  }
}

TEST_F(PopoverTest, TileChevronOpensAPageAndBackOrEscapeReturns) {
  showAndSample();
  OverviewPage* overview = popover->overview();
  QTest::mouseClick(overview->tiles()[1]->openButton(), Qt::LeftButton);
  EXPECT_EQ(widget->page(), kit::WidgetPage::memory);
  EXPECT_TRUE(popover->sliding());  // motion on: it slides
  design::Animator::instance().finishAll();
  auto* memory = current<MemoryDetail>();
  ASSERT_NE(memory, nullptr);
  EXPECT_EQ(memory->header()->height(), 32);
  EXPECT_EQ(memory->geometry(), popover->rect());
  EXPECT_EQ(memory->header()->mapTo(popover, QPoint(0, 0)), QPoint(16, 16));

  // Escape goes back, and the panel stays.
  window.activateWindow();
  QTest::keyClick(&window, Qt::Key_Escape);
  EXPECT_EQ(widget->page(), kit::WidgetPage::overview);
  EXPECT_TRUE(window.isVisible());
  design::Animator::instance().finishAll();

  // With less motion the page changes at once.
  design::testing::ReducedMotion reduced(true);
  QTest::mouseClick(popover->overview()->tiles()[3]->openButton(), Qt::LeftButton);
  EXPECT_FALSE(popover->sliding());
  ASSERT_NE(current<CPUDetail>(), nullptr);
  EXPECT_EQ(popover->page()->geometry(), popover->rect());
  QTest::mouseClick(current<CPUDetail>()->header()->backButton(), Qt::LeftButton);
  EXPECT_EQ(widget->page(), kit::WidgetPage::overview);
}

TEST_F(PopoverTest, HidingStopsSamplingAndReturnsToTheOverview) {
  showAndSample();
  EXPECT_TRUE(widget->isRunning());
  showPage(kit::WidgetPage::cpu);
  // The page's own resample (a one-off that nothing cancels) comes first.
  ASSERT_TRUE(waitUntil([&] { return !widget->snapshot()->topCPU.empty(); }));
  popover->go(kit::WidgetPage::overview);  // hidden in the middle of the slide back
  ASSERT_TRUE(popover->sliding());
  window.hide();
  EXPECT_FALSE(popover->sliding());
  EXPECT_FALSE(widget->isRunning());
  EXPECT_EQ(widget->page(), kit::WidgetPage::overview);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_NE(popover->overview(), nullptr);
  // A sample already asked for may still be read (and dropped); then nothing more.
  QTest::qWait(300);
  const int samples = script->samples;
  QTest::qWait(300);
  EXPECT_EQ(script->samples, samples);
}

TEST_F(PopoverTest, GlyphButtonCornerMissesAndFooterButtonsReachTheHost) {
  showAndSample();
  OverviewPage* overview = popover->overview();
  GlyphButton* settingsButton = overview->settingsButton();
  EXPECT_EQ(settingsButton->size(), QSize(32, 32));
  QTest::mouseClick(settingsButton, Qt::LeftButton, {}, QPoint(1, 1));
  EXPECT_EQ(settingsOpened, 0);
  QTest::mouseClick(settingsButton, Qt::LeftButton, {}, QPoint(16, 16));
  EXPECT_EQ(settingsOpened, 1);
  QTest::mouseClick(overview->quitButton(), Qt::LeftButton);
  EXPECT_EQ(quits, 1);

  app->setModule(kit::Module::clutter);
  QTest::mouseClick(overview->openButton(), Qt::LeftButton);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(app->module(), kit::Module::clutter);
  EXPECT_TRUE(app->session().phase().is(kit::CleanupPhase::Kind::idle));  // "Abrir Sorvel" starts nothing
}

TEST_F(PopoverTest, LiberarScansOnlyFromAnIdleDoneOrFailedSession) {
  showAndSample();
  using K = kit::CleanupPhase::Kind;
  struct Case {
    kit::CleanupPhase phase;
    bool scans;
  };
  const Case cases[] = {{kit::CleanupPhase::results(), false},  {kit::CleanupPhase::scanning(), false},
                        {kit::CleanupPhase::cleaning(), false}, {kit::CleanupPhase::done(), true},
                        {kit::CleanupPhase::failed("x"), true}, {kit::CleanupPhase::idle(), true}};
  int calls = 0;
  for (const Case& c : cases) {
    app->session().cancel();
    app->session().setPhase(c.phase);
    app->setModule(kit::Module::activity);
    QTest::mouseClick(popover->overview()->freeButton(), Qt::LeftButton);
    EXPECT_EQ(opened, ++calls);
    EXPECT_EQ(app->module(), kit::Module::tuneup);
    EXPECT_EQ(app->session().phase().is(K::scanning), c.scans || c.phase.is(K::scanning))
        << static_cast<int>(c.phase.kind);
  }
  // The disk page's free-space button does the same.
  app->session().cancel();
  showPage(kit::WidgetPage::disk);
  app->session().setPhase(kit::CleanupPhase::results());
  QTest::mouseClick(current<DiskDetail>()->freeButton(), Qt::LeftButton, {},
                    current<DiskDetail>()->freeButton()->pillRect().center().toPoint());
  EXPECT_EQ(opened, calls + 1);
  EXPECT_TRUE(app->session().phase().is(K::results));
}

TEST_F(PopoverTest, NineProcessesShowSixRowsWithQuitOnlyForOwnApps) {
  auto* page = showProcesses<MemoryDetail>(kit::WidgetPage::memory);
  ASSERT_NE(page, nullptr);
  const auto rows = page->list()->rows();
  ASSERT_EQ(rows.size(), 6u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i]->height(), 40);
    const bool mine = i % 2 == 0;  // processes 1, 3, 5 are the user's applications
    EXPECT_EQ(rows[i]->quitButton() != nullptr, mine) << i;
    if (!mine) {
      EXPECT_EQ(rows[i]->quitArea()->size(), QSize(44, 20));
    }
  }
  EXPECT_EQ(rows[0]->quitButton()->toolTip(), "Cerrar Proceso 1");
  // Home and End take the focus from the middle "Salir" to the first and the last.
  QApplication::setActiveWindow(&window);
  const struct {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    ProcessRow* landing;
  } keys[] = {{"End", Qt::Key_End, Qt::NoModifier, rows[4]},
              {"Home", Qt::Key_Home, Qt::NoModifier, rows[0]},
              {"Ctrl+End", Qt::Key_End, Qt::ControlModifier, rows[4]},
              {"Ctrl+Home", Qt::Key_Home, Qt::ControlModifier, rows[0]}};
  for (const auto& [name, key, modifiers, landing] : keys) {
    rows[2]->quitButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(rows[2]->quitButton(), key, modifiers);
    EXPECT_EQ(QApplication::focusWidget(), landing->quitButton()) << name;
  }
  const QStringList texts = accessibleTexts(*page);
  EXPECT_TRUE(texts.contains("APPS QUE MÁS MEMORIA USAN"));
  EXPECT_TRUE(texts.contains("Presión normal"));
  EXPECT_TRUE(texts.contains("9 GB"));  // app + wired + compressed
  EXPECT_TRUE(texts.contains("en uso de 16 GB"));
  EXPECT_FALSE(texts.contains("Proceso 7"));

  // In each row the bar starts under the name and stands 2 below its line,
  // the two in the middle of the row.
  for (ProcessRow* row : rows) {
    const design::LineText* name = row->nameLine();
    const QRectF gauge = row->bar()->gaugeRect().translated(row->bar()->mapTo(row, QPoint(0, 0)));
    const QRect line(name->mapTo(row, QPoint(0, 0)), name->size());
    EXPECT_NEAR(gauge.left(), line.left(), 0.5);
    EXPECT_NEAR(gauge.top() - (line.bottom() + 1), 2, 0.5);
    EXPECT_NEAR(line.top() - 0, ProcessRow::fixedHeight - gauge.bottom(), 1.5);
  }
}

// A new sample that reorders the busiest processes moves their rows: the
// same widgets, "Salir" included, in the new order, without their entrance
// again; a process new to the list shows at once in its place, not after
// the staggered wait of a row that comes with the page.
TEST_F(PopoverTest, AProcessRowSurvivesAReorderAndANewProcessShowsAtOnce) {
  auto* page = showProcesses<CPUDetail>(kit::WidgetPage::cpu);
  ASSERT_NE(page, nullptr);
  const std::vector<ProcessRow*> before = page->list()->rows();
  ASSERT_EQ(before.size(), 6u);
  for (ProcessRow* row : before) ASSERT_EQ(row->graphicsEffect(), nullptr);
  const QPointer<TileButton> quit = before[0]->quitButton();
  ASSERT_TRUE(quit);

  // Process 2 overtakes process 1, process 6 drops out and process 10 comes in.
  {
    std::lock_guard lock(script->mutex);
    auto& top = script->snapshot.topCPU;
    top = {process(2, false), process(1, true), process(3, true), process(4, false), process(5, true),
           process(10, false)};
    top[0].cpuPercent = 95;
  }
  widget->stop(false);
  widget->start();  // samples at once
  ASSERT_TRUE(waitUntil([&] {
    const auto& s = widget->snapshot();
    return s && !s->topCPU.empty() && s->topCPU.front().id == QStringLiteral("pid:2");
  }));
  page->layout()->activate();
  page->list()->layout()->activate();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  const std::vector<ProcessRow*> after = page->list()->rows();
  ASSERT_EQ(after.size(), 6u);
  const std::vector<ProcessRow*> moved = {before[1], before[0], before[2], before[3], before[4]};
  for (std::size_t i = 0; i < moved.size(); ++i) EXPECT_EQ(after[i], moved[i]) << i;
  // No entrance is replayed: processes 2 and 1 swapped places and glide
  // there from where they stood, fully shown; the rows that kept their
  // places stay as they are.
  auto glide = [&](std::size_t i) { return qobject_cast<design::StepEffect*>(after[i]->graphicsEffect()); };
  ASSERT_NE(glide(0), nullptr);
  ASSERT_NE(glide(1), nullptr);
  EXPECT_EQ(glide(0)->look(), (design::StepLook{double(after[1]->y() - after[0]->y()), 0, 1, 0}));
  EXPECT_EQ(glide(1)->look(), (design::StepLook{double(after[0]->y() - after[1]->y()), 0, 1, 0}));
  for (std::size_t i = 2; i < moved.size(); ++i) EXPECT_EQ(after[i]->graphicsEffect(), nullptr) << i;
  EXPECT_EQ(after[1]->quitButton(), quit.data());
  EXPECT_EQ(after[5]->process().id, QStringLiteral("pid:10"));
  EXPECT_EQ(after[5]->graphicsEffect(), nullptr);  // the newcomer stands whole at once
  for (std::size_t i = 1; i < after.size(); ++i) EXPECT_GT(after[i]->y(), after[i - 1]->y()) << i;
  EXPECT_EQ(page->list()->findChildren<ProcessRow*>().size(), 6);  // process 6's row is gone
}

TEST_F(PopoverTest, FolderCardOffersToMeasureAgainAfterACutShortMeasurement) {
  showAndSample();
  showPage(kit::WidgetPage::disk);
  auto* disk = current<DiskDetail>();
  ASSERT_NE(disk, nullptr);
  EXPECT_TRUE(disk->measureButton()->isVisibleTo(disk));  // never measured: the invitation
  EXPECT_TRUE(accessibleTexts(*disk).contains("Medir carpetas"));

  QTest::mouseClick(disk->measureButton(), Qt::LeftButton);
  EXPECT_TRUE(widget->measuringFolders());
  ASSERT_EQ(disk->folderRows().size(), 2u);
  EXPECT_FALSE(disk->measureButton()->isVisibleTo(disk));
  EXPECT_TRUE(disk->folderRows()[1]->findChild<design::SmallSpinner*>()->isVisibleTo(disk));

  // Closing the panel cuts the measurement short: no spinner spins on, and
  // the card offers to measure again.
  widget->stop(false);
  EXPECT_FALSE(widget->measuringFolders());
  for (QWidget* row : disk->folderRows())
    if (!row->findChild<LevelBar*>()->isVisibleTo(disk)) {
      EXPECT_FALSE(row->findChild<design::SmallSpinner*>()->isVisibleTo(disk));
    }
  EXPECT_TRUE(disk->measureButton()->isVisibleTo(disk));
  widget->start();
  QTest::mouseClick(disk->measureButton(), Qt::LeftButton);
  EXPECT_TRUE(widget->measuringFolders());
  ASSERT_TRUE(waitUntil([&] { return !widget->measuringFolders(); }));
  EXPECT_FALSE(disk->measureButton()->isVisibleTo(disk));
}

// The machine names its computer, its programs and its disks as it likes:
// long, without a space, right to left. On every page each such name shows
// whole or its start cut at its end with "…", or broken across the lines
// of a notice, and the panel stays whole.
TEST_F(PopoverTest, TheMachinesNamesAreCutAtTheirEndOnEveryPage) {
  auto& computer = dynamic_cast<kit::FixedComputerName&>(kit::ComputerName::current());
  const std::optional<QString> given = computer.given();
  const auto restore = qScopeGuard([&] { computer.set(given); });
  const QString host = QStringLiteral("portatil-de-maria-jose-fernandez-villaverde-estudio-fotografia1");
  const QString oneWord = QStringLiteral("ReproductorDePodcastsYEmisorasDeRadioDeTodoElMundoSinConexio");
  const QString arabic = QStringLiteral(u"محرر الصور والفيديو العائلي المتقدم للعائلة");
  const QString hebrew = QStringLiteral(u"גיבויים של תמונות המשפחה מהשנים האחרונות");
  computer.set(host);
  {
    std::lock_guard lock(script->mutex);
    for (auto* list : {&script->snapshot.topMemory, &script->snapshot.topCPU}) {
      (*list)[0].name = oneWord;
      (*list)[1].name = arabic;
    }
    script->snapshot.external = {{oneWord, QStringLiteral("/media/a"), 64'000'000'000, 12'000'000'000, true},
                                 {hebrew, QStringLiteral("/media/b"), 32'000'000'000, 30'000'000'000, false}};
  }
  const QStringList names{host, oneWord, arabic, hebrew};
  // Whether a line says one of the names (the device line, then the system).
  const auto saysAName = [&](const design::LineText* line) {
    return std::any_of(names.begin(), names.end(), [&](const QString& name) {
      return line->text() == name || line->text().startsWith(name + QStringLiteral(" · "));
    });
  };
  showAndSample();
  for (const kit::WidgetPage page :
       {kit::WidgetPage::overview, kit::WidgetPage::memory, kit::WidgetPage::cpu, kit::WidgetPage::devices}) {
    SCOPED_TRACE(kit::toString(page).toStdString());
    showPage(page);
    ASSERT_TRUE(waitUntil([&] {
      const auto lines = popover->page()->findChildren<design::LineText*>();
      return std::any_of(lines.begin(), lines.end(),
                         [&](const design::LineText* line) { return line->isVisibleTo(popover) && saysAName(line); });
    }));
    design::Animator::instance().finishAll();
    for (const devtools::LayoutFault& fault : devtools::layoutFaults(window))
      ADD_FAILURE() << devtools::describe(fault).toStdString();
    int shown = 0;
    for (const design::LineText* line : popover->page()->findChildren<design::LineText*>()) {
      if (!line->isVisibleTo(popover) || !saysAName(line)) continue;
      ++shown;
      const QString seen = design::testing::withoutCutMarks(line->shownText());
      if (seen == line->text()) continue;
      EXPECT_TRUE(seen.endsWith(QChar(0x2026))) << seen.toStdString();
      EXPECT_GT(seen.size(), 4) << seen.toStdString();
      EXPECT_TRUE(line->text().startsWith(seen.chopped(1))) << seen.toStdString();
    }
    // A disk's name in the devices tile's figure, shrunk, then cut.
    for (FitText* figure : popover->page()->findChildren<FitText*>()) {
      if (!figure->isVisibleTo(popover) || !names.contains(figure->text())) continue;
      ++shown;
      QString seen;
      for (const devtools::PaintedText& run : devtools::paintedTexts(*figure)) seen += run.text;
      EXPECT_TRUE(seen == figure->text() ||
                  (seen.endsWith(QChar(0x2026)) && seen.size() > 4 && figure->text().startsWith(seen.chopped(1))))
          << seen.toStdString();
    }
    EXPECT_GE(shown, 2);
  }

  // The word on a disk that would not eject names it: the notice breaks a
  // name wider than the page inside itself, keeps every letter, and the
  // page stays whole.
  showPage(kit::WidgetPage::devices);
  auto* devices = current<DevicesDetail>();
  ASSERT_NE(devices, nullptr);
  ASSERT_EQ(devices->cards().size(), 2u);
  auto* eject = devices->cards()[0]->findChild<TileButton*>();
  ASSERT_TRUE(eject && eject->isVisibleTo(devices));
  QTest::mouseClick(eject, Qt::LeftButton);
  ASSERT_TRUE(widget->message() && widget->message()->contains(oneWord));
  QCoreApplication::processEvents();
  design::Animator::instance().finishAll();
  for (const devtools::LayoutFault& fault : devtools::layoutFaults(window))
    ADD_FAILURE() << devtools::describe(fault).toStdString();
  const auto* notice = devices->findChild<design::NoticeLine*>();
  ASSERT_TRUE(notice && notice->isVisibleTo(popover));
  QString read;
  for (const QString& line : notice->shownLines()) {
    if (!read.isEmpty() && !notice->text().startsWith(read + line.front())) read += QLatin1Char(' ');
    read += line;
  }
  EXPECT_EQ(read, *widget->message());
}

TEST_F(PopoverTest, DevicesPageListsVolumesAndItsEmptyState) {
  showAndSample();
  showPage(kit::WidgetPage::devices);
  auto* devices = current<DevicesDetail>();
  ASSERT_NE(devices, nullptr);
  EXPECT_EQ(devices->cards().size(), 1u);
  QStringList texts = accessibleTexts(*devices);
  EXPECT_TRUE(texts.contains("1 conectado"));
  EXPECT_TRUE(texts.contains("Expulsar"));
  EXPECT_TRUE(texts.contains("Expulsa un disco antes de desconectarlo para no perder datos."));
  design::Animator::instance().finishAll();
  QWidget* copias = devices->cards()[0];
  ASSERT_EQ(copias->graphicsEffect(), nullptr);

  // The disk is being written to and a second one is connected: the first
  // card keeps its place in the list by name, updates its figures in place
  // and does not enter again; the new card shows at once, drawn in the
  // first frame after the list grows as it rests.
  {
    std::lock_guard lock(script->mutex);
    script->snapshot.external[0].available = 11'500'000'000;
    script->snapshot.external.insert(script->snapshot.external.begin(),
                                     {QStringLiteral("Archivo"), QStringLiteral("/media/archivo"), 32'000'000'000,
                                      30'000'000'000, false});
  }
  widget->stop(false);
  widget->start();  // samples at once
  ASSERT_TRUE(waitUntil([&] { return widget->snapshot()->external.size() == 2; }));
  ASSERT_EQ(devices->cards().size(), 2u);
  EXPECT_EQ(devices->cards()[1], copias);
  EXPECT_EQ(copias->graphicsEffect(), nullptr);
  expectDrawnAtOnce(*devices, *devices->cards()[0]);
  const QStringList copiasTexts = accessibleTexts(*copias);
  EXPECT_FALSE(copiasTexts.filter(QRegularExpression("^11,5 GB libres de 64")).isEmpty())
      << copiasTexts.join('|').toStdString();
  EXPECT_TRUE(copiasTexts.filter(QRegularExpression("^12(,0)? GB libres de")).isEmpty());
  EXPECT_FALSE(accessibleTexts(*devices->cards()[0]).contains("Expulsar"));  // cannot be ejected
  EXPECT_TRUE(accessibleTexts(*devices).contains("2 conectados"));

  {
    std::lock_guard lock(script->mutex);
    script->snapshot.external.clear();
  }
  widget->stop(false);
  widget->start();  // samples at once
  ASSERT_TRUE(waitUntil([&] { return widget->snapshot()->external.empty(); }));
  texts = accessibleTexts(*devices);
  EXPECT_TRUE(devices->emptyState()->isVisibleTo(devices));
  EXPECT_TRUE(texts.contains("No hay discos externos conectados."));
  EXPECT_FALSE(texts.contains("Expulsa un disco antes de desconectarlo para no perder datos."));
}

// A disk connected while the devices page is on screen shows at once, the
// page's first card included: the page opened on its empty state, and the
// first frame after the card comes draws it as it rests.
TEST_F(PopoverTest, ADiskConnectedToAnEmptyDevicesPageShowsAtOnce) {
  {
    std::lock_guard lock(script->mutex);
    script->snapshot.external.clear();
  }
  showAndSample();
  showPage(kit::WidgetPage::devices);
  auto* devices = current<DevicesDetail>();
  ASSERT_NE(devices, nullptr);
  ASSERT_TRUE(devices->cards().empty());
  design::Animator::instance().finishAll();
  {
    std::lock_guard lock(script->mutex);
    script->snapshot.external = {{QStringLiteral("Copias"), QStringLiteral("/media/copias"), 64'000'000'000,
                                  12'000'000'000, true}};
  }
  widget->stop(false);
  widget->start();  // samples at once
  ASSERT_TRUE(waitUntil([&] { return devices->cards().size() == 1; }));
  expectDrawnAtOnce(*devices, *devices->cards()[0]);
}

}  // namespace
}  // namespace sorvel::widget
