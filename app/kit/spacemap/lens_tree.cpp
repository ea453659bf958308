#include "kit/spacemap/lens_tree.h"

#include <algorithm>

namespace sorvel::kit::LensTree {

std::vector<const LensNode*> preorder(const LensNode& root) {
  std::vector<const LensNode*> out;
  std::vector<const LensNode*> pending{&root};
  while (!pending.empty()) {
    const LensNode* node = pending.back();
    pending.pop_back();
    out.push_back(node);
    for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) pending.push_back(&*it);
  }
  return out;
}

const LensNode* find(const LensNode& root, const QString& path) {
  std::vector<const LensNode*> pending{&root};
  while (!pending.empty()) {
    const LensNode* node = pending.back();
    pending.pop_back();
    if (!node->isOther() && node->path == path) return node;
    // Only a folder that holds `path` can lead to it.
    if (!node->isOther() && node != &root && !isInside(path, node->path)) continue;
    for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) pending.push_back(&*it);
  }
  return nullptr;
}

bool isInside(const QString& path, const QString& folder) {
  if (folder.isEmpty() || path.size() <= folder.size() || !path.startsWith(folder)) return false;
  return folder.endsWith(QLatin1Char('/')) || path.at(folder.size()) == QLatin1Char('/');
}

QStringList outermost(const QSet<QString>& ticked) {
  QStringList sorted(ticked.begin(), ticked.end());
  std::sort(sorted.begin(), sorted.end());
  // In byte order a folder comes before everything inside it, though not
  // always right before ("/a/b c" sorts between "/a/b" and "/a/b/c"), so
  // each path is checked against every kept one that could hold it.
  QStringList kept;
  for (const QString& path : sorted) {
    const bool held =
        std::any_of(kept.begin(), kept.end(), [&](const QString& folder) { return isInside(path, folder); });
    if (!held) kept << path;
  }
  return kept;
}

std::uint64_t tickedBytes(const QSet<QString>& ticked, const QHash<QString, std::uint64_t>& bytesOf) {
  std::uint64_t sum = 0;
  for (const QString& path : outermost(ticked)) sum += bytesOf.value(path, 0);
  return sum;
}

std::vector<LensNode> walkDown(const LensNode& root, const QStringList& paths) {
  std::vector<LensNode> out{root};
  for (qsizetype i = 1; i < paths.size(); ++i) {
    const auto& children = out.back().children;
    const auto next = std::find_if(children.begin(), children.end(),
                                   [&](const LensNode& child) { return !child.isOther() && child.path == paths[i]; });
    if (next == children.end()) break;
    LensNode found = *next;
    out.push_back(std::move(found));
  }
  return out;
}

}  // namespace sorvel::kit::LensTree
