#include "core/cleanup/size.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "core/tests/cleanup/cleanup_fixture.h"

namespace sorvel::size {
namespace {

using testing::blocks_of;
using testing::TempHome;

TEST(Size, MissingPathMeasuresNothing) {
  TempHome home;
  const Measured m = measure(home / "missing");
  EXPECT_EQ(m.bytes, 0u);
  EXPECT_EQ(m.files, 0u);
  EXPECT_FALSE(m.is_dir);
  EXPECT_FALSE(m.modified.has_value());
}

TEST(Size, FolderCountsAllocatedBlocksOfEverythingBelowIt) {
  TempHome home;
  const auto a = home.file("f/a.txt", 1);
  const auto b = home.file("f/sub/b.bin", 10000);
  const auto l = home.link("f/sub/link", "a.txt");
  const Measured m = measure(home / "f");
  EXPECT_TRUE(m.is_dir);
  EXPECT_EQ(m.files, 3u);
  EXPECT_EQ(m.bytes, blocks_of(home / "f") + blocks_of(home / "f/sub") + blocks_of(a) + blocks_of(b) + blocks_of(l));
  EXPECT_GE(blocks_of(a), 512u);  // allocated blocks, not the length
  ASSERT_TRUE(m.modified.has_value());
}

TEST(Size, LinkToAFolderMeasuresAsTheLinkAlone) {
  TempHome home;
  home.file("big/data", 1 << 20);
  const auto l = home.link("l", home / "big");
  const Measured m = measure(l);
  EXPECT_FALSE(m.is_dir);
  EXPECT_EQ(m.files, 1u);
  EXPECT_EQ(m.bytes, blocks_of(l));
  // A link inside a folder is never entered either.
  home.link("f/l", home / "big");
  EXPECT_EQ(measure(home / "f").files, 1u);
}

TEST(Size, SparseFileMeasuresItsAllocatedBlocks) {
  TempHome home;
  const auto p = home.file("sparse", 0);
  ASSERT_EQ(::truncate(p.c_str(), 1LL << 30), 0);
  const Measured m = measure(p);
  EXPECT_EQ(m.bytes, blocks_of(p));
  EXPECT_LT(m.bytes, 1u << 20);
}

TEST(Size, UnreadableSubfolderStillCountsItsOwnBlocks) {
  TempHome home;
  home.file("f/locked/inner", 5000);
  std::filesystem::permissions(home.path(), std::filesystem::perms::all);
  std::filesystem::permissions(home / "f", std::filesystem::perms::all);
  std::filesystem::permissions(home / "f/locked", std::filesystem::perms::none);
  const std::uint64_t expected = blocks_of(home / "f") + blocks_of(home / "f/locked");
  const int rc = testing::as_unprivileged([&] {
    const Measured m = measure(home / "f");
    return m.bytes == expected && m.files == 0 ? 0 : 1;
  });
  EXPECT_EQ(rc, 0);
}

TEST(Size, UnixSecondsDropsFractionsAndTimesBefore1970) {
  using namespace std::chrono;
  EXPECT_EQ(unix_seconds(Time(milliseconds(1500))), 1u);
  EXPECT_FALSE(unix_seconds(Time(seconds(-1))).has_value());
  EXPECT_FALSE(unix_seconds(Time(milliseconds(-500))).has_value());
  EXPECT_EQ(unix_seconds(Time(seconds(0))), 0u);
  EXPECT_FALSE(unix_seconds(std::nullopt).has_value());
}

}  // namespace
}  // namespace sorvel::size
