/*
 * Reads a property-list file through libplist and answers typed lookups on its top-level
 * dictionary. `read` parses the whole file from memory and keeps the root node in a `shared_ptr`
 * whose deleter calls `plist_free`, so copies of a `Dict` share one tree, which is freed when the
 * last copy goes. Each getter looks the key up directly on that root and returns nullopt when the
 * key is absent or holds another type.
 */
#include "core/inventory/gaming_plist.h"

#include <plist/plist.h>

#include <fstream>
#include <iterator>
#include <limits>

#include "core/base/text.h"

namespace sorvel::plist {

std::optional<Dict> Dict::read(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // An empty file is refused, and so is one above the 32-bit size that `plist_from_memory` takes
  // as its length.
  if (in.bad() || bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  plist_t root = nullptr;
  plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
  if (!root) return std::nullopt;
  Dict d;
  // Ownership is taken before the type check, so a root that is not a dictionary is still freed
  // when d goes out of scope.
  d.root_ = std::shared_ptr<void>(root, [](void* p) { plist_free(static_cast<plist_t>(p)); });
  if (plist_get_node_type(root) != PLIST_DICT) return std::nullopt;
  return d;
}

// True for a key of any value type.
bool Dict::has(const char* key) const {
  return plist_dict_get_item(static_cast<plist_t>(root_.get()), key) != nullptr;
}

namespace {

std::optional<std::string> string_of(plist_t node) {
  if (!node || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
  std::uint64_t length = 0;
  const char* s = plist_get_string_ptr(node, &length);
  if (!s) return std::nullopt;
  // The library's length is used instead of relying on a terminator. The bytes are converted with
  // `text::lossy`.
  return text::lossy(std::string_view(s, static_cast<std::size_t>(length)));
}

}  // namespace

std::optional<std::string> Dict::string(const char* key) const {
  return string_of(plist_dict_get_item(static_cast<plist_t>(root_.get()), key));
}

std::optional<bool> Dict::boolean(const char* key) const {
  plist_t node = plist_dict_get_item(static_cast<plist_t>(root_.get()), key);
  if (!node || plist_get_node_type(node) != PLIST_BOOLEAN) return std::nullopt;
  std::uint8_t value = 0;
  // Any nonzero byte counts as true.
  plist_get_bool_val(node, &value);
  return value != 0;
}

std::optional<std::string> Dict::first_string(const char* key) const {
  plist_t node = plist_dict_get_item(static_cast<plist_t>(root_.get()), key);
  if (!node || plist_get_node_type(node) != PLIST_ARRAY || plist_array_get_size(node) == 0) return std::nullopt;
  // Only element 0 is examined; an array whose first element is not a string gives nullopt.
  return string_of(plist_array_get_item(node, 0));
}

}  // namespace sorvel::plist
