#pragma once
// Where a collected item was found, so that disposing of it later acts on
// that same place and not on whatever its path leads to by then.
//
// Collection resolves an item's folder through links once and checks it
// against the guard. Between then and the disposal a folder on the way can
// be replaced (by a link, or by another folder of the same name), so the path
// alone could lead somewhere else. An `Origin` keeps the rule's literal base
// as a real path, the item's folder as a path below it, and that folder's
// device and inode; `reopen` walks the same way again without following any
// link and without leaving the base, and hands the folder back only when it
// is still the one collected.
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/base/walk.h"

namespace sorvel::origin {

struct Origin {
  std::filesystem::path base;   // the rule's literal base, a real path (no links in it)
  std::filesystem::path below;  // the item's folder relative to `base` ("." for the base itself)
  dev_t dev = 0;                // the item's folder as collected
  ino_t ino = 0;
};

// The origin of items in the folder `real_folder` (a real path at or below
// `real_base`), the folder opened as `reopen` will open it; none when it
// cannot be opened that way (a link or a swap on the way already).
std::optional<Origin> of(const std::filesystem::path& real_base, const std::filesystem::path& real_folder);

struct Reopened {
  walk::Fd folder;                 // open for reading, on success
  std::optional<std::string> error;  // why the item must be left alone
};

// Opens the collected folder again: the base from "/" and then the folder
// below it, with no link followed anywhere (openat2 with RESOLVE_NO_SYMLINKS
// and RESOLVE_BENEATH where the kernel has it, otherwise one folder at a time
// with O_NOFOLLOW), and checks its device and inode. A link on the way, or a
// different folder now at that path, gives `kChanged`; any other failure the
// system's description (a folder that is gone: "No such file or directory").
Reopened reopen(const Origin& origin);

// The error text of an item whose folder is no longer the one collected.
inline constexpr const char* kChanged = "the folder holding it changed after it was collected; it was left alone";

// Opens `relative` (no ".." in it) below the open folder `dir` without
// following any link, the last component included, and without leaving
// `dir`. `flags` are open(2) flags. On failure the Fd is empty and errno set
// (ELOOP or ENOTDIR for a link on the way, EXDEV for a way out of `dir`).
walk::Fd open_beneath(int dir, const std::filesystem::path& relative, int flags);

// The same, one folder at a time with O_NOFOLLOW: the way `open_beneath`
// takes where the kernel has no openat2.
walk::Fd open_beneath_step_by_step(int dir, const std::filesystem::path& relative, int flags);

}  // namespace sorvel::origin
