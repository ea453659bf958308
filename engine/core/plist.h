#pragma once
// Property lists (XML or binary), read-only: application bundles' Info.plist
// and launchd job files. A `Document` owns the parsed tree; `Node`s are
// views into it and live no longer than their document.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace sorvel::plist {

enum class Type { none, dict, array, string, boolean, integer, real, date, data, other };

class Node {
 public:
  Node() = default;

  // A missing node (a key not present, an index out of range) has type none.
  Type type() const;
  bool is(Type t) const { return type() == t; }

  // A dictionary's member; none when this is not a dictionary or has no such key.
  Node get(const char* key) const;
  bool has(const char* key) const { return get(key).type() != Type::none; }

  // An array's length (0 for anything else) and element.
  std::size_t size() const;
  Node at(std::size_t index) const;

  // The value when the node has that type.
  std::optional<std::string> string() const;
  std::optional<bool> boolean() const;

 private:
  friend class Document;
  explicit Node(void* raw) : raw_(raw) {}
  void* raw_ = nullptr;
};

class Document {
 public:
  // The property list held in `bytes`; none when they hold none.
  static std::optional<Document> parse(std::string_view bytes);
  // The property list in a file; none when it cannot be read or parsed.
  static std::optional<Document> read(const std::filesystem::path& file);

  Node root() const { return Node(root_.get()); }

 private:
  std::shared_ptr<void> root_;
};

}  // namespace sorvel::plist
