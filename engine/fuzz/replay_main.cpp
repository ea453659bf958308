// The fuzz targets for builds without libFuzzer, in one program that runs the
// target named by its first argument over files and folders of inputs, once
// each: the seed corpus replayed as a regression test. Options meant for
// libFuzzer ("-runs=0") are ignored.
//
//   fuzz_replay TARGET FILE|FOLDER…
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz_input.h"

namespace sorvel::fuzz {
namespace {

std::map<std::string, Target>& targets() {
  static std::map<std::string, Target> all;
  return all;
}

}  // namespace

bool add_target(const char* name, Target target) {
  targets().emplace(name, target);
  return true;
}

}  // namespace sorvel::fuzz

namespace {

bool run_file(sorvel::fuzz::Target target, const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", file.c_str());
    return false;
  }
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A copy of exactly the input's length, so a read past its end is caught.
  std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
  target(data.data(), data.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const auto& targets = sorvel::fuzz::targets();
  const auto found = argc > 1 ? targets.find(argv[1]) : targets.end();
  if (found == targets.end()) {
    std::fprintf(stderr, "usage: %s TARGET FILE|FOLDER...\ntargets:", argv[0]);
    for (const auto& [name, target] : targets) std::fprintf(stderr, " %s", name.c_str());
    std::fprintf(stderr, "\n");
    return 2;
  }
  const sorvel::fuzz::Target target = found->second;
  std::size_t ran = 0;
  bool ok = true;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.starts_with("-")) continue;
    std::error_code ec;
    if (std::filesystem::is_directory(arg, ec)) {
      std::vector<std::filesystem::path> files;
      for (const auto& e : std::filesystem::directory_iterator(arg, ec))
        if (e.is_regular_file()) files.push_back(e.path());
      if (ec) {
        std::fprintf(stderr, "cannot list %s\n", arg.c_str());
        ok = false;
      }
      for (const auto& f : files) {
        ok = run_file(target, f) && ok;
        ++ran;
      }
    } else {
      ok = run_file(target, arg) && ok;
      ++ran;
    }
  }
  std::printf("ran %zu inputs\n", ran);
  return ok && ran > 0 ? 0 : 1;
}
