// Desorden's lists in the room the page has in a window of 980 × 640: the
// large files, scrolled down with the wheel, the keyboard focus on a row's
// box: the session's answer after a move to the Trash lists the files
// again, and the focus stays with its file, else goes to the file now in
// its place, never on a row that now shows another file nor on the list. The copies of many groups, walked with Tab and Shift+Tab.
// Both lists entered by the keyboard from outside them, and moved by Home
// and End.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QVBoxLayout>

#include "kit/core/file_reveal.h"
#include "preset_session.h"
#include "ui/clutter/clutter_results.h"
#include "ui/design/controls.h"
#include "ui/design/file_row.h"
#include "ui/design/tests/focus_checks.h"

namespace sorvel::clutter {
namespace {

using design::testing::focusInside;

// `count` groups "foto 0.jpg" … of one to four copies, their paths in
// `copies` in order.
kit::DuplicatesReport manyGroups(int count, QStringList* copies = nullptr) {
  kit::DuplicatesReport report;
  for (int g = 0; g < count; ++g) {
    kit::DupGroup group;
    group.hash = QStringLiteral("h%1").arg(g);
    group.bytes = 2'000'000;
    for (int c = 0; c <= g % 4; ++c) {
      const QString path = QStringLiteral("/home/ana/Copias/%1/foto %2.jpg").arg(c).arg(g);
      group.files.push_back({path, QStringLiteral("foto %1.jpg").arg(g), std::nullopt, false, c == 0});
      if (copies) *copies << path;
    }
    group.wasted = group.bytes * (group.files.size() - 1);
    report.groups.push_back(group);
  }
  report.groupCount = static_cast<std::int64_t>(report.groups.size());
  return report;
}

// A copy's box says its path.
QString boxName(QWidget* w) {
  auto* box = qobject_cast<design::RoundCheckbox*>(w);
  return box ? design::readerName(box) : QStringLiteral("(%1)").arg(w->metaObject()->className());
}

// Files can be shown in a file manager: every file row offers its
// magnifier to the keyboard, whatever the machine has.
struct ShownFiles : kit::FileRevealer {
  ShownFiles() { install(this); }
  ~ShownFiles() override { install(nullptr); }
  void reveal(const QString&) override {}
};

// A list between a link before it and a link after it, in the room the page
// gives it in a window of 980 × 640.
struct Between {
  explicit Between(QWidget* list) {
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    before = new design::LinkButton(QStringLiteral("antes"), &window);
    layout->addWidget(before);
    list->setParent(&window);
    layout->addWidget(list, 1);
    after = new design::LinkButton(QStringLiteral("después"), &window);
    layout->addWidget(after);
    design::testing::showActive(window, {684, 404});
  }
  QWidget window;
  design::LinkButton* before;
  design::LinkButton* after;
};

TEST(ClutterFocus, AnAnswerKeepsTheFocusWithItsFile) {
  const struct {
    const char* name;
    int gone;    // the file the answer no longer lists, by its place
    int landing;  // the file whose box has the focus then, by its old place
  } cases[] = {
      {"another file gone", 0, 1},
      {"its own file gone", 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::PresetSession f;
    f.session.show(kit::ClutterPhaseKind::ready, kit::ClutterTab::large);
    ClutterResults page(f.session);
    design::testing::showActive(page, {684, 404});
    auto* list = qobject_cast<LargeList*>(page.list());
    ASSERT_TRUE(list);
    design::VirtualColumn& column = *list->column();
    design::testing::turnWheel(column, 1);
    const auto rows = column.rowsInView();
    ASSERT_GE(rows.size(), 2u);
    static_cast<design::FileRow*>(rows[1].second)->checkbox()->setFocus(Qt::TabFocusReason);
    const std::vector<kit::LargeFile> shown = f.session.visibleLarge();
    ASSERT_EQ(shown[std::size_t(rows[1].first)].name, boxName(focusInside(page)));

    kit::LargeFilesReport fewer = *f.session.large();
    std::erase_if(fewer.files, [&](const kit::LargeFile& file) {
      return file.path == shown[std::size_t(rows[1].first + c.gone - 1)].path;
    });
    design::testing::HeardFocus heard;
    f.session.setLarge(fewer);
    const QString landing = shown[std::size_t(rows[1].first + c.landing - 1)].name;
    EXPECT_EQ(boxName(focusInside(page)), landing);
    EXPECT_EQ(heard.landed(), QStringList{landing});
  }
}

// New counts after a move to the Trash change the pills' titles: the pill
// holding the keyboard focus keeps it, says its new title, and Tab still
// goes from the pills to the list below them.
TEST(ClutterFocus, NewCountsLeaveTheFocusOnItsPill) {
  testing::PresetSession f;
  f.session.show(kit::ClutterPhaseKind::ready, kit::ClutterTab::large);
  ClutterResults page(f.session);
  design::testing::showActive(page, {684, 404});
  design::SegmentedPill* pill = page.pills()->pill(0);
  pill->setFocus(Qt::TabFocusReason);
  const QString before = pill->text();

  kit::LargeFilesReport fewer = *f.session.large();
  fewer.files.erase(fewer.files.begin());
  f.session.setLarge(fewer);
  ASSERT_EQ(page.pills()->pill(0), pill);
  EXPECT_EQ(focusInside(page), pill);
  EXPECT_NE(pill->text(), before);
  page.pills()->pill(1)->setFocus(Qt::TabFocusReason);
  QWidget* next = page.pills()->pill(1)->nextInFocusChain();
  while (next && !(next->focusPolicy() & Qt::TabFocus)) next = next->nextInFocusChain();
  ASSERT_TRUE(next);
  EXPECT_TRUE(page.list()->isAncestorOf(next) || next == page.list()) << next->metaObject()->className();
}

// 120 groups of one to four copies: from the "Duplicados" pill Tab
// reaches every copy's box in order, each scrolled wholly into the list's
// view as it takes the focus, then goes on out of the list; Shift+Tab from
// there comes back through every box the other way, to the pill.
TEST(ClutterFocus, TabWalksEveryCopyOfEveryGroup) {
  testing::PresetSession f;
  f.session.show(kit::ClutterPhaseKind::ready, kit::ClutterTab::duplicates);
  QStringList copies;
  f.session.setDuplicates(manyGroups(120, &copies));
  ClutterResults page(f.session);
  design::testing::showActive(page, {684, 404});
  auto* list = qobject_cast<DuplicateList*>(page.list());
  ASSERT_TRUE(list);
  QWidget* pill = page.pills()->pill(1);
  pill->setFocus(Qt::TabFocusReason);

  const QStringList forward = design::testing::walkWithTab(*list->column(), true, 1000, boxName);
  EXPECT_EQ(forward, copies);
  QWidget* out = focusInside(page);
  EXPECT_TRUE(out && !list->isAncestorOf(out));
  const QStringList back = design::testing::walkWithTab(*list->column(), false, 1000, boxName);
  EXPECT_EQ(back, QStringList(copies.rbegin(), copies.rend()));
  EXPECT_EQ(focusInside(page), pill);
}

// Tab into the copies from the link before them reaches the first group's
// box, Shift+Tab from the link after them the last group's last box, however
// far the list stands scrolled; End and Home move it to its end and back.
TEST(ClutterFocus, TheCopiesAreEnteredAtTheirEnds) {
  testing::PresetSession f;
  f.session.show(kit::ClutterPhaseKind::ready, kit::ClutterTab::duplicates);
  QStringList copies;
  f.session.setDuplicates(manyGroups(40, &copies));
  auto* list = new DuplicateList(f.session);
  Between w(list);
  design::testing::expectEnteredAtItsEnds(*list->column(), *w.before, *w.after, copies.front(), copies.back(),
                                          boxName);
}

// The large files the same way, from the switch "Sin abrir en más de un año"
// before them: each row offers its box, then its magnifier.
TEST(ClutterFocus, TheLargeFilesAreEnteredAtTheirEnds) {
  ShownFiles shown;
  testing::PresetSession f;
  f.session.show(kit::ClutterPhaseKind::ready, kit::ClutterTab::large);
  kit::LargeFilesReport report;
  for (int i = 0; i < 60; ++i) {
    const QString name = QStringLiteral("grande%1.iso").arg(i);
    report.files.push_back({QStringLiteral("/home/ana/Descargas/") + name, name, 4'000'000'000ULL - std::uint64_t(i),
                            std::nullopt, std::nullopt, kit::LargeFile::Kind::diskImage, false});
    report.totalBytes += report.files.back().bytes;
  }
  report.totalCount = static_cast<std::int64_t>(report.files.size());
  f.session.setLarge(report);
  auto* list = new LargeList(f.session);
  Between w(list);
  const auto name = [](QWidget* w) {
    for (QWidget* up = w; up; up = up->parentWidget())
      if (auto* row = qobject_cast<design::FileRow*>(up))
        return row->file().name + (w == row->checkbox() ? QStringLiteral(" (casilla)") : QStringLiteral(" (mostrar)"));
    return QStringLiteral("(%1)").arg(w->metaObject()->className());
  };
  design::testing::expectEnteredAtItsEnds(*list->column(), *list->oldSwitch(), *w.after,
                                          QStringLiteral("grande0.iso (casilla)"),
                                          QStringLiteral("grande59.iso (mostrar)"), name);
}

}  // namespace
}  // namespace sorvel::clutter
