#pragma once
// Reading a property list (XML or binary) whose root is a dictionary: an
// application bundle's Info.plist, a launchd job file.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace sorvel::plist {

class Dict {
 public:
  // The property list in `file` when it reads and its root is a dictionary.
  static std::optional<Dict> read(const std::filesystem::path& file);

  bool has(const char* key) const;
  // The value of `key` when it is a string.
  std::optional<std::string> string(const char* key) const;
  // The value of `key` when it is a boolean.
  std::optional<bool> boolean(const char* key) const;
  // The first element of `key` when that is an array whose first element is
  // a string.
  std::optional<std::string> first_string(const char* key) const;

 private:
  std::shared_ptr<void> root_;
};

}  // namespace sorvel::plist
