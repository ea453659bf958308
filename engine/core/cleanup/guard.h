#pragma once
// The protected-path guard: what destructive work may never touch. It
// answers from path text and the home folder alone and never reads the disk.
//
// Paths are compared component by component: repeated separators and "."
// components do not count, letters are compared exactly and ".." is kept.
#include <filesystem>
#include <string>
#include <string_view>

#include "core/base/env.h"

namespace sorvel::guard {

// True when the path must not be touched: "/" and the empty path, any path
// with a ".." component, the home, every ancestor of the home, every folder
// directly under "/", the protected folders of the home (the folders
// themselves, not what lies inside them), and the protected system roots and
// everything below them (compared as lower-cased normalised text, "\" taken
// as "/").
bool is_protected(const std::filesystem::path& path, const Env& env);
// The same rules against the given home (for example the home's real location).
bool is_protected(const std::filesystem::path& path, const std::filesystem::path& home);

// True when the path lies strictly below the base and has no ".." component.
bool is_inside(const std::filesystem::path& path, const std::filesystem::path& base);

// Whether the entries directly inside `folder` may be collected as items: not
// for "/", a folder directly under "/", the home, an ancestor of the home, a
// path with "..", or anything at or under a protected system root. The
// protected folders of the home (".cache", ".Trash", ...) may be emptied.
bool may_empty(const std::filesystem::path& folder, const std::filesystem::path& home);

// ---- Component-wise path comparison ------------------------------------

// The normalised form of a path used for comparisons: "/" then the
// components joined by "/" for an absolute path, the components joined by
// "/" for a relative one ("" when there are none).
std::string key(std::string_view path);
inline std::string key(const std::filesystem::path& path) { return key(std::string_view(path.native())); }

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);
// True when `path` equals `prefix` or lies below it.
bool starts_with(const std::filesystem::path& path, const std::filesystem::path& prefix);
// The same on keys made by `key`.
bool key_starts_with(std::string_view path_key, std::string_view prefix_key);

}  // namespace sorvel::guard
