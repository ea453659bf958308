#pragma once
// Reading an application bundle's Info.plist (XML or binary) as a dictionary.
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

 private:
  std::shared_ptr<void> root_;
};

}  // namespace sorvel::plist
