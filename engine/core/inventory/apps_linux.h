#pragma once
// The Linux application inventory: desktop entries of the user and of the
// system, AppImages, Flatpak applications, the package that owns each
// system entry (dpkg, rpm, pacman) and each user application's leftovers
// in the XDG folders. Outside programs run through the process runner with
// argument vectors; under a test home none runs and only the user's own
// entries are read.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/inventory/apps.h"
#include "core/base/desktop_entry.h"
#include "core/base/env.h"

namespace sorvel::apps::linux {

// The program an Exec value starts: its words (white space splits outside
// double quotes; inside them a backslash escapes the next character),
// field codes ("%U") skipped, and past an "env" launcher its assignments
// and options, with the value of each option that takes one ("-u NAME",
// "-CDIR", "--unset=NAME", "--chdir DIR"); the value of "-S" or
// "--split-string" is cut into words read in its place, and after "--" a
// word that starts with "-" is the program. None when there is no such
// word.
std::optional<std::string> exec_program(std::string_view exec);

// Whether a program only starts another one: a shell, `env`, or a script
// interpreter ("python3.11", "perl"), named by its file name with any
// version digits and dots at its end dropped. Such a program tells nothing
// of which application runs: every shell would be taken for an entry that
// starts `sh -c …`.
bool starts_another(std::string_view program);
// The file names `starts_another` knows, without versions.
std::span<const std::string_view> launchers();

// A folder whose entries may be leftovers, with their kind.
struct LeftoverBase {
  std::filesystem::path folder;
  std::string kind;
};

// A name to look for in the base folders, with what it ties to the app.
struct LeftoverKey {
  std::string name;
  std::string matched_by;
};

// The leftovers named by the keys in the base folders (base order, then
// key order): keys shorter than 3 characters, holding a slash or
// backslash, starting with "." or naming a shared folder are skipped; a
// candidate must exist as itself (not a link), lie strictly below its base,
// not be protected, and not be the same file as one already found.
std::vector<Leftover> find_leftovers(const Env& env, const std::vector<LeftoverBase>& bases,
                                     const std::vector<LeftoverKey>& keys);

// What a package manager says about one desktop file.
struct PackageOwner {
  std::string path;
  std::string package;
  std::string command;  // the command line that removes the package
  std::optional<std::string> version;
  std::uint64_t size = 0;
  bool operator==(const PackageOwner&) const = default;
};

// Runs a program found on the search path and hands back its standard
// output whatever its exit status; none when it cannot start.
using CommandOutput = std::function<std::optional<std::string>(const std::string& program,
                                                               const std::vector<std::string>& args)>;

// The owners of the desktop files, from the first of dpkg, rpm and pacman
// that names at least one.
std::vector<PackageOwner> package_owners(const std::vector<std::string>& paths, const CommandOutput& run,
                                         bool zypper_present);

// Flatpak's `list --app --columns=application,name,version,size` output as
// applications (leftovers in home/.var/app).
std::vector<AppInfo> flatpak_apps(const Env& env, std::string_view listing);

// What the inventory reads of the machine beyond the Env. `real()` is this
// machine; tests give temporary folders and their own process list.
struct Host {
  std::vector<std::filesystem::path> system_folders;  // system desktop-entry folders, in order
  std::filesystem::path shadowing_folder;             // a user entry named as one here is left out
  std::filesystem::path zypper;                       // present: rpm packages are removed with zypper
  std::function<std::vector<std::filesystem::path>()> running;  // executables of the running processes
  std::optional<std::string> search_path;                       // the process's PATH
  CommandOutput run;

  static Host real();
};

// The desktop entries (folder order, then listing order), then the Flatpak
// applications; unsorted.
std::vector<AppInfo> linux_apps(const Env& env);
std::vector<AppInfo> linux_apps(const Env& env, const Host& host);

}  // namespace sorvel::apps::linux
