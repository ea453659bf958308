#include "core/cleanup/guard.h"

#include <gtest/gtest.h>

namespace sorvel::guard {
namespace {

struct Case {
  const char* path;
  bool expected;
};

const std::filesystem::path kHome = "/Users/a";

TEST(Guard, ProtectsRootsHomeFoldersAndSystemRoots) {
  const Case cases[] = {
      // No parent, "..", the home and its protected folders.
      {"/", true},
      {"", true},
      {"/Users/a", true},
      {"/Users/a/", true},
      {"/Users/a/./", true},
      {"/Users//a", true},
      {"/Users/a/Desktop", true},
      {"/Users/a/Desktop/", true},
      {"/Users/a/AppData/Local", true},
      {"/Users/a/.Trash", true},
      {"/Users/a/.local/share", true},
      {"/Users/a/Desktop/../notes", true},
      {"/tmp/x/..", true},
      // Inside protected folders, other letter case.
      {"/Users/a/Desktop/notes.txt", false},
      {"/Users/a/Library/Caches/x", false},
      {"/Users/a/desktop", false},
      {"/Users/a/.cache/thumbnails", false},
      // System roots, case-insensitive, "\" as "/".
      {"/System/Library", true},
      {"/usr", true},
      {"/usr/", true},
      {"/USR/local/bin", true},
      {"/Library/Caches/x", true},
      {"/Applications/Some.app", true},
      {"/private/var/db/x", true},
      {"C:\\Windows\\System32", true},
      {"C:/Program Files (x86)/App", true},
      {"/var/db/x", false},
      {"/private/var/folders/x", false},
      {"/usr2/x", false},
      // Normalised text cannot slip past a system root.
      {"//usr/bin", true},
      {"/./etc/passwd", true},
      {"/var//lib/dpkg", true},
      {"C:\\\\Windows\\.\\System32", true},
      // Every ancestor of the home and every folder directly under "/".
      {"/Users", true},
      {"/usr2", true},
      {"/home", true},
      {"/tmp", true},
      {"/var", true},
      {"/mnt", true},
      {"/tmp/x", false},
      {"/var/tmp/x", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_protected(c.path, kHome), c.expected) << c.path;
  }
}

TEST(Guard, HomeComparisonIgnoresTrailingSeparatorsInTheHomeToo) {
  EXPECT_TRUE(is_protected("/home/u/Downloads", "/home/u/"));
  EXPECT_TRUE(is_protected("/home", "/home/u/"));
  EXPECT_FALSE(is_protected("/home/u/Downloads/x", "/home/u/"));
}

TEST(Guard, IsInsideIsStrictAndComponentWise) {
  struct Inside {
    const char* path;
    const char* base;
    bool expected;
  };
  const Inside cases[] = {
      {"/a/b", "/a/b", false},       {"/a/b/", "/a/b", false},    {"/a/b/c", "/a/b", true},
      {"/a/bc", "/a/b", false},      {"/a/b/../c", "/a/b", false}, {"/a/b//c/./d", "/a/b/", true},
      {"/a/b/c", "/", true},         {"a/b/c", "/a/b", false},
  };
  for (const Inside& c : cases) {
    EXPECT_EQ(is_inside(c.path, c.base), c.expected) << c.path << " in " << c.base;
  }
}

TEST(Guard, MayEmptyRefusesTheHomeItsAncestorsAndSystemFolders) {
  const Case cases[] = {
      {"/", false},
      {"", false},
      {"/Users/a", false},
      {"/Users/a/", false},
      {"/Users", false},
      {"/tmp", false},
      {"/var", false},
      {"/usr/share/cache", false},
      {"/Users/a/../b", false},
      {"/Users/a/.cache", true},
      {"/Users/a/.Trash", true},
      {"/Users/a/Library/Caches", true},
      {"/var/tmp/cache", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(may_empty(c.path, kHome), c.expected) << c.path;
  }
}

TEST(Guard, ComponentComparison) {
  EXPECT_EQ(key(std::string_view("/a//b/./c/")), "/a/b/c");
  EXPECT_EQ(key(std::string_view("./a")), "a");
  EXPECT_EQ(key(std::string_view("/")), "/");
  EXPECT_TRUE(same_path("/a/b/", "/a//b"));
  EXPECT_FALSE(same_path("/a/b", "/a/B"));
  EXPECT_TRUE(starts_with("/a/b/c", "/a/b"));
  EXPECT_TRUE(starts_with("/a/b", "/a/b/"));
  EXPECT_FALSE(starts_with("/a/bc", "/a/b"));
  EXPECT_TRUE(starts_with("/a", "/"));
  EXPECT_FALSE(starts_with("a/b", "/a"));
}

}  // namespace
}  // namespace sorvel::guard
