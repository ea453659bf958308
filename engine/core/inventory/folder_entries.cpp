/*
 * Lists the folder with opendir/readdir and stats each entry by name relative to the open
 * directory, so every entry costs one lookup beside the listing.
 */
#include "core/inventory/folder_entries.h"

#include <dirent.h>

#include <cstring>

namespace sorvel {

std::vector<FolderEntry> folder_entries(const std::filesystem::path& folder) {
  std::vector<FolderEntry> out;
  DIR* d = ::opendir(folder.c_str());
  if (d == nullptr) return out;
  const int fd = ::dirfd(d);
  while (const dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    FolderEntry entry;
    entry.name = e->d_name;
    entry.path = folder / entry.name;
    // The false flag describes a link itself rather than its target; an unreadable entry still
    // appears, with no stat.
    entry.stat = walk::stat_at(fd, e->d_name, false);
    out.push_back(std::move(entry));
  }
  ::closedir(d);
  return out;
}

}  // namespace sorvel
