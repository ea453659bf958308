/*
 * Tests reader::read_file: it returns the whole contents of a regular file (directly or through a
 * symlink) within a byte limit, and nullopt for anything else, without blocking on FIFOs or
 * endless devices. Each read runs on a detached thread with a five-second wait, so a read that
 * blocks shows as "<timed out>" rather than hanging the suite. The fixture gives every test a
 * fresh directory from mkdtemp and removes it afterwards.
 */
#include "core/base/file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

namespace sorvel {

namespace fs = std::filesystem;

namespace {

// What the reader gave, or "<timed out>" when it did not return within a few
// seconds: a reader that waits fails the test instead of hanging the suite.
std::string read_within_seconds(const fs::path& path, std::size_t limit) {
  // The path and limit are captured by value because the detached thread may outlive this call.
  std::packaged_task<std::optional<std::string>()> task([path, limit] { return reader::read_file(path, limit); });
  auto result = task.get_future();
  // Detached rather than joined, since joining a stuck read would hang exactly as the read does.
  std::thread(std::move(task)).detach();
  if (result.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return "<timed out>";
  const auto bytes = result.get();
  return bytes ? *bytes : "<unreadable>";
}

class FileReader : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "sorvel-reader-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path write(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return dir_ / name;
  }

  fs::path dir_;
};

TEST_F(FileReader, ReadsRegularFilesWholeAndRefusesEverythingElse) {
  // The length 12 is given explicitly so the embedded NUL and the x after it are kept; with the
  // invalid byte \xFF, this checks that bytes come back unchanged.
  const std::string odd_bytes("{\"a\":\"\xFF\"}\n\0x", 12);
  write("plain", odd_bytes);
  // Sixteen bytes at a limit of 16 are read and seventeen are refused, so the limit is inclusive.
  write("at-limit", std::string(16, 'a'));
  write("over-limit", std::string(17, 'a'));
  fs::create_directory(dir_ / "folder");
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((dir_ / "fifo-held").c_str(), 0600), 0);
  // A writer that holds the FIFO open and never writes.
  const int writer = ::open((dir_ / "fifo-held").c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  fs::create_symlink(dir_ / "plain", dir_ / "link-to-plain");
  // /dev/zero never ends, so it must be refused even under the larger state_file_limit, whether
  // reached directly or through a link.
  fs::create_symlink("/dev/zero", dir_ / "link-to-zero");
  // The two links point at each other, so resolving either one fails.
  fs::create_symlink(dir_ / "loop-b", dir_ / "loop-a");
  fs::create_symlink(dir_ / "loop-a", dir_ / "loop-b");
  fs::create_symlink(dir_ / "gone", dir_ / "dangling");
  {
    // Sparse: the size the file system reports is over the limit.
    const int fd = ::open((dir_ / "oversize").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    // ftruncate sets the reported size one byte past the limit without writing data, so only the
    // reported size can cause the refusal.
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(reader::small_file_limit) + 1), 0);
    ::close(fd);
  }

  const struct {
    fs::path path;
    std::size_t limit;
    std::string expected;
  } cases[] = {
      {dir_ / "plain", reader::small_file_limit, odd_bytes},
      {dir_ / "link-to-plain", reader::small_file_limit, odd_bytes},
      {dir_ / "at-limit", 16, std::string(16, 'a')},
      {dir_ / "over-limit", 16, "<unreadable>"},
      {dir_ / "oversize", reader::small_file_limit, "<unreadable>"},
      {dir_ / "missing", reader::small_file_limit, "<unreadable>"},
      {dir_ / "folder", reader::small_file_limit, "<unreadable>"},
      {dir_ / "fifo", reader::small_file_limit, "<unreadable>"},
      {dir_ / "fifo-held", reader::small_file_limit, "<unreadable>"},
      {dir_ / "link-to-zero", reader::state_file_limit, "<unreadable>"},
      {"/dev/zero", reader::state_file_limit, "<unreadable>"},
      {dir_ / "loop-a", reader::small_file_limit, "<unreadable>"},
      {dir_ / "dangling", reader::small_file_limit, "<unreadable>"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_within_seconds(c.path, c.limit), c.expected) << c.path;
  ::close(writer);
}

TEST_F(FileReader, SystemFilesThatReportNoSizeAreReadUpToTheLimit) {
  // /proc files report a length of 0: what counts is what is read.
  const std::string status = read_within_seconds("/proc/self/status", reader::small_file_limit);
  EXPECT_NE(status.find("Name:"), std::string::npos) << status;
  // The status text is longer than 16 bytes, so the same file is refused under that limit.
  EXPECT_EQ(read_within_seconds("/proc/self/status", 16), "<unreadable>");
}

}  // namespace

}  // namespace sorvel
