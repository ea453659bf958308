#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include "kit/core/byte_format.h"
#include "kit/core/feedback.h"
#include "kit/core/settings.h"
#include "kit/core/write_queue.h"
#include "ui/apps/apps_results.h"
#include "ui/design/line_text.h"
#include "ui/design/tests/focus_checks.h"
#include "ui/design/tests/widget_grab.h"
#include "ui/devtools/layout_check.h"
#include "ui/devtools/painted_text.h"
#include "test_closer.h"

namespace sorvel::apps {
namespace {

using design::testing::distance;
using design::testing::grabAt;

struct Fixture {
  QTemporaryDir dir;
  kit::Settings settings{dir.filePath(QStringLiteral("settings.json"))};
  kit::Feedback feedback{settings, std::make_shared<kit::SoundLog>()};
  kit::WriteQueue queue;
  kit::AppsSession session{kit::EngineClient(dir.filePath(QStringLiteral("no-engine"))), queue, feedback};
  std::vector<QString> quits;
  AppsActions actions{[this](const kit::AppInfo& app, std::function<void()> then) {
    quits.push_back(app.name);
    then();
  }};
};

AppRow* rowOf(const AppsResults& page, const QString& name) {
  for (const auto& [index, row] : page.column()->rowsInView())
    if (static_cast<AppRow*>(row)->app().name == name) return static_cast<AppRow*>(row);
  ADD_FAILURE() << "no row " << name.toStdString();
  return nullptr;
}

// How warm the warmest pixel of a row's second line is (red over blue).
int badgeWarmth(QWidget& page, AppRow* row) {
  const QImage image = grabAt(page);
  const QPoint origin = row->mapTo(&page, QPoint(0, 0));
  int best = -255;
  for (int y = AppRow::height / 2; y < AppRow::height - 6; ++y)
    for (int x = 60; x < 200; ++x) {
      const QColor c = image.pixelColor(origin + QPoint(x, y));
      best = std::max(best, c.red() - c.blue());
    }
  return best;
}

TEST(AppsPage, RowsTellWhatCanBePickedAndTheDetailFollowsTheFocus) {
  Fixture f;
  f.session.show(kit::AppsPhaseKind::ready);
  AppsResults page(f.session, f.actions);
  page.setAttribute(Qt::WA_TranslucentBackground);  // the page draws on its module's canvas
  page.show();
  grabAt(page, {1000, 700});
  EXPECT_EQ(page.title()->text(), AppsResults::titleText(f.session.selectedBytes()));
  EXPECT_EQ(page.summary()->text(), QStringLiteral("6 apps · 10,3 GB en total"));
  EXPECT_EQ(page.search()->placeholderText(), QStringLiteral("Buscar apps…"));

  AppRow* excel = rowOf(page, QStringLiteral("Microsoft Excel"));
  AppRow* safari = rowOf(page, QStringLiteral("Safari"));
  AppRow* spotify = rowOf(page, QStringLiteral("Spotify"));
  EXPECT_EQ(AppRow::badge(excel->app()), QStringLiteral("Abierta: ciérrala para desinstalar"));
  EXPECT_EQ(AppRow::badge(safari->app()), QStringLiteral("Viene con macOS"));
  EXPECT_EQ(AppRow::badge(spotify->app()), QStringLiteral("Versión 1.2.70"));
  EXPECT_FALSE(excel->checkbox()->isEnabled());
  EXPECT_FALSE(safari->checkbox()->isEnabled());
  EXPECT_TRUE(spotify->checkbox()->isChecked());
  // The running app's badge is in the warning colour, the others are quiet.
  EXPECT_GT(badgeWarmth(page, excel), 60);
  EXPECT_LT(badgeWarmth(page, spotify), 20);

  ASSERT_TRUE(page.detail());
  EXPECT_EQ(page.detail()->app().name, QStringLiteral("Spotify"));
  EXPECT_FALSE(page.detail()->closeButton());
  EXPECT_EQ(page.detail()->subtitle()->text(), QStringLiteral("Versión 1.2.70 · com.spotify.client"));
  // The name and its line stand 4 apart, not spread over the icon's height.
  design::LineText* name = page.detail()->name();
  EXPECT_EQ(name->text(), QStringLiteral("Spotify"));
  EXPECT_EQ(name->sizeHint().height(), name->height());
  EXPECT_EQ(page.detail()->subtitle()->y() - (name->y() + name->height()), 4);

  // Focusing the running app offers to close it, which measures again. The
  // Spotify pane moves away where it stood while the new one comes in.
  QPointer<QWidget> before = page.detail();
  const QRect pane = before->geometry();
  QTest::mouseClick(excel->button(), Qt::LeftButton, {}, excel->button()->mapFrom(excel, QPoint(200, AppRow::height / 2)));
  ASSERT_TRUE(before);
  EXPECT_EQ(before->geometry(), pane);
  EXPECT_NE(before->graphicsEffect(), nullptr);
  ASSERT_TRUE(page.detail());
  EXPECT_NE(page.detail()->graphicsEffect(), nullptr);
  grabAt(page);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(before);
  EXPECT_EQ(page.detail()->graphicsEffect(), nullptr);
  EXPECT_EQ(page.detail()->geometry(), pane);
  ASSERT_TRUE(page.detail());
  EXPECT_EQ(page.detail()->app().name, QStringLiteral("Microsoft Excel"));
  ASSERT_TRUE(page.detail()->closeButton());
  EXPECT_EQ(page.detail()->closeButton()->text(), QStringLiteral("Cerrar Microsoft Excel"));
  QTest::mouseClick(page.detail()->closeButton(), Qt::LeftButton);
  EXPECT_EQ(f.quits, std::vector<QString>{"Microsoft Excel"});
  EXPECT_TRUE(f.session.phase().is(kit::AppsPhaseKind::scanning));
}

// A click anywhere on a row but its tick shows that app, the edge around
// the tick as its label; a click on the tick picks it and shows nothing new.
TEST(AppsPage, AClickOnARowShowsItsAppAndOnItsTickPicksIt) {
  Fixture f;
  f.session.show(kit::AppsPhaseKind::ready);
  AppsResults page(f.session, f.actions);
  page.show();
  grabAt(page, {1000, 700});
  AppRow* safari = rowOf(page, QStringLiteral("Safari"));
  AppRow* excel = rowOf(page, QStringLiteral("Microsoft Excel"));
  AppRow* spotify = rowOf(page, QStringLiteral("Spotify"));
  const struct {
    AppRow* row;
    QPoint at;
  } edges[] = {{safari, {2, AppRow::height / 2}},
               {excel, {spotify->checkbox()->geometry().center().x(), 2}},
               {spotify, {200, AppRow::height / 2}}};
  for (const auto& [row, at] : edges) {
    SCOPED_TRACE(row->app().name.toStdString());
    ASSERT_FALSE(row->checkbox()->geometry().contains(at));
    QTest::mouseClick(row->childAt(at) ? row->childAt(at) : row, Qt::LeftButton, {},
                      row->childAt(at) ? row->childAt(at)->mapFrom(row, at) : at);
    EXPECT_EQ(f.session.focusedId(), row->app().id);
  }
  const bool picked = spotify->checkbox()->isChecked();
  safari->button()->click();
  QTest::mouseClick(spotify->checkbox(), Qt::LeftButton);
  EXPECT_NE(spotify->checkbox()->isChecked(), picked);
  EXPECT_EQ(f.session.focusedId(), safari->app().id);
}

// A long name and identifier end in "…" inside the pane instead of being
// cut mid-letter at its edge: each line is cut at its end, so the version
// before the identifier stays whole. With less room (the window at its
// minimum size) the pane has less, the list beside it the same, neither
// running over the other.
TEST(AppsPage, TheDetailHeaderElidesAndThePaneKeepsItsRoom) {
  Fixture f;
  f.session.show(kit::AppsPhaseKind::ready);
  kit::AppsReport report = *f.session.report();
  ASSERT_TRUE(f.session.focusedId());
  for (kit::AppInfo& app : report.apps) {
    if (app.id != *f.session.focusedId()) continue;
    app.name = QStringLiteral("Spotify Premium Familiar Edición Coleccionista Extendida");
    app.version = QStringLiteral("1.2.70");
    app.bundleId = QStringLiteral("com.spotify.client.premium.family.collector.extended.edition");
  }
  f.session.setReport(report);
  // The page as the module page holds it: given its size, whatever it asks.
  QWidget host;
  host.setAttribute(Qt::WA_TranslucentBackground);
  AppsResults page(f.session, f.actions, &host);
  host.show();
  for (const int width : {884, 684}) {
    SCOPED_TRACE(width);
    page.setGeometry(0, 0, width, 524);
    grabAt(host, {width, 524});
    ASSERT_TRUE(page.detail());
    design::LineText* name = page.detail()->name();
    design::LineText* subtitle = page.detail()->subtitle();
    const int paneRight = page.detail()->width() - AppDetail::padding;
    for (const design::LineText* line : {name, subtitle})
      EXPECT_LE(line->mapTo(page.detail(), QPoint(line->width(), 0)).x(), paneRight + 1);
    EXPECT_TRUE(name->shownText().endsWith(QStringLiteral("…"))) << name->shownText().toStdString();
    EXPECT_TRUE(subtitle->shownText().endsWith(QStringLiteral("…"))) << subtitle->shownText().toStdString();
    // The version is whole; the identifier gives way from its end.
    EXPECT_TRUE(subtitle->shownText().startsWith(QStringLiteral("Versión 1.2.70 · ")))
        << subtitle->shownText().toStdString();
    EXPECT_LE(QFontMetricsF(subtitle->font()).horizontalAdvance(subtitle->shownText()), subtitle->width());
    // The pane ends at the page's edge, the list before it, 24 apart.
    const QRect list(page.search()->parentWidget()->parentWidget()->geometry());
    EXPECT_EQ(page.detail()->geometry().right(), width - 1);
    EXPECT_EQ(page.detail()->x() - (list.right() + 1), AppsResults::spacing);
    EXPECT_GE(page.detail()->width(), page.detail()->minimumSizeHint().width());
  }
}

// The list column is 380 wide whatever the window's size, and a long name
// ("Sincronizador de fotos de la familia") shows whole in its row; the detail
// pane takes what is left and is whole in it: at the page's size in the
// window at its default size and at its least, for an application with
// leftovers matched by name, for a running one (its close link in the
// header, the names and the link cut where they must share too little room)
// and for a system one.
TEST(AppsPage, TheListIs380WideAndThePaneIsWholeInWhatIsLeft) {
  Fixture f;
  f.session.show(kit::AppsPhaseKind::ready);
  kit::AppsReport report = *f.session.report();
  const QString longName = QStringLiteral("Sincronizador de fotos de la familia");
  kit::AppInfo photos;
  photos.id = QStringLiteral("/home/ana/.local/share/applications/sincronizador-fotos.desktop");
  photos.name = longName;
  photos.version = QStringLiteral("3.12.4");
  photos.bundleId = QStringLiteral("org.familia.SincronizadorDeFotos");
  photos.path = QStringLiteral("/home/ana/Aplicaciones/sincronizador-fotos-3.12.4-x86_64.AppImage");
  photos.bytes = 214'000'000;
  photos.removable = true;
  photos.leftovers = {{QStringLiteral("/home/ana/.config/Sincronizador de fotos de la familia"),
                       QStringLiteral("application_support"), 3'400'000, QStringLiteral("name")},
                      {QStringLiteral("/home/ana/.cache/org.familia.SincronizadorDeFotos/miniaturas"),
                       QStringLiteral("caches"), 512'000'000, QStringLiteral("app_id")}};
  photos.leftoversBytes = 515'400'000;
  report.apps.insert(report.apps.begin(), photos);  // in sight at the top of the list
  f.session.setReport(report);
  QWidget host;
  host.setAttribute(Qt::WA_TranslucentBackground);
  AppsResults page(f.session, f.actions, &host);
  host.show();
  QStringList focuses{photos.id};
  for (const kit::AppInfo& app : report.apps)
    if (app.isRunning || app.isSystem) focuses << app.id;
  ASSERT_EQ(focuses.size(), 3);
  // The page's size in the window at its default size and at its least.
  for (const QSize size : {QSize(884, 524), QSize(684, 404)}) {
    SCOPED_TRACE(size.width());
    host.resize(size);
    page.setGeometry(QRect(QPoint(0, 0), size));
    for (const QString& id : focuses) {
      SCOPED_TRACE(id.toStdString());
      f.session.setFocusedId(id);
      grabAt(host);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the pane that left
      EXPECT_EQ(page.column()->parentWidget()->width(), AppsResults::listWidth);
      ASSERT_TRUE(page.detail());
      EXPECT_EQ(page.detail()->x(), AppsResults::listWidth + AppsResults::spacing);
      EXPECT_EQ(page.detail()->geometry().right(), size.width() - 1);
      for (const devtools::LayoutFault& fault : devtools::layoutFaults(host))
        ADD_FAILURE() << devtools::describe(fault).toStdString();
    }
    AppRow* row = rowOf(page, longName);
    ASSERT_TRUE(row);
    QStringList painted;
    for (const devtools::PaintedText& text : devtools::paintedTexts(*row->button())) painted << text.text;
    EXPECT_TRUE(painted.contains(longName)) << painted.join(QStringLiteral(" | ")).toStdString();
  }
}

// The header of a running application whose name and close link cannot
// both stand whole beside its icon: the link goes under the name and its
// version line, from the name's leading edge, and the name takes the room
// beside the icon. In the window at its least size (a page 684 wide) and
// at its default (884 wide): the name shows at least its first word, the
// link "Cerrar" and a part of the name, none of the header's parts covers
// another, all stand inside the pane, and the figures keep their place. A
// short name keeps its link on its row, at the far end.
TEST(AppsPage, ALongNamedRunningAppsLinkGoesUnderItsName) {
  Fixture f;
  f.session.show(kit::AppsPhaseKind::ready);
  kit::AppsReport report = *f.session.report();
  auto running = [](const char* id, const char* name, const char* version, const char* bundle) {
    kit::AppInfo app;
    app.id = QStringLiteral("/home/ana/.local/share/applications/%1.desktop").arg(QLatin1String(id));
    app.name = QString::fromUtf8(name);
    app.version = QLatin1String(version);
    app.bundleId = QLatin1String(bundle);
    app.path = QStringLiteral("/home/ana/Aplicaciones/%1.AppImage").arg(QLatin1String(id));
    app.bytes = 5'000'000;
    app.isRunning = true;
    return app;
  };
  const kit::AppInfo bills =
      running("facturas", "Administrador de facturas y gastos domésticos", "2024.1", "org.casa.Facturas");
  const kit::AppInfo notes = running("notas", "Notas", "1.0", "org.notas");
  report.apps.insert(report.apps.begin(), {bills, notes});
  f.session.setReport(report);
  QWidget host;
  host.setAttribute(Qt::WA_TranslucentBackground);
  AppsResults page(f.session, f.actions, &host);
  host.show();

  // Each part's box in the pane.
  auto box = [](const QWidget* part, const QWidget* pane) { return QRect(part->mapTo(pane, QPoint()), part->size()); };
  struct Case {
    QSize page;
    const kit::AppInfo* app;
    bool linkOnRow;
    int nameShows;  // at least these first letters of the name, whole
  } cases[] = {
      {{684, 404}, &bills, false, 6},  // "Admini"
      {{884, 524}, &bills, false, 13},  // "Administrador"
      {{884, 524}, &notes, true, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page.width());
    SCOPED_TRACE(c.app->name.toStdString());
    host.resize(c.page);
    page.setGeometry(QRect(QPoint(0, 0), c.page));
    f.session.setFocusedId(c.app->id);
    grabAt(host);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the pane that left
    AppDetail* pane = page.detail();
    ASSERT_TRUE(pane);
    ASSERT_EQ(pane->app().id, c.app->id);
    design::LinkButton* link = pane->closeButton();
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->isVisibleTo(pane));
    const QString name = pane->name()->shownText();
    EXPECT_TRUE(name.startsWith(c.app->name.left(c.nameShows))) << name.toStdString();
    const QString closing = QStringLiteral("Cerrar ") + c.app->name;
    const QString said = link->shownText();
    EXPECT_TRUE(said == closing || (said.endsWith(QChar(0x2026)) && said.size() >= 11 &&
                                    closing.startsWith(said.chopped(1))))
        << said.toStdString();
    EXPECT_LE(QFontMetricsF(link->font()).horizontalAdvance(said), link->width() - 2 * design::LinkButton::padding + 1);

    const QRect icon = box(pane->icon(), pane), title = box(pane->name(), pane),
                line = box(pane->subtitle(), pane), capsule = box(link, pane);
    const QRect inside = pane->rect().marginsRemoved(QMargins(AppDetail::padding, AppDetail::padding,
                                                              AppDetail::padding, AppDetail::padding));
    const std::pair<const char*, QRect> parts[] = {{"icon", icon}, {"name", title}, {"line", line}, {"link", capsule}};
    for (std::size_t i = 0; i < std::size(parts); ++i) {
      EXPECT_TRUE(inside.contains(parts[i].second)) << parts[i].first;
      for (std::size_t j = i + 1; j < std::size(parts); ++j)
        EXPECT_FALSE(parts[i].second.intersects(parts[j].second)) << parts[i].first << " over " << parts[j].first;
    }
    if (c.linkOnRow) {
      // Beside the name, at the far end, across the icon's middle.
      EXPECT_EQ(link->text(), said);
      EXPECT_GT(capsule.left(), std::max(title.right(), line.right()));
      EXPECT_EQ(capsule.right(), inside.right());
      EXPECT_LE(std::abs(capsule.center().y() - icon.center().y()), 1);
    } else {
      // Under the version line, from the name's leading edge; the name has
      // the room beside the icon up to the pane's inner edge.
      EXPECT_GT(capsule.top(), line.bottom());
      EXPECT_EQ(capsule.left(), title.left());
      EXPECT_EQ(title.right(), inside.right());
    }
    // The figures stand under the header, where they stand for any app.
    const QRect figures = box(pane->stats()[0]->parentWidget(), pane);
    EXPECT_GT(figures.top(), std::max({icon.bottom(), capsule.bottom(), line.bottom()}));
    for (const devtools::LayoutFault& fault : devtools::layoutFaults(host))
      ADD_FAILURE() << devtools::describe(fault).toStdString();
  }
}

// The link goes under the name at one width as the window narrows, and
// nothing else in the pane jumps: from the page at the window's default
// width to the least, 10 px at a time, no part of the header or the
// figures moves or changes size by more than the step, but for the link
// changing line, which takes the name and its version line up with it. The
// link keeps the keyboard focus on its way.
TEST(AppsPage, TheLinkChangesLineAtOneWidthAndNothingElseJumps) {
  Fixture f;
  f.session.show(kit::AppsPhaseKind::ready);
  kit::AppsReport report = *f.session.report();
  kit::AppInfo app;
  app.id = QStringLiteral("/home/ana/.local/share/applications/notas.desktop");
  app.name = QStringLiteral("Notas");
  app.version = QStringLiteral("4.2");
  app.bundleId = QStringLiteral("org.notas");
  app.path = QStringLiteral("/home/ana/Aplicaciones/notas.AppImage");
  app.isRunning = true;
  report.apps.insert(report.apps.begin(), app);
  f.session.setReport(report);
  f.session.setFocusedId(app.id);
  QWidget host;
  host.setAttribute(Qt::WA_TranslucentBackground);
  AppsResults page(f.session, f.actions, &host);
  page.setGeometry(0, 0, 884, 524);
  design::testing::showActive(host, {884, 524});
  ASSERT_TRUE(page.detail() && page.detail()->closeButton());
  page.detail()->closeButton()->setFocus(Qt::TabFocusReason);
  auto boxes = [&page] {
    AppDetail* pane = page.detail();
    std::vector<std::pair<const char*, QRect>> out;
    const std::pair<const char*, QWidget*> parts[] = {
        {"icon", pane->icon()},          {"name", pane->name()},           {"line", pane->subtitle()},
        {"link", pane->closeButton()},   {"App", pane->stats()[0]},        {"Restos", pane->stats()[1]},
        {"Se libera", pane->stats()[2]}, {"pane", pane}};
    for (const auto& [what, part] : parts) out.emplace_back(what, QRect(part->mapTo(&page, QPoint()), part->size()));
    return out;
  };
  int changes = 0;
  std::vector<std::pair<const char*, QRect>> before;
  for (int width = 884; width >= 684; width -= 10) {
    SCOPED_TRACE(width);
    host.resize(width, 524);
    page.setGeometry(0, 0, width, 524);
    grabAt(host);
    ASSERT_TRUE(page.detail() && page.detail()->closeButton());
    EXPECT_EQ(design::testing::focusInside(host), page.detail()->closeButton());
    const auto now = boxes();
    if (!before.empty()) {
      const bool changed = std::abs(now[3].second.center().y() - before[3].second.center().y()) > 10;
      changes += changed;
      for (std::size_t i = 0; i < now.size(); ++i) {
        const QRect a = before[i].second, b = now[i].second;
        const int across = std::max(std::abs(b.left() - a.left()), std::abs(b.right() - a.right()));
        const int down = std::max(std::abs(b.top() - a.top()), std::abs(b.bottom() - a.bottom()));
        const bool carried = changed && i <= 3 && i != 0;  // the link, the name and its line
        EXPECT_LE(across, carried && i == 3 ? 10000 : 10) << now[i].first;
        EXPECT_LE(down, carried ? 10000 : 0) << now[i].first;
      }
    }
    before = now;
  }
  EXPECT_EQ(changes, 1);
}

// A tick that rolls what is freed to a wider figure, at any width between
// the window's least and its default: the figure moves to the next line
// where its line no longer holds it, and the pane stays whole.
TEST(AppsPage, AWiderFigureAfterATickFindsItsLine) {
  Fixture f;
  f.session.show(kit::AppsPhaseKind::ready);
  kit::AppsReport report = *f.session.report();
  kit::AppInfo tiny;
  tiny.id = QStringLiteral("/home/ana/.local/share/applications/notas.desktop");
  tiny.name = QStringLiteral("Notas");
  tiny.version = QStringLiteral("1.0");
  tiny.path = QStringLiteral("/home/ana/Aplicaciones/notas.AppImage");
  tiny.bytes = 900;
  tiny.removable = true;
  tiny.leftovers = {{QStringLiteral("/home/ana/.cache/notas"), QStringLiteral("caches"), 987'600'000,
                     QStringLiteral("app_id")}};
  tiny.leftoversBytes = 987'600'000;
  report.apps.insert(report.apps.begin(), tiny);
  f.session.setReport(report);
  QWidget host;
  host.setAttribute(Qt::WA_TranslucentBackground);
  AppsResults page(f.session, f.actions, &host);
  host.show();
  f.session.setFocusedId(tiny.id);
  grabAt(host);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the pane that left
  for (int width = 684; width <= 884; width += 8) {
    SCOPED_TRACE(width);
    const QSize size(width, 524);
    host.resize(size);
    page.setGeometry(QRect(QPoint(0, 0), size));
    if (!f.session.leftovers().value(tiny.id).isEmpty()) f.session.toggleLeftover(tiny.leftovers[0], tiny);
    grabAt(host);
    f.session.toggleLeftover(tiny.leftovers[0], tiny);
    grabAt(host);
    // The layouts the tick asked for, each nested one on a pass of its own.
    for (int pass = 0; pass < 8; ++pass) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    ASSERT_EQ(page.detail()->stats()[2]->text(), kit::ByteFormat::string(tiny.bytes + tiny.leftoversBytes));
    for (const devtools::LayoutFault& fault : devtools::layoutFaults(host))
      ADD_FAILURE() << devtools::describe(fault).toStdString();
  }
}

// The version under an app's name stays whole, every digit of it, and only
// the identifier after it is cut, at its end: at a page 684 wide (the window
// at its least) the sample's Spotify keeps "Versión 1.2.70". Narrower still
// (a page 560 wide, less than any window leaves it), the line is cut at its
// end inside the pane. Drawn no wider than its box, the line always fits
// the pane.
TEST(AppsPage, TheVersionStaysWholeAndTheIdentifierGivesWay) {
  Fixture f;
  f.session.show(kit::AppsPhaseKind::ready);
  QWidget host;
  host.setAttribute(Qt::WA_TranslucentBackground);
  AppsResults page(f.session, f.actions, &host);
  host.show();
  const kit::AppInfo* spotify = nullptr;
  for (const kit::AppInfo& app : f.session.report()->apps)
    if (app.name == QStringLiteral("Spotify")) spotify = &app;
  ASSERT_TRUE(spotify);
  f.session.setFocusedId(spotify->id);
  const QString version = QStringLiteral("Versión ") + *spotify->version + QStringLiteral(" · ");
  for (const int width : {684, 560, 884}) {
    SCOPED_TRACE(width);
    page.setGeometry(0, 0, width, 524);
    grabAt(host, {width, 524});
    ASSERT_TRUE(page.detail());
    design::LineText* subtitle = page.detail()->subtitle();
    const QString shown = subtitle->shownText();
    if (width >= 684) {
      EXPECT_TRUE(shown.startsWith(version)) << shown.toStdString();
      if (shown != subtitle->text()) {
        EXPECT_TRUE(shown.mid(version.size()).endsWith(QChar(0x2026))) << shown.toStdString();
      }
    } else {
      EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    }
    EXPECT_LE(QFontMetricsF(subtitle->font()).horizontalAdvance(shown), subtitle->width());
    EXPECT_GE(subtitle->width(), subtitle->minimumSizeHint().width());
    EXPECT_LE(subtitle->mapTo(page.detail(), QPoint(subtitle->width(), 0)).x(),
              page.detail()->width() - AppDetail::padding);
  }
}

// Below its rows the leftover list shows the detail card it stands on, not
// a box of its own.
TEST(AppsPage, TheLeftoverListLetsTheCardShowThrough) {
  Fixture f;
  f.session.show(kit::AppsPhaseKind::ready);
  AppsResults page(f.session, f.actions);
  page.setAttribute(Qt::WA_TranslucentBackground);  // the page draws on its module's canvas
  page.show();
  const QImage shot = grabAt(page, {1000, 700});
  ASSERT_TRUE(page.detail());
  auto* list = page.detail()->findChild<QScrollArea*>();
  ASSERT_TRUE(list);
  const QRect box(list->mapTo(&page, QPoint(0, 0)), list->size());
  ASSERT_GT(box.height(), 200);  // room below the three rows
  const QPoint inside(box.center().x(), box.bottom() - 10);
  const QPoint beside(box.left() - 8, inside.y());  // the card's own padding
  EXPECT_LT(distance(shot.pixelColor(inside), shot.pixelColor(beside)), 6)
      << shot.pixelColor(inside).name().toStdString() << " against " << shot.pixelColor(beside).name().toStdString();
}

// A leftover path too long for the pane loses its middle: its start and the
// folder's own name at its end stay, inside the pane, with the size beside.
TEST(AppsPage, ALongLeftoverPathIsShortenedInTheMiddle) {
  Fixture f;
  f.session.show(kit::AppsPhaseKind::ready);
  kit::AppsReport report = *f.session.report();
  const QString path = QStringLiteral("/home/ana/") + QStringLiteral("Una carpeta de nombre largo/").repeated(6) +
                       QStringLiteral("com.spotify.client");
  for (kit::AppInfo& app : report.apps)
    if (app.name == QStringLiteral("Spotify")) app.leftovers[0].path = path;
  f.session.setReport(report);
  AppsResults page(f.session, f.actions);
  page.setAttribute(Qt::WA_TranslucentBackground);  // the page draws on its module's canvas
  page.show();
  grabAt(page, {1000, 700});
  ASSERT_TRUE(page.detail());
  const design::LineText* line = nullptr;
  for (const design::LineText* text : page.detail()->findChildren<design::LineText*>())
    if (text->text() == path) line = text;
  ASSERT_TRUE(line);
  const QString shown = line->shownText();
  EXPECT_TRUE(shown.startsWith(QStringLiteral("/home/ana/"))) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith(QStringLiteral("/com.spotify.client"))) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QChar(0x2026)));
  EXPECT_LE(QFontMetricsF(line->font()).horizontalAdvance(shown), line->width());
  const QRect box(line->mapTo(page.detail(), QPoint(0, 0)), line->size());
  EXPECT_LE(box.right(), page.detail()->width() - AppDetail::padding);
}

