/*
 * Parses the tweak catalogue, a JSON object whose required "tweaks" list is read item by item with
 * read_tweak; a read error on the built-in catalogue becomes a std::logic_error, since that
 * catalogue is expected to be valid.
 */
#include "core/tweaks/catalogue.h"

#include <stdexcept>
#include <string>

#include "core/catalogue_texts.h"

namespace sorvel::tweaks {

TweakFile read_tweak_file(std::string_view text) {
  const json::Value root = json::parse(text);
  TweakFile file;
  json::read_record(root, {{"tweaks", json::Presence::required, [&](const json::Value& v) {
                              file.tweaks = json::as_list<Tweak>(v, read_tweak);
                            }}});
  return file;
}

namespace {
constexpr std::string_view fault = "rules/tweaks.json is valid; see the tweaks tests";
}  // namespace

std::vector<Tweak> catalogue_tweaks(std::string_view text) {
  try {
    return read_tweak_file(text).tweaks;
  } catch (const json::ReadError& e) {
    throw std::logic_error(std::string(fault) + ": " + e.what());
  }
}

std::vector<Tweak> builtin_tweaks() {
  const auto text = catalogues::text("tweaks");
  // A missing built-in text is also a logic_error, with the same prefix.
  if (!text) throw std::logic_error(std::string(fault) + ": the catalogue is not built into this program");
  return catalogue_tweaks(*text);
}

}  // namespace sorvel::tweaks
