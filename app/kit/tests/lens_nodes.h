#pragma once
// Size trees built by hand, for the space map's tests.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "kit/core/module_models.h"

namespace sorvel::kit::testing {

// A size-tree node; `other` makes it the folded rest of its folder.
inline LensNode lens(QString name, QString path, std::uint64_t bytes, bool dir = false,
                     std::vector<LensNode> children = {}, std::optional<std::int64_t> other = std::nullopt) {
  LensNode n;
  n.name = std::move(name);
  n.path = std::move(path);
  n.bytes = bytes;
  n.files = 1;
  n.isDir = dir;
  n.children = std::move(children);
  n.otherCount = other;
  return n;
}

inline LensReport report(LensNode root) {
  LensReport r;
  r.root = std::move(root);
  return r;
}

}  // namespace sorvel::kit::testing
