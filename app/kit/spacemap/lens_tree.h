#pragma once
// Walks over the engine's size tree (`LensNode`) that the space map needs:
// the nodes of a tree in order, a node found by its path, whether one path
// lies inside another, the bytes a set of ticked paths stands for, and the
// breadcrumb path found again in a new measurement.
//
// Paths are compared by their components: "/a/b" holds "/a/b/c" but not
// "/a/bc". A folded node ("Otros", `isOther()`) carries its folder's path;
// none of these functions ever takes it for its folder.
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "kit/core/module_models.h"

namespace sorvel::kit::LensTree {

// `root` and everything below it, depth first in pre-order (a node, then the
// subtree of each child in the order of `children`).
std::vector<const LensNode*> preorder(const LensNode& root);

// The first node of `root`'s tree, in pre-order, whose path is `path`,
// folded nodes skipped; none when there is no such node.
const LensNode* find(const LensNode& root, const QString& path);

// Whether `path` lies strictly inside the folder `folder`, by components.
bool isInside(const QString& path, const QString& folder);

// The ticked paths that no other ticked path holds (each ticked folder
// once, nothing ticked inside it), in ascending order.
QStringList outermost(const QSet<QString>& ticked);

// The bytes the ticked paths stand for: each outermost ticked path once,
// with the bytes `bytesOf` gives it (0 when it gives none).
std::uint64_t tickedBytes(const QSet<QString>& ticked, const QHash<QString, std::uint64_t>& bytesOf);

// The breadcrumb path `paths` (root first) walked down `root`: the new root,
// then, for each later path, the first child of the last node taken whose
// path it is, stopping at the first path that is no longer there.
std::vector<LensNode> walkDown(const LensNode& root, const QStringList& paths);

}  // namespace sorvel::kit::LensTree
