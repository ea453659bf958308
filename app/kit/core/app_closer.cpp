/*
 * For each group of running applications, answers whether a quit request would reach any of its
 * members, using one `reachable` call on all the groups flattened into one list.
 */
#include "kit/core/app_closer.h"

namespace sorvel::kit {

std::vector<bool> AppCloser::reachesAny(const std::vector<std::vector<RunningApp>>& groups) {
  std::vector<RunningApp> all;
  std::vector<std::size_t> groupOf;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    all.insert(all.end(), groups[g].begin(), groups[g].end());
    groupOf.insert(groupOf.end(), groups[g].size(), g);
  }
  std::vector<bool> reached(groups.size(), false);
  if (all.empty()) return reached;
  const std::vector<bool> answers = reachable(all);
  // Bounded by both sizes, so if fewer answers come back, the later groups stay false.
  for (std::size_t i = 0; i < all.size() && i < answers.size(); ++i)
    if (answers[i]) reached[groupOf[i]] = true;
  return reached;
}

}  // namespace sorvel::kit
