/*
 * Tests LensTree's path helpers. isInside compares whole path components, not text prefixes, and
 * outermost drops every path nested under another one in the list. find, preorder and walkDown
 * move through a small node tree by path, including an "Otros" node that has the same path as its
 * parent.
 */
#include "kit/spacemap/lens_tree.h"
#include "kit/tests/lens_nodes.h"

#include <gtest/gtest.h>

namespace sorvel::kit {
namespace {

using testing::lens;
using testing::report;

TEST(LensTree, InsideGoesByComponents) {
  const struct {
    const char* path;
    const char* folder;
    bool inside;
  } cases[] = {
      {"/h/a/b", "/h/a", true}, {"/h/ab", "/h/a", false}, {"/h/a", "/h/a", false},
      {"/h/a", "/", true},      {"/h", "/h/a", false},    {"/h/a b/c", "/h/a", false},
  };
  // "/h/ab" and "/h/a b/c" share the text "/h/a" but are not inside it, and a folder is not inside
  // itself.
  for (const auto& c : cases) EXPECT_EQ(LensTree::isInside(c.path, c.folder), c.inside) << c.path << " in " << c.folder;
  EXPECT_EQ(LensTree::outermost({"/h/a", "/h/a b", "/h/a b/c", "/h/a/x", "/h/b"}),
            (QStringList{"/h/a", "/h/a b", "/h/b"}));
}

TEST(LensTree, FindsAndWalksDownByPath) {
  const LensNode b = lens("b", "/h/a/b", 0, true);
  const LensNode a = lens("a", "/h/a", 0, true, {b, lens("Otros", "/h/a", 0, false, {}, 2)});
  const LensNode root = lens("h", "/h", 0, true, {a});

  ASSERT_NE(LensTree::find(root, "/h/a"), nullptr);
  // find gives the real "/h/a" and not the "Otros" child that shares its path.
  EXPECT_FALSE(LensTree::find(root, "/h/a")->isOther());
  EXPECT_EQ(LensTree::find(root, "/h/a/b")->name, QStringLiteral("b"));
  EXPECT_EQ(LensTree::find(root, "/h/c"), nullptr);
  // Four nodes: h, a, b and Otros.
  EXPECT_EQ(LensTree::preorder(root).size(), 4u);

  const auto names = [](const std::vector<LensNode>& path) {
    QStringList out;
    for (const LensNode& n : path) out << n.name;
    return out;
  };
  EXPECT_EQ(names(LensTree::walkDown(root, {"/h", "/h/a", "/h/a/b"})), (QStringList{"h", "a", "b"}));
  // walkDown stops at the first path it cannot find and returns the part it walked.
  EXPECT_EQ(names(LensTree::walkDown(root, {"/h", "/h/x", "/h/a"})), QStringList{"h"});
  EXPECT_EQ(names(LensTree::walkDown(root, {"/h", "/h/a", "/h/a/gone"})), (QStringList{"h", "a"}));
}

}  // namespace
}  // namespace sorvel::kit
