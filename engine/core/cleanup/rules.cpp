#include "core/cleanup/rules.h"

#include <stdexcept>

#include "core/base/catalogue_texts.h"
#include "core/base/json_read.h"

namespace sorvel::rules {
namespace {

using json::Presence;
using json::Value;

std::vector<std::string> read_texts(const Value& v) { return json::as_list<std::string>(v, json::as_string); }

Targets read_targets(const Value& v) {
  Targets t;
  json::read_record(v, {
                           {"macos", Presence::defaulted, [&](const Value& x) { t.macos = read_texts(x); }},
                           {"windows", Presence::defaulted, [&](const Value& x) { t.windows = read_texts(x); }},
                           {"linux", Presence::defaulted, [&](const Value& x) { t.linux = read_texts(x); }},
                       });
  return t;
}

Rule read_rule(const Value& v) {
  Rule r;
  json::read_record(
      v, {
             {"id", Presence::required, [&](const Value& x) { r.id = json::as_string(x); }},
             {"category", Presence::required,
              [&](const Value& x) {
                r.category = json::as_enum<Category>(x, {{"system_junk", Category::system_junk},
                                                         {"browser", Category::browser},
                                                         {"developer", Category::developer},
                                                         {"ai", Category::ai},
                                                         {"trash", Category::trash}});
              }},
             {"title", Presence::required, [&](const Value& x) { r.title = json::read_localized(x); }},
             {"description", Presence::required, [&](const Value& x) { r.description = json::read_localized(x); }},
             {"targets", Presence::required, [&](const Value& x) { r.targets = read_targets(x); }},
             {"mode", Presence::defaulted,
              [&](const Value& x) { r.mode = json::as_enum<Mode>(x, {{"contents", Mode::contents}, {"item", Mode::item}}); }},
             {"safety", Presence::required,
              [&](const Value& x) {
                r.safety = json::as_enum<Safety>(x, {{"safe", Safety::safe}, {"review", Safety::review}});
              }},
             {"default_selected", Presence::defaulted, [&](const Value& x) { r.default_selected = json::as_bool(x); }},
             {"disposal", Presence::defaulted,
              [&](const Value& x) {
                r.disposal = json::as_enum<Disposal>(x, {{"delete", Disposal::delete_}, {"trash", Disposal::trash}});
              }},
             {"min_age_days", Presence::defaulted, [&](const Value& x) { r.min_age_days = json::as_u32(x); }},
             {"requires_closed", Presence::defaulted, [&](const Value& x) { r.requires_closed = read_texts(x); }},
             {"exclude", Presence::defaulted, [&](const Value& x) { r.exclude = read_texts(x); }},
         });
  return r;
}

}  // namespace

std::string_view name(Category c) {
  switch (c) {
    case Category::system_junk: return "system_junk";
    case Category::browser: return "browser";
    case Category::developer: return "developer";
    case Category::ai: return "ai";
    case Category::trash: return "trash";
  }
  return {};
}

std::string_view name(Safety s) { return s == Safety::safe ? "safe" : "review"; }
std::string_view name(Mode m) { return m == Mode::contents ? "contents" : "item"; }
std::string_view name(Disposal d) { return d == Disposal::delete_ ? "delete" : "trash"; }

const std::vector<std::string>& Targets::for_platform(Platform p) const {
  switch (p) {
    case Platform::macos: return macos;
    case Platform::windows: return windows;
    case Platform::linux: return linux;
  }
  return linux;
}

std::vector<Rule> read_document(std::string_view text) {
  std::vector<Rule> rules;
  json::read_record(json::parse(text), {
                                           {"rules", Presence::required,
                                            [&](const Value& x) { rules = json::as_list<Rule>(x, read_rule); }},
                                       });
  return rules;
}

namespace {
constexpr std::string_view kFault = "rules/cleanup.json is valid; see the rules tests";
}  // namespace

std::vector<Rule> read_builtin(std::string_view text) {
  return catalogues::read_builtin(kFault, text, read_document);
}

std::vector<Rule> builtin() { return catalogues::read_builtin(kFault, catalogues::text("cleanup"), read_document); }

std::vector<const Rule*> for_platform(const std::vector<Rule>& rules, Platform platform) {
  std::vector<const Rule*> out;
  for (const Rule& r : rules) {
    if (!r.targets.for_platform(platform).empty()) out.push_back(&r);
  }
  return out;
}

}  // namespace sorvel::rules
