// Property lists (XML and binary) through libplist, read as the engine reads
// them: the bounded file reader in front, then the dictionary's values.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/inventory/gaming_plist.h"
#include "fuzz_input.h"

using namespace sorvel;

namespace {

// Kept on the heap, never destroyed: the handler that removes the file at exit
// runs after the statics made before it are gone.
const std::filesystem::path& scratch_file() {
  static const auto* const file = [] {
    const auto* p = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                              ("sorvel-fuzz-plist-" + std::to_string(::getpid())));
    std::atexit([] { ::unlink(scratch_file().c_str()); });
    return p;
  }();
  return *file;
}

}  // namespace

SORVEL_FUZZ_TARGET(plist) {
  fuzz::write_whole(scratch_file(), std::string_view(reinterpret_cast<const char*>(data), size));
  if (const auto dict = plist::Dict::read(scratch_file())) {
    for (const char* key : {"CFBundleName", "CFBundleIdentifier", "Label", "Program", "ProgramArguments",
                            "RunAtLoad", "Disabled", ""}) {
      dict->has(key);
      dict->string(key);
      dict->boolean(key);
      dict->first_string(key);
    }
  }
  return 0;
}
