/*
 * Tests the files module of the disk cleanup engine: naming file kinds by extension, choosing
 * which home folders a walk skips, the age rule, path ordering, the large-files scan and the trash
 * mover. Each test builds a throwaway home with TempHome and wraps it in an Env for one platform.
 * It then calls the function under test and checks three things: the report, the events collected
 * by an Events sink, and what is left on disk. Trash tests use TrashHome, whose sandboxed Env
 * moves items into a test trash folder inside the home. One test instead gives Env::make a data
 * folder, to check the freedesktop Trash layout.
 */
#include "core/disk/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/cleanup/progress.h"
#include "core/cleanup/trash.h"
#include "core/tests/disk/disk_fixture.h"

namespace sorvel {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Events;
using testing::TempHome;

namespace {

// One day in seconds, for the ages passed to set_times; 31 * kDay is 2'678'400 seconds.
constexpr std::chrono::seconds kDay{86'400};

TEST(Files, KindsAndPackagesByExtension) {
  // Suffixes match without regard to case (MP4, Flac, KEY). A trailing slash on a package path is
  // ignored. A name that is only a dot plus a suffix (.pdf), or that ends in a dot, gets no kind.
  const std::pair<const char*, files::FileKind> cases[] = {
      {"/h/a.MP4", files::FileKind::video},         {"/h/a.heic", files::FileKind::image},
      {"/h/a.Flac", files::FileKind::audio},        {"/h/a.tar.gz", files::FileKind::archive},
      {"/h/a.qcow2", files::FileKind::disk_image},  {"/h/a.AppImage", files::FileKind::installer},
      {"/h/a.pdf", files::FileKind::document},      {"/h/a.xyz", files::FileKind::other},
      {"/h/noext", files::FileKind::other},         {"/h/.pdf", files::FileKind::other},
      {"/h/x.fcpbundle", files::FileKind::video},   {"/h/x.sparsebundle/", files::FileKind::disk_image},
      {"/h/x.band", files::FileKind::audio},        {"/h/x.xcarchive", files::FileKind::archive},
      {"/h/x.KEY", files::FileKind::document},      {"/h/a.", files::FileKind::other},
  };
  for (const auto& [path, kind] : cases) EXPECT_EQ(files::kind_of(path), kind) << path;
  // A dotfile has no extension at all, the last suffix comes back lower-cased, and a trailing dot
  // gives an empty extension rather than none.
  EXPECT_EQ(files::extension(".bashrc"), std::nullopt);
  EXPECT_EQ(files::extension("a.b.C"), "c");
  EXPECT_EQ(files::extension("a."), "");
  // Package checks ignore case and a trailing slash; .app and a bare name without a dot do not
  // count as packages here.
  EXPECT_TRUE(files::is_package("/h/Old.PVM"));
  EXPECT_TRUE(files::is_package("/h/x.rtfd/"));
  EXPECT_FALSE(files::is_package("/h/x.app"));
  EXPECT_FALSE(files::is_package("/h/pages"));
  EXPECT_EQ(files::kind_name(files::FileKind::disk_image), "disk_image");
}

// Only AppData differs between the two platforms. Names match case-sensitively (Node_Modules is
// entered), __pycache__ is skipped at any depth, and Library only directly under the home.
TEST(Files, SkippedFolders) {
  TempHome home;
  // A folder counts as a virtual environment by the pyvenv.cfg inside it. A link to a real one
  // still counts; a link that leads nowhere does not.
  home.file("venv/pyvenv.cfg");
  home.dir("linkedvenv");
  home.link("linkedvenv/pyvenv.cfg", home / "venv/pyvenv.cfg");
  home.dir("dangling");
  home.link("dangling/pyvenv.cfg", home / "nowhere");
  const Env linux_env = Env::sandboxed(Platform::linux, home.path());
  const Env windows_env = Env::sandboxed(Platform::windows, home.path());
  struct Case {
    std::string rel;
    bool skipped;
    bool skipped_on_windows;
  };
  const Case cases[] = {
      {".cache", true, true},
      {"Library", true, true},
      {"Library/", true, true},
      {"Applications", true, true},
      {"go", true, true},
      {"AppData", false, true},
      {"Documents/Library", false, false},
      {"node_modules", true, true},
      {"Node_Modules", false, false},
      {"x/__pycache__", true, true},
      {"Pods", true, true},
      {"My.App", true, true},
      {"Photos.photoslibrary", true, true},
      {"venv", true, true},
      {"linkedvenv", true, true},
      {"dangling", false, false},
      {"Documents", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(files::is_skipped_dir(linux_env, home / c.rel), c.skipped) << c.rel;
    EXPECT_EQ(files::is_skipped_dir(windows_env, home / c.rel), c.skipped_on_windows) << c.rel;
  }
}

TEST(Files, AgeRuleIsStrictlyBeforeTheCutoff) {
  // A two-part time; the second part breaks ties when the first parts are equal, so {1'000'000,
  // 499} is before the cutoff.
  const walk::Time cutoff{1'000'000, 500};
  const auto candidate = [](std::optional<walk::Time> m, std::optional<walk::Time> a) {
    files::Candidate c;
    c.modified = m;
    c.accessed = a;
    return c;
  };
  struct Case {
    files::Candidate c;
    bool old;
  };
  // With only one time present, that time decides. With neither present, the candidate is never
  // counted as old.
  const Case cases[] = {
      {candidate(walk::Time{999'999, 0}, walk::Time{999'000, 0}), true},
      {candidate(walk::Time{1'000'000, 499}, std::nullopt), true},
      // Exactly at the cutoff is not before it.
      {candidate(walk::Time{1'000'000, 500}, std::nullopt), false},
      // The later of the two times counts: opened recently means not old.
      {candidate(walk::Time{10, 0}, walk::Time{2'000'000, 0}), false},
      {candidate(std::nullopt, walk::Time{10, 0}), true},
      {candidate(std::nullopt, std::nullopt), false},
  };
  for (const Case& c : cases) EXPECT_EQ(files::older_than(c.c, cutoff), c.old);
}

TEST(Files, PathsCompareComponentByComponent) {
  // Components are compared, not raw strings: "x" sorts before "x-y", even though byte-wise '/'
  // (0x2F) is greater than '-' (0x2D).
  EXPECT_TRUE(files::path_less("/h/x/a.bin", "/h/x-y.bin"));
  EXPECT_FALSE(files::path_less("/h/x-y.bin", "/h/x/a.bin"));
  EXPECT_TRUE(files::path_less("/h/a", "/h/a/b"));
  // Components compare by bytes, so upper case sorts first.
  EXPECT_TRUE(files::path_less("/h/B", "/h/a"));
  // Doubled slashes, a trailing slash and "." components do not change the order.
  EXPECT_FALSE(files::path_less("/h//a/", "/h/a"));
  EXPECT_FALSE(files::path_less("/h/a", "/h/./a"));
}

// Names of the report's files, in report order.
std::vector<std::string> listed_names(const files::LargeFilesReport& r) {
  std::vector<std::string> out;
  for (const auto& f : r.files) out.push_back(f.name);
  return out;
}

TEST(Files, LargeFilesWalkAndRules) {
  TempHome home;
  home.file("Documents/keep.bin", 30'000);
  home.file("Documents/Library/inner.bin", 20'000);
  home.file("Library/skip.bin", 90'000);
  // A hidden regular file is scanned and counted but not listed, while the hidden package in
  // Movies below is listed.
  home.file(".hidden.bin", 90'000);
  home.file(".cache/skip.bin", 90'000);
  home.file("node_modules/skip.bin", 90'000);
  home.file("Node_Modules/seen.bin", 15'000);
  home.file("p.photoslibrary/skip.bin", 90'000);
  home.file("venv/pyvenv.cfg", 1);
  home.file("venv/skip.bin", 90'000);
  home.file("Movies/cut.fcpbundle/media/a.mov", 40'000);
  home.file("Movies/.hidden.fcpbundle/a.mov", 40'000);
  home.file("x/a.bin", 12'000);
  home.file("x-y.bin", 12'000);
  // Under min_bytes, so scanned but not listed; link.bin below is neither listed nor counted.
  home.file("small.bin", 100);
  home.link("link.bin", home / "Documents/keep.bin");
  const Env env = Env::sandboxed(Platform::linux, home.path());

  Events events;
  files::LargeFilesOptions o;
  o.min_bytes = 10'000;
  const files::LargeFilesReport r = files::large_files(env, o, events.sink());
  // a.bin and x-y.bin tie at 12'000 bytes and are ordered by path_less, so /h/x/a.bin comes first.
  const auto names = listed_names(r);
  // Packages count with their measured (allocated) size, folders included, so they come first.
  EXPECT_EQ(names, (std::vector<std::string>{"cut.fcpbundle", ".hidden.fcpbundle", "keep.bin", "inner.bin",
                                             "seen.bin", "a.bin", "x-y.bin"}));
  const auto& cut = *std::find_if(r.files.begin(), r.files.end(), [](auto& f) { return f.name == "cut.fcpbundle"; });
  EXPECT_TRUE(cut.is_package);
  EXPECT_EQ(cut.kind, files::FileKind::video);
  // A package is listed with a modified time but no accessed time; a plain file has both.
  EXPECT_EQ(cut.accessed, std::nullopt);
  EXPECT_TRUE(cut.modified.has_value());
  EXPECT_EQ(cut.path, (home / "Movies/cut.fcpbundle").native());
  const auto& keep = r.files[2];
  EXPECT_EQ(keep.bytes, 30'000u);
  EXPECT_FALSE(keep.is_package);
  // The .bin suffix has no kind, so the file counts as other.
  EXPECT_EQ(keep.kind, files::FileKind::other);
  EXPECT_TRUE(keep.accessed.has_value());
  // Regular files in entered folders, hidden ones included:
  // keep, inner, .hidden.bin, seen, pyvenv? no (venv not entered), a.bin, x-y.bin, small.
  EXPECT_EQ(r.scanned_files, 7u);
  // total_count is the number of matches (the seven listed entries), not the number of files
  // scanned.
  EXPECT_EQ(r.total_count, 7u);
  EXPECT_FALSE(r.cancelled);
  const auto progress = events.progress();
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back().task, "large_files");
  // The last progress event reports the scanned count and clears the detail.
  EXPECT_EQ(progress.back().done, 7u);
  EXPECT_EQ(progress.back().detail, std::nullopt);

  // max only caps the list; the totals still cover every match.
  o.max = 0;
  const files::LargeFilesReport none = files::large_files(env, o, discard_event);
  EXPECT_TRUE(none.files.empty());
  EXPECT_EQ(none.total_count, r.total_count);
  EXPECT_EQ(none.total_bytes, r.total_bytes);

  // On Windows the home's AppData is not entered either.
  home.file("AppData/big.bin", 99'000);
  // max is raised again so the larger list is not cut. Linux enters AppData and finds 8 matches;
  // Windows does not and still finds 7.
  o.max = 300;
  EXPECT_EQ(files::large_files(Env::sandboxed(Platform::windows, home.path()), o, discard_event).total_count, 7u);
  EXPECT_EQ(files::large_files(env, o, discard_event).total_count, 8u);
}

TEST(Files, LargeFilesMinimumAndAge) {
  TempHome home;
  // Sparse files: their logical sizes decide the minimum and the order, so exact.mkv at exactly
  // 50'000'000 bytes is listed under the default options and under.mkv is not.
  sorvel::testing::sparse(home, "exact.mkv", 50'000'000);
  sorvel::testing::sparse(home, "under.mkv", 49'999'999);
  const fs::path old_read = sorvel::testing::sparse(home, "old-but-read.iso", 60'000'000);
  const fs::path old = sorvel::testing::sparse(home, "old.iso", 70'000'000);
  const Env env = Env::sandboxed(Platform::linux, home.path());
  const files::LargeFilesReport all = files::large_files(env, {}, discard_event);
  EXPECT_EQ(listed_names(all), (std::vector<std::string>{"old.iso", "old-but-read.iso", "exact.mkv"}));
  EXPECT_EQ(all.files[0].kind, files::FileKind::disk_image);

  // old-but-read.iso has one time only 1 day back. The later time counts, so it is not older than
  // 30 days; old.iso has both times at 31 days.
  sorvel::testing::set_times(old_read, 1 * kDay, 40 * kDay);
  sorvel::testing::set_times(old, 31 * kDay, 31 * kDay);
  files::LargeFilesOptions o;
  o.older_than_days = 30;
  EXPECT_EQ(listed_names(files::large_files(env, o, discard_event)), std::vector<std::string>{"old.iso"});
}

// ---- trash-files ---------------------------------------------------------

struct TrashHome {
  TempHome home;
  Env env = Env::sandboxed(Platform::linux, home.path());
  // Folder into which the sandboxed Env moves items, as the later checks on disk show.
  fs::path trash() const { return home / ".sorvel-test-trash"; }
  // Absolute path string under the home.
  std::string p(const std::string& rel) const { return (home / rel).native(); }
};

// Each refused path yields a not_allowed failure and one ItemFailed event, in input order, and
// nothing is moved. The list covers relative paths, the home itself, Library, hidden entries,
// links, missing paths, skipped folders and the insides of packages. It also covers paths through
// a linked folder, ".." components, names that are ambiguous or resolve to nothing, an embedded
// NUL and paths outside the home.
TEST(Files, TrashRefusesWhatItMayNotTouch) {
  TrashHome t;
  t.home.file("Library/x.txt");
  t.home.dir("Library/Caches");
  t.home.file(".hidden/x.txt");
  t.home.dir(".hidden/inner");
  t.home.file("docs/.x.txt");
  t.home.file("docs/real.txt");
  t.home.link("docs/link.txt", t.home / "docs/real.txt");
  t.home.dir("docs/plain");
  t.home.file("node_modules/m.js");
  t.home.file("venv/pyvenv.cfg");
  t.home.file("venv/lib.py");
  t.home.file("a.pages/inner.txt");
  t.home.file("Movies/My.App/x");
  // A linked folder anywhere below the home, and a link to a package.
  TempHome outside;
  outside.file("secret.txt");
  outside.file("pkg.pages/content.txt");
  outside.file("mine.txt");  // outside the home; never a real system file
  t.home.link("linked", outside.path());
  t.home.link("docs/linked.pages", outside / "pkg.pages");
  // Two names that differ only in one non-UTF-8 byte, so their U+FFFD spelling in the refused list
  // matches both.
  t.home.file(std::string("amb-\xff.txt"));
  t.home.file(std::string("amb-\xfe.txt"));

  const std::vector<std::string> refused = {
      "docs/real.txt",  // relative
      t.home.path().native(),
      t.p("Library/x.txt"),
      t.p("Library"),
      t.p("Library/Caches"),
      t.p(".hidden"),
      t.p(".hidden/inner"),
      t.p(".hidden/x.txt"),
      t.p("docs/.x.txt"),
      t.p("docs/link.txt"),
      t.p("docs/missing.txt"),
      t.p("linked"),
      t.p("linked/"),
      t.p("node_modules/m.js"),
      t.p("venv/lib.py"),
      t.p("a.pages/inner.txt"),
      t.p("Movies/My.App/x"),
      t.p("docs/../docs/real.txt"),
      t.p("linked/secret.txt"),
      t.p("linked/pkg.pages"),
      t.p("docs/linked.pages"),
      t.p("docs/linked.pages/"),
      t.p("amb-\xEF\xBF\xBD.txt"),
      t.p("nothing-\xEF\xBF\xBD.txt"),
      std::string(t.p("docs/real.txt")).append(std::string("\0x", 2)),
      (outside / "mine.txt").string(),
  };
  for (const std::string& path : refused) EXPECT_FALSE(files::is_walkable_item(t.env, path)) << path;
  Events events;
  const files::TrashReport r = files::trash_files(t.env, refused, events.sink());
  EXPECT_TRUE(r.removed.empty());
  ASSERT_EQ(r.failures.size(), refused.size());
  for (const auto& f : r.failures) EXPECT_EQ(f.error, "not_allowed") << f.path;
  EXPECT_EQ(r.freed_bytes, 0u);
  ASSERT_EQ(events.all.size(), refused.size());
  const auto& first = std::get<ItemFailed>(events.all.front());
  EXPECT_EQ(first.rule_id, "files");
  // The event carries the path as given, not made absolute.
  EXPECT_EQ(first.path, "docs/real.txt");
  EXPECT_EQ(first.error, "not_allowed");
  EXPECT_TRUE(fs::exists(outside / "secret.txt"));
  EXPECT_TRUE(fs::exists(outside / "pkg.pages/content.txt"));
  EXPECT_TRUE(fs::exists(t.home / "Library/Caches"));
  EXPECT_TRUE(fs::exists(t.home / ".hidden/inner"));
  EXPECT_TRUE(fs::exists(outside / "mine.txt"));
  // The test trash may exist but must be empty.
  EXPECT_FALSE(fs::exists(t.trash()) && !fs::is_empty(t.trash()));
}

// The space map sends folders: an ordinary folder moves whole, what lies
// inside it (hidden files, links) included, and links inside are moved as
// links, never followed.
TEST(Files, TrashMovesOrdinaryFoldersWhole) {
  // The moved folders keep their own names in the trash: "Documents/Taxes 2019/" lands as "Taxes
  // 2019" despite the trailing slash.
  TrashHome t;
  t.home.file("old-project/src/main.cpp", 3000);
  t.home.file("old-project/.git/HEAD", 100);
  t.home.file("old-project/node_modules/m.js", 2000);
  TempHome outside;
  outside.file("keep.txt", 10);
  t.home.link("old-project/shared", outside.path());
  t.home.file("Documents/Taxes 2019/form.pdf", 4000);
  const std::vector<std::string> paths = {t.p("old-project"), t.p("Documents/Taxes 2019/")};
  Events events;
  const files::TrashReport r = files::trash_files(t.env, paths, events.sink());
  EXPECT_EQ(r.removed, paths);
  EXPECT_TRUE(r.failures.empty());
  EXPECT_FALSE(fs::exists(t.home / "old-project"));
  EXPECT_FALSE(fs::exists(t.home / "Documents/Taxes 2019"));
  EXPECT_TRUE(fs::is_directory(t.home / "Documents"));
  EXPECT_EQ(fs::file_size(t.trash() / "old-project/src/main.cpp"), 3000u);
  EXPECT_TRUE(fs::exists(t.trash() / "old-project/.git/HEAD"));
  EXPECT_TRUE(fs::is_symlink(t.trash() / "old-project/shared"));
  EXPECT_TRUE(fs::exists(t.trash() / "Taxes 2019/form.pdf"));
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));
  ASSERT_EQ(events.all.size(), 2u);
  const auto& first = std::get<ItemRemoved>(events.all[0]);
  EXPECT_EQ(first.path, paths[0]);
  // Bytes are at least the sum of the file sizes, since folders and allocation add to them.
  // freed_bytes is the sum of the per-item bytes.
  EXPECT_GE(first.bytes, 3000u + 100 + 2000);
  EXPECT_EQ(r.freed_bytes, first.bytes + std::get<ItemRemoved>(events.all[1]).bytes);
}

// Outside a test home the folder goes to the freedesktop Trash of the data
// folder, with its record beside it.
TEST(Files, TrashMovesAFolderToTheRealTrashWithItsRecord) {
  TempHome home;
  const fs::path data = home / ".local/share";
  // Env::make rather than sandboxed, so the mover uses the Trash under XDG_DATA_HOME.
  const Env env = Env::make(Platform::linux, home.path(), {{"XDG_DATA_HOME", data.native()}});
  home.file("projects/draft/notes.txt", 500);
  const files::TrashReport r = files::trash_files(env, {(home / "projects/draft").native()}, discard_event);
  // On failure the message shows the first error.
  ASSERT_EQ(r.removed.size(), 1u) << (r.failures.empty() ? "" : r.failures[0].error);
  EXPECT_FALSE(fs::exists(home / "projects/draft"));
  EXPECT_EQ(fs::file_size(data / "Trash/files/draft/notes.txt"), 500u);
  std::ifstream info(data / "Trash/info/draft.trashinfo");
  std::string first_line, path_line;
  std::getline(info, first_line);
  std::getline(info, path_line);
  EXPECT_EQ(first_line, "[Trash Info]");
  // Following the freedesktop trash layout, the record holds a header line and then the original
  // absolute path, percent-encoded.
  EXPECT_EQ(path_line, "Path=" + trash::percent_encode((home / "projects/draft").native()));
  EXPECT_GE(r.freed_bytes, 500u);
}

// A folder of another device below the home (here /dev/shm below /dev taken
// as the home) is refused; nothing is moved to find that out.
TEST(Files, TrashRefusesAFolderOfAnotherDevice) {
  const auto dev = walk::stat_path("/dev", false);
  const auto shm = walk::stat_path("/dev/shm", false);
  // Skipped unless /dev/shm is a folder on a device other than /dev's.
  if (!dev || !shm || shm->type != walk::Type::dir || shm->dev == dev->dev) GTEST_SKIP() << "no mount below /dev";
  const Env env = Env::sandboxed(Platform::linux, "/dev");
  EXPECT_FALSE(files::is_walkable_item(env, "/dev/shm"));
}

TEST(Files, TrashMovesFilesAndPackagesWithNumbering) {
  TrashHome t;
  t.home.file("a/report.pdf", 5000);
  t.home.file("b/report.pdf", 6000);
  t.home.file("c/report.pdf", 7000);
  t.home.file("Movies/cut.fcpbundle/media/x.mov", 9000);
  t.home.file(std::string("docs/caf\xe9.txt"), 3000);
  t.home.file(std::string("Caf\xe9/notes.txt"), 100);
  // c//report.pdf names the third file despite the doubled slash. The fourth path repeats the
  // first and so finds nothing left to move.
  const std::vector<std::string> paths = {
      t.p("a/report.pdf"), t.p("b/report.pdf"), t.p("c//report.pdf"), t.p("a/report.pdf"),
      t.p("Movies/cut.fcpbundle/"),
      // Names that are not UTF-8 come back from the finders as text with U+FFFD.
      t.p("docs/caf\xEF\xBF\xBD.txt"), t.p("Caf\xEF\xBF\xBD/notes.txt")};
  Events events;
  const files::TrashReport r = files::trash_files(t.env, paths, events.sink());
  // Name clashes in the trash get -1, -2 after the full name, in input order, so report.pdf-1
  // holds the 6000-byte file from b.
  const std::vector<std::string> removed = {paths[0], paths[1], paths[2], paths[4], paths[5], paths[6]};
  EXPECT_EQ(r.removed, removed);
  ASSERT_EQ(r.failures.size(), 1u);
  EXPECT_EQ(r.failures[0].path, paths[3]);  // already moved: no longer there
  EXPECT_EQ(r.failures[0].error, "not_allowed");
  for (const char* name : {"report.pdf", "report.pdf-1", "report.pdf-2", "cut.fcpbundle", "notes.txt"}) {
    EXPECT_TRUE(fs::exists(t.trash() / name)) << name;
  }
  // A U+FFFD spelling that matches exactly one real entry moves that entry under its real bytes.
  EXPECT_TRUE(fs::exists(t.trash() / std::string("caf\xe9.txt")));
  EXPECT_EQ(fs::file_size(t.trash() / "report.pdf-1"), 6000u);
  EXPECT_FALSE(fs::exists(t.home / "Movies/cut.fcpbundle"));
  EXPECT_GE(r.freed_bytes, 5000u + 6000 + 7000 + 9000 + 3000 + 100);
  ASSERT_EQ(events.all.size(), paths.size());
  const auto& moved = std::get<ItemRemoved>(events.all[0]);
  EXPECT_EQ(moved.rule_id, "files");
  EXPECT_EQ(moved.path, paths[0]);
  EXPECT_GE(moved.bytes, 5000u);
  // Events keep input order, one per path, with the failure at the fourth place.
  EXPECT_TRUE(std::holds_alternative<ItemFailed>(events.all[3]));
}

}  // namespace

namespace {

// Fault mended: the move goes through the folder handle that the checks
// opened without following links, so a folder swapped for a link between
// the check and the move cannot redirect it.
TEST(Files, TrashMovesThroughTheCheckedFolderHandle) {
  // The docs handle is opened with O_NOFOLLOW first. Then docs is renamed and replaced by a link
  // to the outside folder, before any move.
  TrashHome t;
  t.home.file("docs/a.txt", 10);
  TempHome outside;
  outside.file("a.txt", 20);
  walk::Fd docs(::open((t.home / "docs").c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  ASSERT_TRUE(docs);
  fs::rename(t.home / "docs", t.home / "docs-real");
  fs::create_directory_symlink(outside.path(), t.home / "docs");

  // to_trash_at takes the open folder handle and a name relative to it, plus the path as shown.
  // The file that moves must be the one in docs-real, while outside/a.txt stays.
  const trash::Result sandboxed = progress::to_trash_at(t.env, docs.get(), "a.txt", t.home / "docs/a.txt");
  ASSERT_TRUE(sandboxed.ok) << sandboxed.error;
  EXPECT_FALSE(fs::exists(t.home / "docs-real/a.txt"));
  EXPECT_TRUE(fs::exists(outside / "a.txt"));
  EXPECT_EQ(fs::file_size(t.trash() / "a.txt"), 10u);

  // The freedesktop mover of the real machine, on a trash of its own.
  t.home.file("docs-real/b.txt", 30);
  outside.file("b.txt", 40);
  // A mover on its own data folder under the home, so its Trash lies in home/data/Trash.
  trash::FreedesktopMover mover(t.home / "data", ::getuid());
  const trash::Result real = mover.move_at(docs.get(), "b.txt", t.home / "docs/b.txt");
  ASSERT_TRUE(real.ok) << real.error;
  EXPECT_FALSE(fs::exists(t.home / "docs-real/b.txt"));
  EXPECT_TRUE(fs::exists(outside / "b.txt"));
  EXPECT_EQ(fs::file_size(t.home / "data/Trash/files/b.txt"), 30u);
}

}  // namespace

}  // namespace sorvel
