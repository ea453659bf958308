// The macOS side of the real system: preferences through "/usr/bin/defaults"
// (read from its property-list export) and per-user launch-job switches
// through "/bin/launchctl".
#include <plist/plist.h>

#include <charconv>
#include <cstdint>
#include <limits>
#include <memory>

#include "core/base/text.h"
#include "core/system/tweaks/access.h"

namespace sorvel::tweaks {
namespace {

using PlistPtr = std::unique_ptr<void, void (*)(void*)>;

// Deleter for PlistPtr, so the parsed tree is freed on every return.
void free_plist(void* p) { plist_free(static_cast<plist_t>(p)); }

// libplist keeps every integer in 64 unsigned bits; whether a value above
// the signed range is a negative number or a large unsigned one shows only
// in its written form.
bool written_as_negative(plist_t node) {
  // Writes the node as XML and looks at the first character after the "<integer>" tag, which is 9
  // characters long; a "-" there marks the number as negative. A node that cannot be written
  // counts as not negative.
  char* xml = nullptr;
  std::uint32_t length = 0;
  plist_to_xml(node, &xml, &length);
  if (xml == nullptr) return false;
  const std::string_view written(xml, length);
  const auto at = written.find("<integer>");
  const bool negative = at != std::string_view::npos && written.substr(at + 9, 1) == "-";
  plist_to_xml_free(xml);
  return negative;
}

std::optional<PrefValue> pref_of_node(plist_t node) {
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      std::uint8_t b = 0;
      plist_get_bool_val(node, &b);
      return pref::Bool{b != 0};
    }
    case PLIST_UINT: {
      std::uint64_t n = 0;
      plist_get_uint_val(node, &n);
      // Up to 2^63-1 the value is taken as it is. Above that, a number written as "-3" is stored
      // as 2^64-3 and the cast gives back -3, while a genuine 2^63+5 gives 0.
      if (n <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return pref::Int{static_cast<std::int64_t>(n)};
      // Outside the signed 64-bit range: 0.
      if (!written_as_negative(node)) return pref::Int{0};
      return pref::Int{static_cast<std::int64_t>(n)};
    }
    case PLIST_REAL: {
      double d = 0;
      plist_get_real_val(node, &d);
      return pref::Float{d};
    }
    case PLIST_STRING: {
      std::uint64_t length = 0;
      const char* s = plist_get_string_ptr(node, &length);
      // A null string pointer reads as empty text, and the bytes go through text::lossy.
      return pref::String{text::lossy(std::string_view(s == nullptr ? "" : s, static_cast<std::size_t>(length)))};
    }
    // Arrays, dictionaries, data, dates and any other node types give none, which the caller
    // reports as not a simple type.
    default: return std::nullopt;
  }
}

}  // namespace

ReadResult pref_from_export(std::string_view bytes, const std::string& key) {
  plist_t raw = nullptr;
  // libplist takes a 32-bit length, so larger input is not parsed and leaves raw null, which is
  // reported like any unreadable list.
  if (bytes.size() <= std::numeric_limits<std::uint32_t>::max())
    plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &raw);
  if (raw == nullptr) return AccessError::failed("la lista de propiedades exportada no se puede leer");
  // Owns the parsed tree from here on and frees it on every return below.
  const PlistPtr root(raw, free_plist);
  // A root that is not a dictionary, such as a bare array, holds no keys and reads as absent
  // rather than failing.
  if (plist_get_node_type(raw) != PLIST_DICT) return Observed::absent();
  const plist_t node = plist_dict_get_item(raw, key.c_str());
  if (node == nullptr) return Observed::absent();
  const auto value = pref_of_node(node);
  if (!value) return AccessError::failed("el valor de " + text::lossy(key) + " no es un tipo simple");
  return Observed::present(nlohmann::json(to_json(*value)));
}

