#pragma once
// The cleanup-rule model and the built-in catalogue of 21 rules.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/env.h"
#include "core/base/localized.h"

namespace sorvel::rules {

enum class Category { system_junk, browser, developer, ai, trash };
enum class Safety { safe, review };
// `contents`: the entries inside each matched folder are the items;
// `item`: each match is one item, removed whole.
enum class Mode { contents, item };
// `delete_` stands for the written name "delete".
enum class Disposal { delete_, trash };

std::string_view name(Category c);
std::string_view name(Safety s);
std::string_view name(Mode m);
std::string_view name(Disposal d);

struct Targets {
  std::vector<std::string> macos;
  std::vector<std::string> windows;
  std::vector<std::string> linux;

  const std::vector<std::string>& for_platform(Platform p) const;
};

struct Rule {
  std::string id;
  Category category = Category::system_junk;
  Localized title;
  Localized description;
  Targets targets;
  Mode mode = Mode::contents;
  Safety safety = Safety::safe;
  bool default_selected = true;
  Disposal disposal = Disposal::delete_;
  std::uint32_t min_age_days = 0;
  std::vector<std::string> requires_closed;
  std::vector<std::string> exclude;
};

// Reads a rule document (an object with a "rules" list); throws
// json::ReadError when it does not read.
std::vector<Rule> read_document(std::string_view text);

// The built-in catalogue, read afresh on each call, in catalogue order.
std::vector<Rule> builtin();

// Reads the text of a built-in catalogue. One that does not read is a fault
// of the build: throws std::logic_error with "rules/cleanup.json is valid;
// see the rules tests" and the read error.
std::vector<Rule> read_builtin(std::string_view text);

// The rules whose target list for the platform is not empty, in order.
std::vector<const Rule*> for_platform(const std::vector<Rule>& rules, Platform platform);

}  // namespace sorvel::rules
