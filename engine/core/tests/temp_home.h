#pragma once
// The black-box tests' temporary home, with the few helpers the preinstalled
// and game tests add: folders, reading a file back, and recognising a state
// file that was kept aside as damaged.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "cli/tests/engine_runner.h"

namespace sorvel::testing_support {

class InventoryHome : public test::TestHome {
 public:
  std::filesystem::path operator/(std::string_view rel) const { return path() / rel; }
  std::filesystem::path mkdir(std::string_view rel) const {
    const auto p = path() / rel;
    std::filesystem::create_directories(p);
    return p;
  }
  // The file's bytes, or "<missing>".
  std::string read(std::string_view rel) const {
    std::ifstream in(path() / rel, std::ios::binary);
    if (!in) return "<missing>";
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // The copies of the state file NAME in `folder` that were kept aside as
  // damaged ("NAME.<time>.damaged").
  std::vector<std::filesystem::path> kept_aside(std::string_view folder, const std::string& name) const {
    std::vector<std::filesystem::path> out;
    for (const auto& e : std::filesystem::directory_iterator(path() / folder)) {
      const std::string f = e.path().filename().string();
      if (f.rfind(name + ".", 0) == 0 && f.size() > name.size() + 9 && f.substr(f.size() - 8) == ".damaged")
        out.push_back(e.path());
    }
    return out;
  }
};

}  // namespace sorvel::testing_support
