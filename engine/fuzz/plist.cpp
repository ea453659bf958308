// Property lists (XML and binary) through libplist, read as the engine reads
// them: the bounded file reader in front, then the dictionary's values.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/inventory/gaming_plist.h"

using namespace sorvel;

namespace {

const std::filesystem::path& scratch_file() {
  static const std::filesystem::path file = [] {
    auto p = std::filesystem::temp_directory_path() / ("sorvel-fuzz-plist-" + std::to_string(::getpid()));
    std::atexit([] { ::unlink(scratch_file().c_str()); });
    return p;
  }();
  return file;
}

void write_whole(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) std::abort();
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n <= 0) std::abort();
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  write_whole(scratch_file(), data, size);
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
