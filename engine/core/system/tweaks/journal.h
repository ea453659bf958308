#pragma once
// The tweak journal: for every tweak applied and not yet undone, which
// settings it changed, what they held before and what was written. It is the
// engine's only memory of tweaks between runs, kept in
// "tweaks-journal.json" in the engine's data folder.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/system/tweaks/model.h"

namespace sorvel::tweaks {

inline constexpr std::string_view journal_file_name = "tweaks-journal.json";

// One recorded change of a tweak.
struct Change {
  Location location;
  Observed previous;  // before the tweak's first application; absent when the setting did not exist
  Observed applied;   // what the tweak wrote
  bool operator==(const Change&) const = default;
};

struct JournalEntry {
  std::string tweak_id;
  std::uint64_t applied_at = 0;  // whole seconds since the Unix epoch
  std::vector<Change> changes;   // in action order
  bool operator==(const JournalEntry&) const = default;
};

struct Journal {
  std::uint32_t version = 0;          // written as 1; 0 in an empty journal from a failed load
  std::vector<JournalEntry> entries;  // oldest first; a tweak has at most one entry

  // Never fails: a missing file, or one that does not read, gives
  // {version 0, no entries}. A file that exists but does not read is first
  // kept aside (state_file::keep_aside), so that the next save cannot
  // destroy the previous values it recorded.
  static Journal load(const std::filesystem::path& path);

  // Writes the journal (version 1) in its file layout through a temporary
  // file that is flushed and renamed over `path`, creating missing folders.
  // On failure the file on disk stays as it was.
  std::error_code save(const std::filesystem::path& path) const;

  // The first entry of this tweak, or null.
  const JournalEntry* entry(std::string_view tweak_id) const;

  // Stores `entry` as its tweak's only entry, at the end; an entry without
  // changes only removes the tweak's entries.
  void record(JournalEntry entry);

  // Takes out every entry of the tweak; the others keep their order.
  void remove(std::string_view tweak_id);

  bool operator==(const Journal&) const = default;
};

// Reads the bytes of a journal file; fails with json::ReadError.
Journal read_journal(std::string_view bytes);

// The journal's JSON form, keys in declaration order.
nlohmann::ordered_json to_json(const Change& c);
nlohmann::ordered_json to_json(const JournalEntry& e);
nlohmann::ordered_json to_json(const Journal& j);

// The file text: two-space indentation, keys in declaration order, no line
// feed after the final brace, the version written as 1.
std::string journal_text(const Journal& journal);

}  // namespace sorvel::tweaks
