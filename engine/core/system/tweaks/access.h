#pragma once
// The one way tweaks reach the system: `SystemAccess` reads and writes one
// setting (a `Location`) at a time, relaunches a system process, and lists,
// creates and enables restore points. `RealSystem` runs the operating
// system's own tools; `SimSystem` (sim_system.h) keeps the same kind of state
// in a file of a test home.
//
// The real system touches macOS preferences ("/usr/bin/defaults"), macOS
// launch-job switches ("/bin/launchctl"), GNOME settings ("gsettings") and
// Linux autostart entries (desktop-entry files). It never reads or writes
// the Windows kinds (registry, service, scheduled task, power setting): on
// every platform, Windows included, they answer not applicable and take
// effect only in the simulated system. On Windows it reaches System Restore
// through PowerShell (restore.h).
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/base/env.h"
#include "core/base/process.h"
#include "core/system/tweaks/model.h"
#include "core/system/tweaks/reports.h"

namespace sorvel::tweaks {

// What `read` and `write` report instead of a result.
struct AccessError {
  enum class Kind {
    not_applicable,  // the location means nothing on this system
    needs_admin,     // refused for lack of privileges
    failed,          // anything else, with a text for the user
  };
  Kind kind = Kind::failed;
  std::string text;  // set for `failed` only (it may be empty)

  static AccessError not_applicable() { return {Kind::not_applicable, {}}; }
  static AccessError needs_admin() { return {Kind::needs_admin, {}}; }
  static AccessError failed(std::string text) { return {Kind::failed, std::move(text)}; }
  bool operator==(const AccessError&) const = default;
};

// The state read, or why it could not be read.
using ReadResult = std::variant<Observed, AccessError>;
// None on success.
using WriteResult = std::optional<AccessError>;

class SystemAccess {
 public:
  virtual ~SystemAccess() = default;

  virtual ReadResult read(const Location& location) const = 0;
  virtual WriteResult write(const Location& location, const Observed& value) = 0;
  // Never fails; whatever happens is not reported.
  virtual void relaunch(RelaunchApp app) = 0;
  virtual RestorePointReport create_restore_point(std::string_view description) = 0;
  virtual RestorePointList restore_points() const = 0;
  virtual RestorePointReport enable_restore_points() const = 0;
};

// ---- Shared helpers ---------------------------------------------------------

// Starts one program (argv[0] found on the search path when it holds no "/")
// and returns the finished process; `started` false when it could not start.
using CommandRunner = std::function<process::Result(const std::vector<std::string>& argv)>;

// The engine's process runner (core/base/process.h) with its defaults.
process::Result run_command(const std::vector<std::string>& argv);

// Whether the text holds a permission-denied marker ("denied", "denegado",
// "refusé", "verweigert", "negado", "0x80070005", "administrator",
// "administrador", "privilege", "operation not permitted"), after Unicode
// lower-casing.
bool is_access_denied(std::string_view text);

// The error of a command that ran and failed: its output (standard output
// then standard error) trimmed; needs_admin when that holds a permission
// marker, else failed with it.
AccessError command_error(const process::Result& finished);

// Whether a name read back from a catalogue, journal or simulated system is
// a bare file name: not empty, no "/" or "\", not "." or "..".
bool is_bare_name(std::string_view name);

// Locations that name a file (an autostart entry's file; a preferences
// domain, which the preferences tool also takes as a path) must carry a bare
// name, so that a hand-edited journal cannot make the engine read or write
// outside the folder meant. The refusal for other names; none when the
// location is sound.
std::optional<AccessError> refuse_path_names(const Location& location);

// Whether a value written to a launch job or autostart entry switches it
// on: a present value whose member "enabled" is anything but the JSON value
// false (a missing or non-boolean member enables; an absent value disables).
bool enables(const Observed& value);

// ---- The real system ------------------------------------------------------

class RealSystem final : public SystemAccess {
 public:
  struct Options {
    Platform platform = built_for();
    // The user's configuration folder (Linux: $XDG_CONFIG_HOME); none when
    // unknown. Autostart entries live in its "autostart" folder.
    std::optional<std::filesystem::path> config_dir;
    // The system's autostart folder.
    std::filesystem::path system_autostart_dir = "/etc/xdg/autostart";
    // The user id of launch-job domains ("gui/<uid>").
    uid_t uid = ::getuid();
    CommandRunner run = run_command;
  };