TEST(AppsPage, TheSystemAppHasNoLeftoverList) {
  Fixture f;
  f.session.show(kit::AppsPhaseKind::ready);
  f.session.setFocusedId(QStringLiteral("/Applications/Safari.app"));
  AppsResults page(f.session, f.actions);
  page.setAttribute(Qt::WA_TranslucentBackground);  // the page draws on its module's canvas
  page.show();
  grabAt(page, {1000, 700});
  ASSERT_TRUE(page.detail());
  EXPECT_TRUE(page.detail()->leftoverBoxes().empty());
  EXPECT_TRUE(design::testing::accessibleTexts(*page.detail())
                  .contains(QStringLiteral("Esta app viene con macOS y no se puede desinstalar.")));
}

TEST(AppsPage, UntickingALeftoverLowersWhatIsFreedAndASearchKeepsTheFocus) {
  Fixture f;
  f.session.show(kit::AppsPhaseKind::ready);
  AppsResults page(f.session, f.actions);
  page.setAttribute(Qt::WA_TranslucentBackground);  // the page draws on its module's canvas
  page.show();
  grabAt(page, {1000, 700});
  const kit::AppInfo spotify = *f.session.app(QStringLiteral("/Applications/Spotify.app"));
  ASSERT_EQ(page.detail()->leftoverBoxes().size(), spotify.leftovers.size());
  const std::uint64_t header = f.session.selectedBytes();
  QTest::mouseClick(page.detail()->leftoverBoxes()[0], Qt::LeftButton);
  design::Animator::instance().finishAll();
  const std::uint64_t cache = spotify.leftovers[0].bytes;
  EXPECT_EQ(f.session.selectedBytes(), header - cache);
  EXPECT_EQ(page.title()->text(), AppsResults::titleText(header - cache));
  EXPECT_EQ(page.detail()->stats()[2]->text(), kit::ByteFormat::string(spotify.bytes + spotify.leftoversBytes - cache));
  EXPECT_EQ(page.detail()->stats()[0]->text(), kit::ByteFormat::string(spotify.bytes));
  EXPECT_EQ(page.detail()->stats()[1]->text(), kit::ByteFormat::string(spotify.leftoversBytes));

  QTest::keyClicks(page.search(), QStringLiteral("zoo"));
  EXPECT_EQ(f.session.query(), QStringLiteral("zoo"));
  EXPECT_EQ(page.column()->count(), 1);
  ASSERT_TRUE(page.detail());
  EXPECT_EQ(page.detail()->app().name, QStringLiteral("Spotify"));
}

