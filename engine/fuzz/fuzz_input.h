#pragma once
// What the fuzz targets share: how a target is declared, splitting one input
// into the pieces a target needs, and writing scratch files.
//
// SORVEL_FUZZ_TARGET(name) { ... } is a target's function over one input
// (`data`, `size`). Built for libFuzzer (SORVEL_LIBFUZZER), each target is a
// program of its own and the function is its LLVMFuzzerTestOneInput;
// otherwise every target is in one replay program, which runs the one named
// by its first argument (replay_main.cpp).
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#ifdef SORVEL_LIBFUZZER
#define SORVEL_FUZZ_TARGET(name) extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
#else
#define SORVEL_FUZZ_TARGET(name)                                                                   \
  static int fuzz_target_##name(const std::uint8_t* data, std::size_t size);                       \
  [[maybe_unused]] static const bool fuzz_target_##name##_added =                                  \
      ::sorvel::fuzz::add_target(#name, fuzz_target_##name);                                       \
  static int fuzz_target_##name(const std::uint8_t* data, std::size_t size)
#endif

namespace sorvel::fuzz {

using Target = int (*)(const std::uint8_t* data, std::size_t size);
// Makes a target known to the replay program by its name; true.
bool add_target(const char* name, Target target);

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : rest_(reinterpret_cast<const char*>(data), size) {}

  // The first byte (0 when none is left), taken off.
  std::uint8_t byte() {
    if (rest_.empty()) return 0;
    const auto b = static_cast<std::uint8_t>(rest_.front());
    rest_.remove_prefix(1);
    return b;
  }
  // The bytes up to the next NUL (or the end), taken off with the NUL.
  std::string_view piece() {
    const std::size_t nul = rest_.find('\0');
    const std::string_view out = rest_.substr(0, nul);
    rest_.remove_prefix(nul == std::string_view::npos ? rest_.size() : nul + 1);
    return out;
  }
  std::string_view rest() const { return rest_; }
  bool empty() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

// Writes the bytes as the whole of the file at `path` (made 0600 when new);
// aborts when it cannot, since the target could not go on.
inline void write_whole(const std::filesystem::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) std::abort();
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n <= 0) std::abort();
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  ::close(fd);
}

}  // namespace sorvel::fuzz
