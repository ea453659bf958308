/*
 * Lists, creates and enables restore points for RealSystem. On Windows it runs fixed PowerShell
 * scripts through the command runner and reads what they print. The creation and enabling scripts
 * print a single answer: OK, RECENT, or ERR: followed by the error code and message.
 * run_restore_script maps that answer to a report status. On macOS it runs tmutil and turns each
 * listed snapshot name into a point. Linux gets the unsupported answers, and every failure comes
 * back as a status with a message.
 */
#include "core/system/tweaks/restore.h"

#include "core/base/json_read.h"
#include "core/base/runners.h"
#include "core/base/text.h"

namespace sorvel::tweaks {
namespace {

using Status = RestorePointReport::Status;

constexpr std::string_view snapshot_prefix = "com.apple.TimeMachine.";
constexpr std::string_view snapshot_suffix = ".local";
constexpr std::string_view snapshot_description = "Instantánea local de Time Machine";

RestorePointReport unsupported() { return {RestoreKind::none, Status::unsupported, std::nullopt}; }

// Keeps every piece, empty ones included: "a--b" gives "a", "", "b", and a text ending in the
// separator gives a last empty piece. Splitting tmutil's output on '\n' therefore yields a final
// empty line, which snapshot_point rejects.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

// True when no byte has its top bit set. This makes sure that cutting the time field into two-byte
// slices never splits a multi-byte UTF-8 character.
bool is_ascii(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

std::string_view restore_list_script() {
  // Each point is printed with its sequence number as a string id, its description and its
  // creation time in ISO 8601 round-trip form. Compressed JSON of a single point is a bare object
  // and no points print nothing, which is why read_restore_points accepts both.
  return "Get-ComputerRestorePoint -ErrorAction SilentlyContinue | ForEach-Object { [pscustomobject]@{ id = "
         "[string]$_.SequenceNumber; description = $_.Description; created = "
         "$_.ConvertToDateTime($_.CreationTime).ToString('o') } } | ConvertTo-Json -Compress";
}

std::string_view restore_enable_script() {
  // -ErrorAction Stop sends any failure to the catch block. Success prints OK; a failure prints
  // ERR:, the HResult, a colon and the message. The drive passed is the system drive followed by a
  // backslash.
  return "try { Enable-ComputerRestore -Drive \"$env:SystemDrive\\\" -ErrorAction Stop; 'OK' } catch { 'ERR:' + "
         "$_.Exception.HResult + ':' + $_.Exception.Message }";
}

std::string restore_create_script(std::string_view description) {
  // The description is quoted with ps_quote so that any text reaches Checkpoint-Computer as a
  // literal. A warning caught in $w while the call still succeeds is reported as RECENT rather
  // than OK.
  return "try { Checkpoint-Computer -Description " + runners::ps_quote(description) +
         " -RestorePointType MODIFY_SETTINGS -WarningVariable w -WarningAction SilentlyContinue -ErrorAction Stop; "
         "if ($w) { 'RECENT' } else { 'OK' } } catch { 'ERR:' + $_.Exception.HResult + ':' + "
         "$_.Exception.Message }";
}

std::vector<RestorePoint> read_restore_points(std::string_view output) {
  // Output that is empty after trimming means no points.
  const std::string_view text = text::trim(output);
  if (text.empty()) return {};
  try {
    const json::Value root = json::parse(text);
    try {
      // as_list fails when the root is not a list or when any element fails to read. The root is
      // then read as one bare object. If that fails too, the outer catch returns no points, so a
      // single unreadable point in a list drops the whole list.
      return json::as_list<RestorePoint>(root, read_restore_point);
    } catch (const json::ReadError&) {
      // One point is printed as a bare object.
      return {read_restore_point(root)};
    }
  } catch (const json::ReadError&) {
    return {};
  }
}

RestorePointReport run_restore_script(std::string_view script, const CommandRunner& run) {
  const process::Result r = run(runners::powershell_argv(script));
  // A runner that could not start gives failed, with the start error as the message.
  if (!r.started) return {RestoreKind::system_restore, Status::failed, r.start_error};
  // Output is decoded lossily and trimmed, so a trailing newline does not stop the exact
  // comparisons with RECENT and OK.
  const std::string out = std::string(text::trim(text::lossy(r.out)));
  if (out == "RECENT") return {RestoreKind::system_restore, Status::recent_exists, std::nullopt};
  if (out == "OK") return {RestoreKind::system_restore, Status::created, std::nullopt};
  // With nothing on standard output, the runner's combined output text is used as the message.
  const std::string message = out.empty() ? std::string(text::trim(runners::output_text(r))) : out;
  Status status = Status::failed;
  // Either of these two texts anywhere in the message gives disabled. This test runs before the
  // access tests, so a message holding both kinds of text reads as disabled.
  if (message.find("-2147212542") != std::string::npos || message.find("0x80042302") != std::string::npos) {
    status = Status::disabled;
  } else if (is_access_denied(message) || message.find("-2147024891") != std::string::npos) {
    // Anything matching neither the disabled texts nor the access texts stays failed, with the
    // message kept.
    status = Status::needs_admin;
  }
  return {RestoreKind::system_restore, status, message};
}

std::optional<RestorePoint> snapshot_point(std::string_view line) {
  // The size check comes first so that the prefix and suffix cannot overlap.
  // "com.apple.TimeMachine.local" is 27 bytes against the 28 needed, and without the check the
  // middle's length below would wrap around as an unsigned value.
  if (line.size() < snapshot_prefix.size() + snapshot_suffix.size() || !line.starts_with(snapshot_prefix) ||
      !line.ends_with(snapshot_suffix))
    return std::nullopt;
  // The whole line is the id and the description is fixed; `created` stays none unless the name's
  // date reads.
  RestorePoint point{std::string(line), std::string(snapshot_description), std::nullopt};
  const std::string_view middle =
      line.substr(snapshot_prefix.size(), line.size() - snapshot_prefix.size() - snapshot_suffix.size());
  const auto parts = split(middle, '-');
  // Only the fourth part is checked: it must be exactly six ASCII bytes. The first three parts are
  // copied unchecked. Example: "com.apple.TimeMachine.YYYY-MM-DD-hhmmss.local" has middle
  // "YYYY-MM-DD-hhmmss", which gives created "YYYY-MM-DDThh:mm:ss".
  if (parts.size() == 4 && parts[3].size() == 6 && is_ascii(parts[3])) {
    const std::string_view t = parts[3];
    point.created = std::string(parts[0]) + "-" + std::string(parts[1]) + "-" + std::string(parts[2]) + "T" +
                    std::string(t.substr(0, 2)) + ":" + std::string(t.substr(2, 2)) + ":" + std::string(t.substr(4, 2));
  }
  return point;
}

// ---- The real system's three operations -------------------------------------

RestorePointList RealSystem::restore_points() const {
  switch (options_.platform) {
    case Platform::windows: {
      const process::Result r = options_.run(runners::powershell_argv(restore_list_script()));
      // When the script cannot start, System Restore is still reported as supported, with an empty
      // list.
      if (!r.started) return {RestoreKind::system_restore, true, {}};
      return {RestoreKind::system_restore, true, read_restore_points(text::lossy(r.out))};
    }
    case Platform::macos: {
      // Lists the snapshots of the start-up volume. Each line is trimmed and passed to
      // snapshot_point, so headers and blank lines are simply skipped.
      const process::Result r = options_.run({"/usr/bin/tmutil", "listlocalsnapshots", "/"});
      RestorePointList list{RestoreKind::apfs_snapshot, true, {}};
      if (!r.started) return list;
      const std::string out = text::lossy(r.out);
      for (const std::string_view line : split(out, '\n')) {
        if (auto point = snapshot_point(text::trim(line))) list.points.push_back(std::move(*point));
      }
      return list;
    }
    case Platform::linux: break;
  }
  // Reached only for Linux: no kind and not supported.
  return {RestoreKind::none, false, {}};
}

RestorePointReport RealSystem::create_restore_point(std::string_view description) {
  switch (options_.platform) {
    case Platform::windows: return run_restore_script(restore_create_script(description), options_.run);
    case Platform::macos: {
      // A local snapshot carries no description.
      const process::Result r = options_.run({"/usr/bin/tmutil", "localsnapshot"});
      if (!r.started) return {RestoreKind::apfs_snapshot, Status::failed, r.start_error};
      if (r.ok()) return {RestoreKind::apfs_snapshot, Status::created, std::nullopt};
      std::string message(text::trim(runners::output_text(r)));
      const Status status = is_access_denied(message) ? Status::needs_admin : Status::failed;
      return {RestoreKind::apfs_snapshot, status, std::move(message)};
    }
    case Platform::linux: break;
  }
  return unsupported();
}

RestorePointReport RealSystem::enable_restore_points() const {
  // Enabling exists only for System Restore; macOS and Linux get unsupported.
  if (options_.platform == Platform::windows) return run_restore_script(restore_enable_script(), options_.run);
  return unsupported();
}

}  // namespace sorvel::tweaks
