#include "core/cleanup/rules.h"

#include <set>

#include <gtest/gtest.h>

#include "core/base/json_read.h"

namespace sorvel::rules {
namespace {

std::vector<std::string> ids(const std::vector<const Rule*>& rules) {
  std::vector<std::string> out;
  for (const Rule* r : rules) out.push_back(r->id);
  return out;
}

TEST(Rules, BuiltinCatalogueHoldsTwentyOneUniqueRules) {
  const auto rules = builtin();
  ASSERT_EQ(rules.size(), 21u);
  EXPECT_EQ(rules.front().id, "ai.huggingface");
  EXPECT_EQ(rules.back().id, "trash.user");
  std::set<std::string> unique;
  for (const Rule& r : rules) unique.insert(r.id);
  EXPECT_EQ(unique.size(), 21u);
}

TEST(Rules, RulesPerPlatformInCatalogueOrder) {
  const auto rules = builtin();
  EXPECT_EQ(ids(for_platform(rules, Platform::macos)),
            (std::vector<std::string>{"ai.huggingface", "ai.ollama", "ai.lmstudio", "browser.chrome", "browser.edge",
                                      "dev.xcode_derived_data", "dev.xcode_device_support", "dev.simulator_caches",
                                      "dev.npm_cache", "dev.cargo_cache", "dev.gradle_caches", "system.user_caches",
                                      "system.user_logs", "trash.user"}));
  EXPECT_EQ(ids(for_platform(rules, Platform::linux)),
            (std::vector<std::string>{"ai.huggingface", "ai.ollama", "ai.lmstudio", "browser.chrome", "browser.edge",
                                      "dev.npm_cache", "dev.cargo_cache", "dev.gradle_caches", "system.user_caches",
                                      "trash.user"}));
  EXPECT_EQ(ids(for_platform(rules, Platform::windows)),
            (std::vector<std::string>{"ai.huggingface", "ai.ollama", "ai.lmstudio", "browser.chrome", "browser.edge",
                                      "browser.firefox", "dev.npm_cache", "dev.cargo_cache", "dev.gradle_caches",
                                      "dev.pip_cache", "dev.nuget_cache", "system.temp_files", "system.crash_reports",
                                      "system.shader_caches", "system.thumbnail_cache"}));
}

TEST(Rules, BuiltinValuesAfterReading) {
  const auto rules = builtin();
  auto find = [&](std::string_view id) -> const Rule& {
    for (const Rule& r : rules)
      if (r.id == id) return r;
    throw std::runtime_error("no rule");
  };
  const Rule& chrome = find("browser.chrome");
  EXPECT_TRUE(chrome.default_selected);
  EXPECT_EQ(chrome.disposal, Disposal::delete_);
  EXPECT_EQ(chrome.requires_closed, (std::vector<std::string>{"Google Chrome", "chrome", "chrome.exe"}));
  EXPECT_EQ(chrome.title, (Localized{"Caché de Google Chrome", "Google Chrome cache"}));
  EXPECT_EQ(find("system.temp_files").min_age_days, 2u);
  EXPECT_EQ(find("system.temp_files").description.en, "Temporary files older than 2 days.");
  const Rule& device = find("dev.xcode_device_support");
  EXPECT_FALSE(device.default_selected);
  EXPECT_EQ(device.disposal, Disposal::delete_);
  const Rule& hf = find("ai.huggingface");
  EXPECT_EQ(hf.mode, Mode::item);
  EXPECT_EQ(hf.disposal, Disposal::trash);
  EXPECT_EQ(hf.targets.linux, (std::vector<std::string>{"${XDG_CACHE_HOME}/huggingface/hub"}));
  EXPECT_EQ(find("trash.user").targets.linux,
            (std::vector<std::string>{"${XDG_DATA_HOME}/Trash/files", "${XDG_DATA_HOME}/Trash/info"}));
  EXPECT_EQ(find("system.user_caches").exclude.size(), 5u);
  EXPECT_EQ(find("system.user_logs").exclude, (std::vector<std::string>{"Sorvel"}));
}

// A one-rule document around the given rule members.
std::string doc(const std::string& members) { return R"({"version":1,"rules":[{)" + members + "}]}"; }

const std::string kRequired =
    R"("id":"x.y","category":"ai","title":{"es":"a","en":"b"},"description":{"es":"c","en":"d"},"targets":{},"safety":"safe")";

TEST(Rules, ReaderFillsDefaults) {
  const auto rules = read_document(doc(kRequired));
  ASSERT_EQ(rules.size(), 1u);
  const Rule& r = rules[0];
  EXPECT_EQ(r.mode, Mode::contents);
  EXPECT_TRUE(r.default_selected);
  EXPECT_EQ(r.disposal, Disposal::delete_);
  EXPECT_EQ(r.min_age_days, 0u);
  EXPECT_TRUE(r.requires_closed.empty());
  EXPECT_TRUE(r.exclude.empty());
  EXPECT_TRUE(r.targets.macos.empty() && r.targets.windows.empty() && r.targets.linux.empty());
}

TEST(Rules, ReaderAcceptsAndRefuses) {
  struct Case {
    std::string text;
    bool reads;
  };
  const Case cases[] = {
      {doc(kRequired + R"(,"min_age_days":4294967295)"), true},
      {doc(kRequired + R"(,"min_age_days":4294967296)"), false},
      {doc(kRequired + R"(,"min_age_days":-1)"), false},
      {doc(kRequired + R"(,"min_age_days":1.5)"), false},
      {doc(kRequired + R"(,"extra":[1,{"a":null}],"extra":2)"), true},
      {doc(kRequired + R"(,"mode":"item","mode":"item")"), false},
      {doc(R"("id":"x.y","category":"ai","title":{"es":"a","en":"b"},"description":{"es":"c","en":"d"},"targets":{})"), false},
      {doc(R"("id":"x.y","category":"System_junk","title":{"es":"a","en":"b"},"description":{"es":"c","en":"d"},"targets":{},"safety":"safe")"), false},
      {doc(R"("id":"x.y","category":{"system_junk":null},"title":{"es":"a","en":"b","fr":"c"},"description":{"es":"c","en":"d"},"targets":{"other":1},"safety":"safe")"), true},
      {doc(R"("id":"x.y","category":"ai","title":{"es":"a"},"description":{"es":"c","en":"d"},"targets":{},"safety":"safe")"), false},
      {doc(R"("id":"x.y","category":"ai","title":{"es":"a","en":"b"},"description":{"es":"c","en":"d"},"targets":{"macos":null},"safety":"safe")"), false},
      {doc(kRequired + R"(,"default_selected":"yes")"), false},
      {R"({"version":1})", false},
  };
  for (const Case& c : cases) {
    if (c.reads) {
      EXPECT_NO_THROW(read_document(c.text)) << c.text;
    } else {
      EXPECT_THROW(read_document(c.text), json::ReadError) << c.text;
    }
  }
}

}  // namespace
}  // namespace sorvel::rules

namespace sorvel::rules {
namespace {

TEST(Rules, CatalogueThatDoesNotReadIsAFaultOfTheBuild) {
  try {
    read_builtin(R"({"rules":[{"id":"x"}]})");
    FAIL() << "read";
  } catch (const std::logic_error& e) {
    const std::string what = e.what();
    EXPECT_EQ(what.rfind("rules/cleanup.json is valid; see the rules tests: ", 0), 0u) << what;
    EXPECT_NE(what.find("category"), std::string::npos) << what;
  }
}

}  // namespace
}  // namespace sorvel::rules