std::pair<std::string, std::string> defaults_write_args(const PrefValue& value) {
  if (const auto* b = std::get_if<pref::Bool>(&value)) return {"-bool", b->data ? "true" : "false"};
  if (const auto* i = std::get_if<pref::Int>(&value)) return {"-int", std::to_string(i->data)};
  if (const auto* f = std::get_if<pref::Float>(&value)) {
    // Fixed notation, shortest digits that read back as the same number.
    char buf[400];
    // Without a precision, to_chars in fixed format writes the shortest digits that parse back to
    // the same double: 0.5 gives "0.5", 2.0 gives "2" and 1e20 gives twenty-one digits. The 400
    // characters hold the longest finite double in this form.
    const auto r = std::to_chars(buf, buf + sizeof buf, f->data, std::chars_format::fixed);
    return {"-float", std::string(buf, r.ptr)};
  }
  return {"-string", std::get<pref::String>(value).data};
}

bool is_label_disabled(std::string_view listing, std::string_view label) {
  std::string needle;
  needle.reserve(label.size() + 2);
  // The closing quote keeps a label such as "com.x" from matching the line of "com.x.agent".
  needle.append(1, '"').append(label).append(1, '"');
  for (const std::string_view raw : text::lines(listing)) {
    const std::string_view line = text::trim(raw);
    if (line.substr(0, needle.size()) != needle) continue;
    const std::size_t arrow = line.rfind("=>");
    // For example '"com.x.agent" => disabled' yields "disabled" and counts, while '"com.x.agent"
    // => false' or '=> enabled' does not.
    const std::string_view verdict = text::trim(arrow == std::string_view::npos ? line : line.substr(arrow + 2));
    if (verdict == "true" || verdict == "disabled") return true;
  }
  return false;
}

ReadResult RealSystem::read_defaults(const location::Defaults& l) const {
  // The trailing "-" sends the exported property list to standard output, which pref_from_export
  // then parses.
  const process::Result r = options_.run({"/usr/bin/defaults", "export", l.domain, "-"});
  if (!r.started) return AccessError::failed(r.start_error);
  // A domain that cannot be exported holds no value.
  if (!r.ok()) return Observed::absent();
  return pref_from_export(r.out, l.key);
}

WriteResult RealSystem::write_defaults(const location::Defaults& l, const Observed& value) const {
  if (!value.value) {
    const process::Result r = options_.run({"/usr/bin/defaults", "delete", l.domain, l.key});
    if (!r.started) return AccessError::failed(r.start_error);
    if (r.ok()) return std::nullopt;
    // The delete fails for a key that is already missing: that is done.
    const ReadResult now = read_defaults(l);
    if (const auto* o = std::get_if<Observed>(&now); o != nullptr && !o->is_present()) return std::nullopt;
    return command_error(r);
  }
  const PrefValueResult pref = pref_value_from_json(*value.value);
  // A JSON value that is not a simple preference is refused with the converter's message before
  // the tool runs.
  if (!pref.value) return AccessError::failed(pref.error);
  const auto [flag, text] = defaults_write_args(*pref.value);
  const process::Result r = options_.run({"/usr/bin/defaults", "write", l.domain, l.key, flag, text});
  if (!r.started) return AccessError::failed(r.start_error);
  if (!r.ok()) return command_error(r);
  return std::nullopt;
}

ReadResult RealSystem::read_launchd(const location::Launchd& l) const {
  const process::Result r = options_.run({"/bin/launchctl", "print-disabled", "gui/" + std::to_string(options_.uid)});
  if (!r.started) return AccessError::failed(r.start_error);
  // Read whatever the exit status.
  const bool disabled = is_label_disabled(text::lossy(r.out), l.label);
  return Observed::present(nlohmann::json{{"enabled", !disabled}});
}

WriteResult RealSystem::write_launchd(const location::Launchd& l, const Observed& value) const {
  const std::string target = "gui/" + std::to_string(options_.uid) + "/" + l.label;
  // The target is the label inside the user's GUI domain, for example "gui/501/com.x.agent".
  const process::Result r = options_.run({"/bin/launchctl", enables(value) ? "enable" : "disable", target});
  if (!r.started) return AccessError::failed(r.start_error);
  if (!r.ok()) return command_error(r);
  return std::nullopt;
}

}  // namespace sorvel::tweaks
