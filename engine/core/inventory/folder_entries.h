#pragma once
// One folder's entries in the order the directory gives them, each with its
// own metadata (a link described as the link), for the inventories that
// look at a few known folders rather than walking trees.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/base/walk.h"

namespace sorvel {

struct FolderEntry {
  std::filesystem::path path;     // the folder joined with the name
  std::string name;               // the name's bytes
  std::optional<walk::Stat> stat; // none when it could not be read
};

// "." and ".." left out; a folder that cannot be listed gives none.
std::vector<FolderEntry> folder_entries(const std::filesystem::path& folder);

}  // namespace sorvel
