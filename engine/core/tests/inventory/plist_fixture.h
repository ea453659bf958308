#pragma once
// Property-list files for test homes: XML text, and the same document in
// binary form made with libplist.
#include <plist/plist.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sorvel::testing_support {

// An XML property list whose top dictionary holds `members` (XML elements).
inline std::string xml_plist(std::string_view members) {
  return std::string(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
             "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\"><dict>") +
         std::string(members) + "</dict></plist>\n";
}

// The binary form of an XML property list.
inline std::string binary_plist(std::string_view xml) {
  plist_t root = nullptr;
  plist_from_xml(xml.data(), static_cast<std::uint32_t>(xml.size()), &root);
  if (root == nullptr) throw std::runtime_error("not a property list");
  char* bin = nullptr;
  std::uint32_t length = 0;
  plist_to_bin(root, &bin, &length);
  plist_free(root);
  std::string out(bin, length);
  plist_to_bin_free(bin);
  if (out.rfind("bplist00", 0) != 0) throw std::runtime_error("no binary property list");
  return out;
}

}  // namespace sorvel::testing_support