  // A real system acting for `platform`, with the configuration folder of
  // the process's environment.
  explicit RealSystem(Platform platform);
  // A real system acting for the Env's platform, with the Env's
  // configuration folder.
  explicit RealSystem(const Env& env);
  explicit RealSystem(Options options);

  ReadResult read(const Location& location) const override;
  WriteResult write(const Location& location, const Observed& value) override;
  // macOS only: "/usr/bin/killall" with the process name; elsewhere nothing.
  void relaunch(RelaunchApp app) override;
  // restore.cpp
  RestorePointReport create_restore_point(std::string_view description) override;
  RestorePointList restore_points() const override;
  RestorePointReport enable_restore_points() const override;

  const Options& options() const { return options_; }

 private:
  ReadResult read_defaults(const location::Defaults& l) const;
  WriteResult write_defaults(const location::Defaults& l, const Observed& value) const;
  ReadResult read_launchd(const location::Launchd& l) const;
  WriteResult write_launchd(const location::Launchd& l, const Observed& value) const;
  ReadResult read_gsettings(const location::Gsettings& l) const;
  WriteResult write_gsettings(const location::Gsettings& l, const Observed& value) const;
  ReadResult read_autostart(const location::Autostart& l) const;
  WriteResult write_autostart(const location::Autostart& l, const Observed& value) const;

  Options options_;
};

// The user's configuration folder of an Env on Linux: $XDG_CONFIG_HOME when
// set to an absolute path, else the home's ".config". None elsewhere.
std::optional<std::filesystem::path> config_dir(const Env& env);

// ---- Pieces of the real system, exposed for tests ---------------------------

// The value of a preference as read from an exported property list: the
// JSON form of the `PrefValue` of `key` in a dictionary, none when the
// property list has no dictionary or no such key, or the failure (an
// unreadable property list; "el valor de KEY no es un tipo simple" for an
// array, dictionary, data, date or uid). An integer outside the signed
// 64-bit range gives 0.
ReadResult pref_from_export(std::string_view plist_bytes, const std::string& key);

// The type flag and the text `defaults write` gets for a value ("-bool"
// "true", "-int" "-3", "-float" "0.5", "-string" "text"). A float is written
// as the shortest decimal that reads back the same, without exponent and
// without a fraction when whole.
std::pair<std::string, std::string> defaults_write_args(const PrefValue& value);

// Whether launchd's listing of disabled jobs names the label as disabled: a
// trimmed line starting with the quoted label whose text after its last
// "=>" (the whole line without one) trims to "true" or "disabled".
bool is_label_disabled(std::string_view listing, std::string_view label);

// Whether a desktop entry starts, read from its [Desktop Entry] group as the
// startup listing reads it (`apps::linux::autostart_enabled`): false when
// "Hidden" is exactly "true", or else "X-GNOME-Autostart-enabled" is
// exactly "false".
bool desktop_entry_enabled(std::string_view text);

// The lines that matter when comparing two copies of a desktop entry:
// trailing white space removed, empty lines and "Hidden" lines left out.
std::vector<std::string> significant_lines(std::string_view text);

// The entry with one "Hidden=true" or "Hidden=false" line in its
// [Desktop Entry] group: in place of the group's first "Hidden" line (later
// ones dropped), else at the end of the group (or of the text, without such
// a group). Lines end with a line feed.
std::string set_hidden_line(std::string_view text, bool hidden);

}  // namespace sorvel::tweaks
