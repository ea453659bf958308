/*
 * Tests the lens module, which maps a folder tree into LensNode records of allocated bytes and
 * file counts. At each level it keeps only the biggest children and folds the rest into one node
 * named "Otros", placed last. Small helpers build nodes and look up children. below() recomputes
 * sizes straight from lstat, so one test can derive the expected listing on its own and compare it
 * with what lens returns. Other tests cover kept_count, order_and_fold, depth limits, roots that
 * cannot be listed, cancellation and a root link into another file system.
 */
#include "core/disk/lens.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/tests/disk/disk_fixture.h"

namespace sorvel {

namespace fs = std::filesystem;
using testing::Events;
using testing::TempHome;

namespace {

// Each built node counts as one file, so fold tests can check that file counts are summed.
lens::LensNode node(std::string name, std::uint64_t bytes, bool dir = false) {
  lens::LensNode n;
  n.name = std::move(name);
  n.bytes = bytes;
  n.files = 1;
  n.is_dir = dir;
  return n;
}

std::vector<std::string> names(const std::vector<lens::LensNode>& nodes) {
  std::vector<std::string> out;
  for (const auto& n : nodes) out.push_back(n.name);
  return out;
}

// First child with the given name, or null when there is none.
const lens::LensNode* child(const lens::LensNode& n, std::string_view name) {
  for (const auto& c : n.children) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

TEST(Lens, KeptCountPerLevel) {
  struct Case {
    std::uint64_t top;
    std::uint32_t level;
    std::uint64_t kept;
  };
  // The command line's top count is raised to at least 1 before this.
  for (const Case& c : {Case{40, 0, 40}, Case{40, 1, 10}, Case{40, 5, 10}, Case{20, 0, 20}, Case{20, 1, 8},
                        Case{1, 0, 1}, Case{1, 2, 8}, Case{100, 3, 25}}) {
    EXPECT_EQ(lens::kept_count(c.top, c.level), c.kept) << c.top << " at " << c.level;
  }
}

TEST(Lens, OrdersBiggestFirstThenNameAndFoldsTheRestLast) {
  std::vector<lens::LensNode> kids = {node("b", 10), node("a", 10), node("B", 10), node("ab", 10, true),
                                      node("big", 500), node("tiny", 1), node("small", 2)};
  // Sizes sort descending, and ties sort by name bytes ("B" < "a" < "ab" < "b"). With 4 kept, b
  // (10), small (2) and tiny (1) fold into one node of 13 bytes and 3 files. That node carries the
  // parent's path.
  lens::order_and_fold(kids, 4, "/h/x");
  // Equal sizes by name in byte order: upper case first, a prefix first.
  EXPECT_EQ(names(kids), (std::vector<std::string>{"big", "B", "a", "ab", "Otros"}));
  const lens::LensNode& others = kids.back();
  EXPECT_EQ(others.other_count, 3u);
  EXPECT_EQ(others.bytes, 10u + 2 + 1);
  EXPECT_EQ(others.files, 3u);
  EXPECT_EQ(others.path, "/h/x");
  EXPECT_FALSE(others.is_dir);
  EXPECT_TRUE(others.children.empty());

  // The folded node comes last even when it is the biggest.
  std::vector<lens::LensNode> many = {node("k", 5), node("x", 4), node("y", 4), node("z", 4)};
  // Here the folded x, y and z weigh 12 bytes against k's 5.
  lens::order_and_fold(many, 1, "/h");
  EXPECT_EQ(names(many), (std::vector<std::string>{"k", "Otros"}));
  EXPECT_EQ(many.back().bytes, 12u);

  std::vector<lens::LensNode> exact = {node("a", 1), node("b", 2)};
  // With exactly as many children as kept, nothing folds and no Otros node is added.
  lens::order_and_fold(exact, 2, "/h");
  EXPECT_EQ(names(exact), (std::vector<std::string>{"b", "a"}));
}

TEST(Lens, MapsTheTreeWithTotalsBelowTheDepthLimit) {
  TempHome home;
  home.file("docs/a.txt", 5000);
  home.file("docs/deep/er/still/x.bin", 9000);
  home.file("top.bin", 20000);
  home.dir("empty");
  home.link("link-to-docs", home / "docs");
  fs::create_hard_link(home / "top.bin", home / "top-again.bin");
  home.file(std::string("bad-\xff-name"), 1);
  const Env env = Env::sandboxed(Platform::linux, home.path());

  Events events;
  lens::LensOptions o;
  // Root is level 0, so docs (level 1) lists its children and deep (level 2) holds totals only.
  o.depth = 2;
  const lens::LensReport r = lens::lens(env, o, events.sink());
  const lens::LensNode& root = r.root;
  EXPECT_TRUE(root.is_dir);
  EXPECT_EQ(root.path, home.path().native());
  EXPECT_EQ(root.name, home.path().filename().native());
  // Files: a.txt, x.bin, top.bin twice (hard links both count), the link, the odd name.
  EXPECT_EQ(root.files, 6u);
  EXPECT_EQ(r.total_files, 6u);
  const lens::LensNode* docs = child(root, "docs");
  ASSERT_NE(docs, nullptr);
  EXPECT_EQ(docs->path, (home / "docs").native());
  EXPECT_EQ(docs->files, 2u);
  const lens::LensNode* deep = child(*docs, "deep");
  ASSERT_NE(deep, nullptr);
  EXPECT_TRUE(deep->children.empty());  // at the depth limit: totals only
  EXPECT_EQ(deep->files, 1u);
  EXPECT_GE(deep->bytes, 9000u);
  // Both hard links to top.bin are counted in full. The link is a one-file non-folder entry that
  // is not followed, and the odd name appears in its U+FFFD spelling in both name and path.
  EXPECT_EQ(root.bytes, docs->bytes + child(root, "top.bin")->bytes * 2 + child(root, "link-to-docs")->bytes +
                            child(root, "bad-\xEF\xBF\xBD-name")->bytes);
  const lens::LensNode* link = child(root, "link-to-docs");
  ASSERT_NE(link, nullptr);
  EXPECT_FALSE(link->is_dir);
  EXPECT_EQ(link->files, 1u);
  EXPECT_EQ(link->path, (home / "link-to-docs").native());
  const lens::LensNode* empty = child(root, "empty");
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->is_dir);
  EXPECT_EQ(empty->bytes, 0u);
  EXPECT_EQ(empty->files, 0u);
  ASSERT_NE(child(root, "bad-\xEF\xBF\xBD-name"), nullptr);
  EXPECT_EQ(child(root, "bad-\xEF\xBF\xBD-name")->path, (home.path() / "bad-\xEF\xBF\xBD-name").native());
  EXPECT_FALSE(r.cancelled);

  const auto progress = events.progress();
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back().task, "lens");
  EXPECT_EQ(progress.back().done, 6u);
  // The total is left unset because the number of files is not known in advance.
  EXPECT_EQ(progress.back().total, std::nullopt);
  // Last detail: the root, or the name of a first-level folder.
  ASSERT_TRUE(progress.back().detail.has_value());