TEST(AppsPage, DoneLinesSayWhatHappenedInTheirColours) {
  Fixture f;
  f.session.show(kit::AppsPhaseKind::ready);
  const kit::AppsReport report = *f.session.report();
  kit::UninstallReport removed{QStringLiteral("removed"), std::nullopt, {}, {}, 500};
  kit::UninstallReport stayed = removed;
  stayed.failures.push_back({report.apps[3].path, QStringLiteral("busy")});
  stayed.freedBytes = 40;
  f.session.setOutcomes({{report.apps[2], removed}, {report.apps[3], stayed}, {report.apps[4], std::nullopt}});
  f.session.setPhase(kit::AppsPhaseKind::done);
  AppsDone page(f.session);
  grabAt(page, {1000, 600});
  EXPECT_EQ(page.figure()->bytes(), 540u);
  ASSERT_EQ(page.lines().size(), 3u);
  const QStringList words{page.lines()[0].second->text(), page.lines()[1].second->text(), page.lines()[2].second->text()};
  EXPECT_EQ(words, (QStringList{"Desinstalada", "No se pudo desinstalar", "No se pudo desinstalar"}));
  EXPECT_EQ(page.lines()[0].first->text(), QStringLiteral("Spotify"));
  EXPECT_EQ(page.lines()[0].second->palette().color(QPalette::WindowText), design::Palette::healthGood);
  EXPECT_EQ(page.lines()[1].second->palette().color(QPalette::WindowText), design::Ink::warning);
  EXPECT_EQ(page.lines()[2].second->palette().color(QPalette::WindowText), design::Ink::warning);
}

