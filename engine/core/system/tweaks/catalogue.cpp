/*
 * Parses tweak catalogue documents and turns a catalogue that fails to read into a build fault
 * carrying a fixed message prefix.
 */
#include "core/system/tweaks/catalogue.h"

#include <stdexcept>
#include <string>

#include "core/base/catalogue_texts.h"

namespace sorvel::tweaks {

TweakFile read_tweak_file(std::string_view text) {
  const json::Value root = json::parse(text);
  TweakFile file;
  // The "tweaks" key must be present, and each of its elements is read with read_tweak in document
  // order.
  json::read_record(root, {{"tweaks", json::Presence::required, [&](const json::Value& v) {
                              file.tweaks = json::as_list<Tweak>(v, read_tweak);
                            }}});
  return file;
}

namespace {
// This is the prefix of the logic_error message that read_builtin raises for a bad catalogue.
constexpr std::string_view fault = "rules/tweaks.json is valid; see the tweaks tests";
}  // namespace

namespace {
std::vector<Tweak> tweaks_of(std::string_view text) { return read_tweak_file(text).tweaks; }
}  // namespace

std::vector<Tweak> catalogue_tweaks(std::string_view text) { return catalogues::read_builtin(fault, text, tweaks_of); }

std::vector<Tweak> builtin_tweaks() { return catalogues::read_builtin(fault, catalogues::text("tweaks"), tweaks_of); }

}  // namespace sorvel::tweaks
