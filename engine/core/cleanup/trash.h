#pragma once
// Recycle-bin movers: moving one item to the system Trash so that it can be
// put back. Linux follows the freedesktop.org Trash specification; macOS asks
// the Finder through one AppleScript run by osascript.
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace sorvel {
class Env;
}

namespace sorvel::trash {

// What a move gives: success, or an error text for the user.
struct Result {
  bool ok = true;
  std::string error;

  static Result success() { return {}; }
  static Result failure(std::string text) { return {false, std::move(text)}; }
};

class Mover {
 public:
  virtual ~Mover() = default;
  virtual Result move(const std::filesystem::path& path) = 0;
  // Moves the entry `name` of the open folder `dir`, which lies at `path`.
  // Movers that can only work by path move `path`.
  virtual Result move_at(int dir, const std::string& name, const std::filesystem::path& path) {
    (void)dir;
    (void)name;
    return move(path);
  }
};

// The freedesktop.org Trash: `data_home`/Trash for items on the same device
// as it, `$topdir/.Trash-$uid` for items on another device (topdir being the
// mount point of the item's file system). Writes `info/NAME.trashinfo`
// (percent-encoded `Path=`, local `DeletionDate=`) before moving the item to
// `files/NAME`.
class FreedesktopMover : public Mover {
 public:
  FreedesktopMover(std::filesystem::path data_home, uid_t uid);
  Result move(const std::filesystem::path& path) override;
  Result move_at(int dir, const std::string& name, const std::filesystem::path& path) override;

 private:
  Result move_from(int from_dir, const char* from, const std::filesystem::path& path);

  std::filesystem::path data_home_;
  uid_t uid_;
};

// The Finder, through `/usr/bin/osascript` with `finder_script()` and the
// item's path as the script's one argument.
class FinderMover : public Mover {
 public:
  explicit FinderMover(std::string osascript = "/usr/bin/osascript");
  Result move(const std::filesystem::path& path) override;

 private:
  std::string osascript_;
};

// The AppleScript the Finder mover runs (the path arrives as an argument, so
// no path text is ever spliced into the script).
std::string_view finder_script();

// Renames `from` (relative to the folder `from_dir`) to `name` in the folder
// `dir` unless that name is taken (by anything, a dangling link or an empty
// folder included). Returns 0, EEXIST or another errno. Uses
// RENAME_NOREPLACE, and `move_no_replace_without_flag` where the file system
// does not have it.
int rename_no_replace(int from_dir, const char* from, int dir, const char* name);

// The same move without RENAME_NOREPLACE, still never replacing: a folder
// claims the name with an empty folder of its own and is renamed over it (a
// rename replaces nothing but an empty folder); anything else gets the name
// as a second hard link and loses the old one, or, where hard links are not
// possible, claims the name with an empty file (O_EXCL) and is renamed over
// that. A claim is removed when the move fails.
int move_no_replace_without_flag(int from_dir, const char* from, int dir, const char* name);

// The percent-encoded form of a path for a `.trashinfo` file: bytes other than
// ASCII letters, digits, "-_.!~*'()" and "/" written as "%XX".
std::string percent_encode(std::string_view bytes);

// The system's mover for the machine the engine runs on (freedesktop on
// Linux with the `Env`'s XDG_DATA_HOME, the Finder on macOS).
std::unique_ptr<Mover> system_mover(const Env& env);

}  // namespace sorvel::trash