  // Depth 0 drops all children but keeps the same totals.
  o.depth = 0;
  const lens::LensReport flat = lens::lens(env, o, events.sink());
  EXPECT_TRUE(flat.root.children.empty());
  EXPECT_EQ(flat.root.bytes, root.bytes);
  EXPECT_EQ(flat.root.files, 6u);
}

TEST(Lens, FolderWithOneChildMoreThanKeptGetsOtros) {
  TempHome home;
  // 41 files of 4096 * (i + 1) bytes, so f140 is the largest. With top 40 at the root, 40 are kept
  // and the smallest alone is folded.
  for (int i = 0; i < 41; ++i) home.file(std::string("f").append(std::to_string(100 + i)), static_cast<std::size_t>(4096 * (i + 1)));
  const Env env = Env::sandboxed(Platform::linux, home.path());
  lens::LensOptions o;
  o.top = 40;
  const lens::LensReport r = lens::lens(env, o, discard_event);
  ASSERT_EQ(r.root.children.size(), 41u);
  EXPECT_EQ(r.root.children.front().name, "f140");
  EXPECT_EQ(r.root.children.back().name, "Otros");
  EXPECT_EQ(r.root.children.back().other_count, 1u);
  EXPECT_EQ(r.root.children.back().path, home.path().native());
}

// Allocated bytes and non-folder entries of an entry and everything below it.
std::pair<std::uint64_t, std::uint64_t> below(const fs::path& p) {
  struct ::stat st;
  if (::lstat(p.c_str(), &st) != 0) return {0, 0};
  if (!S_ISDIR(st.st_mode)) return {static_cast<std::uint64_t>(st.st_blocks) * 512, 1};
  std::pair<std::uint64_t, std::uint64_t> sum{0, 0};
  for (const auto& e : fs::directory_iterator(p)) {
    const auto [bytes, files] = below(e.path());
    sum.first += bytes;
    sum.second += files;
  }
  return sum;
}

TEST(Lens, ShownChildrenAreTheBiggestOfTheWholeFolder) {
  // Files mostly of one size, so that the shown ones are cut out of that
  // group by name whatever the listing order, and subfolders that outweigh
  // some files.
  TempHome home;
  const fs::path mix = home / "mix";
  for (int i = 0; i < 36; ++i) {
    // 30 files of 8192 bytes, 3 of 12288 and 3 of 4096. The subfolders hold 1, 6001, 12001 and
    // 18001 bytes.
    const std::size_t size = i % 12 == 10 ? 12288 : i % 12 == 11 ? 4096 : 8192;
    home.file(std::string("mix/f").append(std::to_string(100 - i)), size);
  }
  for (int i = 0; i < 4; ++i) home.file(std::string("mix/sub") + char('a' + i) + "/x", static_cast<std::size_t>(6000 * i + 1));
  home.file("mix/empty/.keep", 0);

  // What the folder must show: every child in listing order (subfolders
  // first), ranked and folded as a whole.
  std::vector<lens::LensNode> want, files;
  for (const auto& e : fs::directory_iterator(mix)) {
    const auto [bytes, count] = below(e.path());
    lens::LensNode c = node(e.path().filename().native(), bytes, e.is_directory());
    c.files = count;
    (e.is_directory() ? want : files).push_back(std::move(c));
  }
  for (auto& f : files) want.push_back(std::move(f));
  // kept_count(40, 1) is 10, so 10 of the 41 children stay and the rest fold.
  lens::order_and_fold(want, lens::kept_count(40, 1), mix.native());
  ASSERT_TRUE(want.back().other_count.has_value());

  const Env env = Env::sandboxed(Platform::linux, home.path());
  // At both depths mix sits at level 1, and its shown children must match the ranking of the whole
  // folder.
  for (std::uint64_t depth : {2, 3}) {
    lens::LensOptions o;
    o.depth = depth;
    const lens::LensReport r = lens::lens(env, o, discard_event);
    const lens::LensNode* got = child(r.root, "mix");
    ASSERT_NE(got, nullptr);
    ASSERT_EQ(names(got->children), names(want)) << "depth " << depth;
    for (std::size_t i = 0; i < want.size(); ++i) {
      const lens::LensNode& g = got->children[i];
      EXPECT_EQ(g.bytes, want[i].bytes) << g.name;
      EXPECT_EQ(g.files, want[i].files) << g.name;
      EXPECT_EQ(g.other_count, want[i].other_count) << g.name;
      // Only the folded node carries the folder's own path.
      EXPECT_EQ(g.path, g.other_count ? mix.native() : (mix / g.name).native());
    }
  }
}

TEST(Lens, RootsThatCannotBeListed) {
  TempHome home;
  home.file("plain", 10);
  const Env env = Env::sandboxed(Platform::linux, home.path());
  // Both a missing path and a plain file make an unreadable root that is still marked as a folder,
  // has zero bytes and is listed once in unreadable.
  for (const char* name : {"missing", "plain"}) {
    lens::LensOptions o;
    o.path = home / name;
    const lens::LensReport r = lens::lens(env, o, discard_event);
    EXPECT_TRUE(r.root.unreadable) << name;
    EXPECT_TRUE(r.root.is_dir) << name;
    EXPECT_EQ(r.root.bytes, 0u);
    EXPECT_TRUE(r.root.children.empty());
    EXPECT_EQ(r.unreadable, std::vector<std::string>{(home / name).native()});
    EXPECT_EQ(r.unreadable_count, 1u);
    EXPECT_EQ(r.total_files, 0u);
  }
  // A root without a final name is named by its whole path.
  lens::LensOptions dot;
  // The trailing "." is dropped, so the root takes its last real component as its name.
  dot.path = home / "missing" / ".";
  EXPECT_EQ(lens::lens(env, dot, discard_event).root.name, "missing");
}

TEST(Lens, CancelledRunIsCompleteButEmpty) {
  TempHome home;
  home.file("a/b", 10);
  const Env env = Env::sandboxed(Platform::linux, home.path());
  // Set before the run starts, so the report is marked cancelled with an empty, readable root.
  std::atomic<bool> cancel{true};
  const lens::LensReport r = lens::lens_cancellable(env, {}, cancel, discard_event);
  EXPECT_TRUE(r.cancelled);
  EXPECT_FALSE(r.root.unreadable);
  EXPECT_EQ(r.root.files, 0u);
  EXPECT_TRUE(r.root.children.empty());
}

// Fault mended: a root that is a link to another file system is mapped with
// the device of the folder it leads to, not the link's own.
TEST(Lens, LinkedRootOnAnotherDeviceIsMapped) {
  std::error_code ec;
  const fs::path shm = "/dev/shm";
  struct ::stat a, b;
  TempHome home;
  // Skipped when /dev/shm is missing or on the same device as the temp home.
  if (::stat(shm.c_str(), &a) != 0 || ::stat(home.path().c_str(), &b) != 0 || a.st_dev == b.st_dev) {
    GTEST_SKIP() << "no second file system to link to";
  }
  std::string tmpl = (shm / "sorvel-lens-XXXXXX").string();
  // mkdtemp fills in the X's to make a unique folder on the other file system.
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  const fs::path other = tmpl;
  std::ofstream(other / "x") << "data";
  fs::create_directory(other / "sub");
  std::ofstream(other / "sub" / "y") << "more";
  home.link("elsewhere", other);
  const Env env = Env::sandboxed(Platform::linux, home.path());
  lens::LensOptions o;
  o.path = home / "elsewhere";
  const lens::LensReport r = lens::lens(env, o, discard_event);
  // Both x and sub/y are counted, so the walk entered the other device through the root link.
  EXPECT_EQ(r.total_files, 2u);
  // Removal errors go to ec instead of throwing.
  fs::remove_all(other, ec);
}

}  // namespace

}  // namespace sorvel
