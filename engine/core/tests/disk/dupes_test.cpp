#include "core/disk/dupes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/tests/disk/disk_fixture.h"

namespace sorvel {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Events;
using testing::TempHome;

namespace {

std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen() & 0xff);
  return s;
}

fs::path write(const TempHome& home, const fs::path& rel, const std::string& content) {
  const fs::path p = home / rel;
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
  return p;
}

files::Candidate candidate(const fs::path& p) {
  struct ::stat st;
  files::Candidate c;
  c.path = p;
  if (::lstat(p.c_str(), &st) == 0) {
    c.file_id = std::make_pair(static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino));
    c.bytes = static_cast<std::uint64_t>(st.st_size);
  }
  return c;
}

files::Candidate dated(const char* path, std::optional<std::int64_t> mtime) {
  files::Candidate c;
  c.path = path;
  c.bytes = 10;
  if (mtime) c.modified = walk::Time{*mtime, 0};
  return c;
}

std::vector<std::string> paths_of(const dupes::DupGroup& g) {
  std::vector<std::string> out;
  for (const auto& f : g.files) out.push_back(f.path);
  return out;
}

TEST(Dupes, KeepRule) {
  const fs::path downloads = "/h/Downloads";
  struct Case {
    const char* what;
    std::vector<files::Candidate> in;
    std::vector<std::string> order;  // kept first
  };
  const Case cases[] = {
      {"an older copy in Downloads loses to one elsewhere",
       {dated("/h/Documents/a", 200), dated("/h/Downloads/a", 100)},
       {"/h/Documents/a", "/h/Downloads/a"}},
      {"every copy in Downloads: the oldest is kept",
       {dated("/h/Downloads/b", 300), dated("/h/Downloads/x/a", 100), dated("/h/Downloads/c", 200)},
       {"/h/Downloads/x/a", "/h/Downloads/c", "/h/Downloads/b"}},
      {"no known time sorts first",
       {dated("/h/b", 100), dated("/h/a", std::nullopt)},
       {"/h/a", "/h/b"}},
      {"equal times by path, component by component",
       {dated("/h/x-y", 5), dated("/h/x/a", 5)},
       {"/h/x/a", "/h/x-y"}},
      {"a folder that only begins with Downloads is not Downloads",
       {dated("/h/Downloads/a", 1), dated("/h/Downloads2/a", 2)},
       {"/h/Downloads2/a", "/h/Downloads/a"}},
  };
  for (const Case& c : cases) {
    const dupes::DupGroup g = dupes::group("ab", c.in, downloads);
    EXPECT_EQ(paths_of(g), c.order) << c.what;
    EXPECT_EQ(g.wasted, 10u * (c.in.size() - 1)) << c.what;
    EXPECT_TRUE(g.files[0].keep) << c.what;
    for (std::size_t i = 1; i < g.files.size(); ++i) EXPECT_FALSE(g.files[i].keep) << c.what;
    for (const auto& f : g.files) {
      EXPECT_EQ(f.in_downloads, f.path.rfind("/h/Downloads/", 0) == 0) << f.path;
    }
  }
  const dupes::DupGroup g = dupes::group("ab", {dated("/h/q/name.txt", 7), dated("/h/r", std::nullopt)}, downloads);
  EXPECT_EQ(g.files[1].name, "name.txt");
  EXPECT_EQ(g.files[1].modified, 7u);
  EXPECT_EQ(g.files[0].modified, std::nullopt);
  EXPECT_EQ(g.hash, "ab");
}