// After an uninstall the words stand beside the art, the figure whole: a
// few lines right under it as a plain column, the words in the middle of
// the page's height; more lines than the page has room for scroll under
// the figure, the last one reachable. In the window at its default size
// and at its least.
TEST(AppsPage, DoneLinesScrollUnderAWholeFigureWhereThePageIsShort) {
  Fixture f;
  f.session.show(kit::AppsPhaseKind::ready);
  const kit::AppsReport report = *f.session.report();
  const kit::UninstallReport removed{QStringLiteral("removed"), std::nullopt, {}, {}, 500};
  for (const std::size_t count : {std::size_t{2}, std::size_t{16}}) {
    std::vector<kit::AppsSession::Outcome> outcomes;
    for (std::size_t i = 0; i < count; ++i) outcomes.push_back({report.apps[i % report.apps.size()], removed});
    f.session.setOutcomes(outcomes);
    for (const QSize size : {QSize(884, 524), QSize(684, 404)}) {
      SCOPED_TRACE(testing::Message() << count << " lines at " << size.width() << "x" << size.height());
      QWidget host;
      host.setAttribute(Qt::WA_TranslucentBackground);
      AppsDone page(f.session, &host);
      host.show();
      host.resize(size);
      page.setGeometry(QRect(QPoint(0, 0), size));
      grabAt(host);
      for (const devtools::LayoutFault& fault : devtools::layoutFaults(host))
        ADD_FAILURE() << devtools::describe(fault).toStdString();
      ASSERT_EQ(page.lines().size(), count);
      design::FittingColumn* lines = page.lineColumn();
      const int whole = lines->widget()->sizeHint().height();
      const QRect figure(page.figure()->mapTo(&page, QPoint()), page.figure()->size());
      const QRect column(lines->mapTo(&page, QPoint()), lines->size());
      EXPECT_GE(figure.height(), page.figure()->minimumSizeHint().height());
      EXPECT_EQ(column.top(), figure.bottom() + 1 + 12);
      // Tab stops on the lines only where the keys have something to
      // scroll, and a reader hears what they list.
      EXPECT_EQ(bool(lines->focusPolicy() & Qt::TabFocus), count != 2);
      EXPECT_EQ(lines->accessibleName(), QStringLiteral("Las apps y sus restos están en la Papelera."));
      if (count == 2) {
        EXPECT_EQ(column.height(), whole);
        EXPECT_EQ(lines->verticalScrollBar()->maximum(), 0);
        EXPECT_NEAR(figure.top(), size.height() - 1 - column.bottom(), 1);
      } else {
        EXPECT_LT(column.height(), whole);
        EXPECT_EQ(figure.top(), 0);
        EXPECT_EQ(column.bottom(), size.height() - 1);
        lines->verticalScrollBar()->setValue(lines->verticalScrollBar()->maximum());
        QWidget* last = page.lines().back().first->parentWidget();
        const QRect shown(last->mapTo(lines->viewport(), QPoint()), last->size());
        EXPECT_TRUE(lines->viewport()->rect().contains(shown)) << shown.y() << " in " << lines->viewport()->height();
      }
    }
  }
}

