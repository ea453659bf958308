#pragma once
// A temporary folder for one test, removed at the end, with helpers to lay
// out files in it.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace sorvel::testing_support {

class TempTree {
 public:
  TempTree() {
    std::string pattern = (std::filesystem::path(::testing::TempDir()) / "sorvel-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    root_ = pattern;
  }
  ~TempTree() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path path(std::string_view relative) const { return root_ / relative; }

  // Writes a file (its folders created as needed) and returns its path.
  std::filesystem::path write(std::string_view relative, std::string_view content) const {
    const auto file = path(relative);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
    return file;
  }

  std::filesystem::path mkdir(std::string_view relative) const {
    const auto folder = path(relative);
    std::filesystem::create_directories(folder);
    return folder;
  }

 private:
  std::filesystem::path root_;
};

}  // namespace sorvel::testing_support