TEST(Dupes, FindsGroupsThroughTheThreePasses) {
  TempHome home;
  const std::string a = random_bytes(100'000, 1);
  write(home, "Documents/a.bin", a);
  const fs::path a2 = write(home, "Downloads/a copy.bin", a);
  write(home, "Music/a third.bin", a);
  fs::create_hard_link(home / "Documents/a.bin", home / "Documents/a-hardlink.bin");
  // Same length and the same first and last 64 KiB: only the whole-file pass tells them apart.
  std::string b = random_bytes(200'000, 2);
  std::string b_near = b;
  for (std::size_t i = 70'000; i < 100'000; ++i) b_near[i] = static_cast<char>(b_near[i] ^ 0x5a);
  write(home, "b.bin", b);
  write(home, "b-near.bin", b_near);
  // A second group, smaller.
  const std::string c = random_bytes(50'000, 3);
  write(home, "c1.bin", c);
  write(home, "c2.bin", c);
  // Never candidates: empty files, hidden files, packages, skipped folders, links.
  write(home, "empty1", "");
  write(home, "empty2", "");
  write(home, ".hidden-copy.bin", a);
  write(home, "Movies/x.fcpbundle/a.bin", a);
  write(home, "node_modules/a.bin", a);
  home.link("a-link.bin", home / "Documents/a.bin");
  sorvel::testing::set_times(a2, 100s, 100s);
  const Env env = Env::sandboxed(Platform::linux, home.path());

  Events events;
  dupes::DuplicatesOptions o;
  o.min_bytes = 0;
  const dupes::DuplicatesReport r = dupes::duplicates(env, o, events.sink());
  ASSERT_EQ(r.groups.size(), 2u);
  const dupes::DupGroup& big = r.groups[0];
  EXPECT_EQ(big.bytes, 100'000u);
  EXPECT_EQ(big.wasted, 200'000u);
  ASSERT_EQ(big.files.size(), 3u);
  // The Downloads copy is the oldest but a copy elsewhere is kept.
  // (Of the two hard links, whichever the listing gave first stands for both.)
  EXPECT_EQ(big.files[0].path.rfind((home / "Documents/a").native(), 0), 0u);
  EXPECT_FALSE(big.files[0].in_downloads);
  EXPECT_EQ(big.files[1].path, a2.native());
  EXPECT_TRUE(big.files[1].in_downloads);
  EXPECT_EQ(r.groups[1].wasted, 50'000u);
  EXPECT_EQ(r.group_count, 2u);
  EXPECT_EQ(r.wasted_bytes, 250'000u);
  // a x3 (+ a hard link), b, b-near, c x2, empties x2, the hidden copy.
  EXPECT_EQ(r.scanned_files, 11u);
  // b and b-near reach the whole-file pass with the real copies.
  EXPECT_EQ(r.hashed_files, 7u);
  EXPECT_FALSE(r.cancelled);

  const auto progress = events.progress();
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back().task, "duplicates");
  EXPECT_EQ(progress.back().detail, "full");
  EXPECT_EQ(progress.back().done, 7u);
  EXPECT_EQ(progress.back().total, 7u);

  // The same root twice gives the same answer; a cap keeps the counts whole.
  o.roots = {home.path(), home.path()};
  o.max_groups = 1;
  const dupes::DuplicatesReport twice = dupes::duplicates(env, o, discard_event);
  ASSERT_EQ(twice.groups.size(), 1u);
  EXPECT_EQ(twice.groups[0].hash, big.hash);
  EXPECT_EQ(twice.group_count, 2u);
  EXPECT_EQ(twice.wasted_bytes, 250'000u);

  // Cancelled: files are counted but none is hashed.
  std::atomic<bool> cancel{true};
  const dupes::DuplicatesReport none = dupes::duplicates_cancellable(env, {}, cancel, discard_event);
  EXPECT_TRUE(none.cancelled);
  EXPECT_TRUE(none.groups.empty());
}

TEST(Dupes, TwoHardLinksAreNoGroup) {
  TempHome home;
  write(home, "one", random_bytes(5000, 4));
  fs::create_hard_link(home / "one", home / "two");
  const Env env = Env::sandboxed(Platform::linux, home.path());
  dupes::DuplicatesOptions o;
  o.min_bytes = 1;
  EXPECT_TRUE(dupes::duplicates(env, o, discard_event).groups.empty());
}

// Fault mended: hashing opened files by path following links, so a file
// swapped for a FIFO hung the run and a link to /dev/zero never ended. Only
// the regular file the walk saw is read now.
TEST(Dupes, HashingReadsOnlyTheFileTheWalkSaw) {
  TempHome home;
  const fs::path f = write(home, "f.bin", random_bytes(1000, 5));
  files::Candidate c = candidate(f);
  ASSERT_TRUE(dupes::full_digest(c).has_value());

  const files::Candidate as_walked = c;
  fs::rename(f, home / "kept-aside");  // keeps its inode from being reused
  ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0);
  EXPECT_EQ(dupes::open_candidate(as_walked), -1);  // returns at once, no writer needed
  EXPECT_EQ(dupes::full_digest(as_walked), std::nullopt);
  fs::remove(f);
  fs::create_symlink("/dev/zero", f);
  EXPECT_EQ(dupes::partial_digest(as_walked), std::nullopt);
  EXPECT_EQ(dupes::full_digest(as_walked), std::nullopt);
  fs::remove(f);
  write(home, "f.bin", random_bytes(1000, 6));  // another file under the same name
  EXPECT_EQ(dupes::full_digest(as_walked), std::nullopt);
}

// Hashing must not refresh access times, or reading the duplicates would
// change what the age filter of large files sees.
TEST(Dupes, HashingKeepsAccessTimes) {
  TempHome home;
  const fs::path f = write(home, "f.bin", random_bytes(300'000, 7));
  sorvel::testing::set_times(f, 50 * 86'400s, 10s);  // atime older than mtime: relatime would update it
  struct ::stat before, after;
  ASSERT_EQ(::stat(f.c_str(), &before), 0);
  ASSERT_TRUE(dupes::full_digest(candidate(f)).has_value());
  ASSERT_TRUE(dupes::partial_digest(candidate(f)).has_value());
  ASSERT_EQ(::stat(f.c_str(), &after), 0);
  EXPECT_EQ(after.st_atim.tv_sec, before.st_atim.tv_sec);
}

}  // namespace

}  // namespace sorvel
