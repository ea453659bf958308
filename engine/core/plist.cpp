/*
 * Reads property lists through libplist. Document::parse hands the bytes to plist_from_memory and
 * owns the resulting tree through a shared_ptr that calls plist_free. Node holds a raw pointer
 * into that tree. Each Node accessor checks the node's type first, so a missing or wrong-typed
 * node yields none, zero or an empty Node rather than being passed on to libplist.
 */
#include "core/plist.h"

#include <plist/plist.h>

#include <limits>

#include "core/json_read.h"

namespace sorvel::plist {

namespace {
plist_t raw(void* p) { return static_cast<plist_t>(p); }
}  // namespace

Type Node::type() const {
  if (raw_ == nullptr) return Type::none;
  // PLIST_UINT maps to integer; any type not listed here is reported as other.
  switch (plist_get_node_type(raw(raw_))) {
    case PLIST_DICT: return Type::dict;
    case PLIST_ARRAY: return Type::array;
    case PLIST_STRING: return Type::string;
    case PLIST_BOOLEAN: return Type::boolean;
    case PLIST_UINT: return Type::integer;
    case PLIST_REAL: return Type::real;
    case PLIST_DATE: return Type::date;
    case PLIST_DATA: return Type::data;
    default: return Type::other;
  }
}

Node Node::get(const char* key) const {
  if (type() != Type::dict) return Node();
  return Node(plist_dict_get_item(raw(raw_), key));
}

std::size_t Node::size() const { return type() == Type::array ? plist_array_get_size(raw(raw_)) : 0; }

Node Node::at(std::size_t index) const {
  // size() is 0 for anything but an array, so at() on a non-array always gives an empty Node.
  if (index >= size()) return Node();
  return Node(plist_array_get_item(raw(raw_), static_cast<std::uint32_t>(index)));
}

std::optional<std::string> Node::string() const {
  if (type() != Type::string) return std::nullopt;
  std::uint64_t length = 0;
  const char* s = plist_get_string_ptr(raw(raw_), &length);
  // A string node without a buffer reads as an empty string, not none.
  if (s == nullptr) return std::string();
  return std::string(s, static_cast<std::size_t>(length));
}

std::optional<bool> Node::boolean() const {
  if (type() != Type::boolean) return std::nullopt;
  std::uint8_t b = 0;
  plist_get_bool_val(raw(raw_), &b);
  return b != 0;
}

std::optional<Document> Document::parse(std::string_view bytes) {
  // The length is passed to libplist as a 32-bit count, so larger input is rejected, as is empty
  // input.
  if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  plist_t root = nullptr;
  plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
  // Failure is detected by root staying null; the call's return value is not read.
  if (root == nullptr) return std::nullopt;
  Document doc;
  // Copies of a Document share one tree, which is freed when the last copy goes.
  doc.root_ = std::shared_ptr<void>(root, [](void* p) { plist_free(static_cast<plist_t>(p)); });
  return doc;
}

std::optional<Document> Document::read(const std::filesystem::path& file) {
  const std::optional<std::string> bytes = json::read_file(file);
  if (!bytes) return std::nullopt;
  return parse(*bytes);
}

}  // namespace sorvel::plist
