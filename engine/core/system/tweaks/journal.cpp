/*
 * Turns the tweak journal into JSON text and back, and keeps its list of entries. read_journal
 * parses the bytes with a UTF-8 check and fills a Journal through required-field rows; each
 * change's location and observed values are read by the model's readers. load wraps read_journal
 * in state_file::load and falls back to an empty journal. save renders journal_text and hands it
 * to state_file::write_atomic. record and remove match entries by tweak id, so an entry stored
 * through record is that tweak's only one.
 */
#include "core/system/tweaks/journal.h"

#include <algorithm>

#include "core/base/state_file.h"

namespace sorvel::tweaks {

using json::Presence;
using json::Value;
using nlohmann::ordered_json;

namespace {

// All three fields must appear; previous and applied both go through read_observed, so either one
// may be {"state":"absent"}.
Change read_change(const Value& v) {
  Change c;
  json::read_record(v, {
                           {"location", Presence::required, [&](const Value& x) { c.location = read_location(x); }},
                           {"previous", Presence::required, [&](const Value& x) { c.previous = read_observed(x); }},
                           {"applied", Presence::required, [&](const Value& x) { c.applied = read_observed(x); }},
                       });
  return c;
}

// applied_at must fit in 64 unsigned bits, and changes is read element by element with
// read_change, so one bad change fails the whole entry.
JournalEntry read_entry(const Value& v) {
  JournalEntry e;
  json::read_record(
      v, {
             {"tweak_id", Presence::required, [&](const Value& x) { e.tweak_id = json::as_string(x); }},
             {"applied_at", Presence::required, [&](const Value& x) { e.applied_at = json::as_u64(x); }},
             {"changes", Presence::required,
              [&](const Value& x) { e.changes = json::as_list<Change>(x, read_change); }},
         });
  return e;
}

}  // namespace

Journal read_journal(std::string_view bytes) {
  const Value root = json::parse(bytes, /*check_utf8=*/true);
  Journal j;
  json::read_record(
      root, {
                {"version", Presence::required, [&](const Value& x) { j.version = json::as_u32(x); }},
                {"entries", Presence::required,
                 [&](const Value& x) { j.entries = json::as_list<JournalEntry>(x, read_entry); }},
            });
  return j;
}

Journal Journal::load(const std::filesystem::path& path) {
  // Any failed read gives a default Journal with version 0 and no entries, which is how it differs
  // from a journal that loaded.
  return state_file::load<Journal>(path, read_journal).value_or(Journal{});
}

std::error_code Journal::save(const std::filesystem::path& path) const {
  return state_file::write_atomic(path, journal_text(*this));
}

const JournalEntry* Journal::entry(std::string_view tweak_id) const {
  const auto it = std::find_if(entries.begin(), entries.end(), [&](const JournalEntry& e) { return e.tweak_id == tweak_id; });
  return it == entries.end() ? nullptr : &*it;
}

void Journal::record(JournalEntry entry) {
  // Removing first drops every earlier entry of this tweak, so a tweak that is applied again moves
  // to the end and still has one entry.
  remove(entry.tweak_id);
  if (!entry.changes.empty()) entries.push_back(std::move(entry));
}

void Journal::remove(std::string_view tweak_id) {
  std::erase_if(entries, [&](const JournalEntry& e) { return e.tweak_id == tweak_id; });
}

ordered_json to_json(const Change& c) {
  ordered_json out;
  out["location"] = to_json(c.location);
  out["previous"] = to_json(c.previous);
  out["applied"] = to_json(c.applied);
  return out;
}

ordered_json to_json(const JournalEntry& e) {
  ordered_json out;
  out["tweak_id"] = e.tweak_id;
  out["applied_at"] = e.applied_at;
  out["changes"] = to_json_list(e.changes);
  return out;
}

ordered_json to_json(const Journal& j) {
  ordered_json out;
  // The version is widened to an unsigned 64-bit number so that it is written as an unsigned JSON
  // integer.
  out["version"] = std::uint64_t{j.version};
  out["entries"] = to_json_list(j.entries);
  return out;
}

std::string journal_text(const Journal& journal) {
  ordered_json doc = to_json(journal);
  // Overwrites whatever version the journal held, so a journal that failed to load (version 0) is
  // saved as version 1.
  doc["version"] = 1;
  // With error_handler_t::replace, invalid UTF-8 in a string is written as U+FFFD instead of
  // making dump throw.
  return doc.dump(2, ' ', false, ordered_json::error_handler_t::replace);
}

}  // namespace sorvel::tweaks