QJsonObject installed(const char* id, const char* name, bool running) {
  return QJsonObject{{"id", QLatin1String(id)},         {"name", QString::fromUtf8(name)},
                     {"bundle_id", QJsonValue()},       {"version", "1.0"},
                     {"publisher", QJsonValue()},       {"path", QStringLiteral("/apps/") + QLatin1String(id)},
                     {"bytes", 5000000},                {"is_running", running},
                     {"is_system", false},              {"removable", !running},
                     {"leftovers", QJsonArray()},       {"leftovers_bytes", 0},
                     {"source", "desktop"},             {"uninstall_command", QJsonValue()}};
}

// After an inventory, a running application the closer reaches offers
// "Cerrar" in its pane; one it does not reach (no window to ask) does not,
// and its row still says it must be closed first.
TEST(AppsPage, OnlyARunningAppTheCloserReachesOffersToClose) {
  Fixture f;
  const QString answer = f.dir.filePath(QStringLiteral("apps.json"));
  const QJsonObject report{{"apps", QJsonArray{installed("lector", "Lector de PDF", true),
                                                installed("reloj", "Reloj de arena", true),
                                                installed("notas", "Notas", false)}},
                           {"total_bytes", 15000000},
                           {"duration_ms", 3},
                           {"cancelled", false}};
  QFile file(answer);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QJsonDocument(QJsonObject{{"event", "apps_report"}, {"report", report}}).toJson(QJsonDocument::Compact) +
             '\n');
  file.close();
  const QString engine = f.dir.filePath(QStringLiteral("engine.sh"));
  QFile script(engine);
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  script.write("#!/bin/sh\ncat '" + answer.toUtf8() + "'\n");
  script.close();
  script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  kit::AppProcesses::Options processes;
  processes.procRoot = f.dir.filePath(QStringLiteral("no-proc"));  // none by program
  kit::AppsSession session(kit::EngineClient(engine), f.queue, f.feedback, processes);
  // "Lector de PDF" has a window to ask, "Reloj de arena" none.
  kit::testing::DesktopCloser desktop;
  desktop.processes = {{QStringLiteral("Lector de PDF"), {11}}, {QStringLiteral("Reloj de arena"), {12}}};
  desktop.windows = std::set<std::int32_t>{11};
  const kit::testing::ClosingWith closing(desktop);
  session.scan();
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.phase().is(kit::AppsPhaseKind::ready); }, 10000))
      << session.phase().failure.toStdString();

  AppsResults page(session, f.actions);
  page.setAttribute(Qt::WA_TranslucentBackground);
  page.show();
  grabAt(page, {1000, 700});
  struct Case {
    const char* id;
    const char* name;
    bool offered;
  } cases[] = {{"lector", "Lector de PDF", true}, {"reloj", "Reloj de arena", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session.setFocusedId(QLatin1String(c.id));
    grabAt(page);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the pane that left
    AppRow* row = rowOf(page, QString::fromUtf8(c.name));
    ASSERT_TRUE(row);
    EXPECT_EQ(AppRow::badge(row->app()), QStringLiteral("Abierta: ciérrala para desinstalar"));
    EXPECT_GT(badgeWarmth(page, row), 60);
    ASSERT_TRUE(page.detail());
    QStringList painted;
    for (QWidget* w : page.detail()->findChildren<QWidget*>())
      if (w->isVisibleTo(&page))
        for (const devtools::PaintedText& text : devtools::paintedTexts(*w)) painted << text.text;
    const QString link = QStringLiteral("Cerrar ") + QString::fromUtf8(c.name);
    EXPECT_EQ(painted.contains(link), c.offered) << painted.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(page.detail()->closeButton() != nullptr, c.offered);
    if (c.offered) {
      QTest::mouseClick(page.detail()->closeButton(), Qt::LeftButton);
      EXPECT_EQ(f.quits, std::vector<QString>{QString::fromUtf8(c.name)});
      // It measures again, and looks again.
      ASSERT_TRUE(QTest::qWaitFor([&] { return session.phase().is(kit::AppsPhaseKind::ready); }, 10000));
    }
  }
}

}  // namespace
}  // namespace sorvel::apps
