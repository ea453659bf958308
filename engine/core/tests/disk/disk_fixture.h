#pragma once
// Helpers of the disk-finding tests: files of a given length without writing
// their bytes, and times set on entries.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/events.h"
#include "core/tests/cleanup/cleanup_fixture.h"

namespace sorvel::testing {

// A sparse file of `length` bytes (folders made as needed).
inline std::filesystem::path sparse(const TempHome& home, const std::filesystem::path& rel, std::uint64_t length) {
  const auto p = home / rel;
  std::filesystem::create_directories(p.parent_path());
  const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0) {
    if (::ftruncate(fd, static_cast<off_t>(length)) != 0) ADD_FAILURE() << "ftruncate " << p;
    ::close(fd);
  }
  return p;
}

// Sets the access and modification times, each as an age from now.
inline void set_times(const std::filesystem::path& p, std::chrono::seconds access_age,
                      std::chrono::seconds modify_age) {
  const auto at = [](std::chrono::seconds age) {
    const auto t = std::chrono::system_clock::now() - age;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    timespec ts;
    ts.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
    ts.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    return ts;
  };
  const timespec ts[2] = {at(access_age), at(modify_age)};
  ::utimensat(AT_FDCWD, p.c_str(), ts, AT_SYMLINK_NOFOLLOW);
}

// A sink that keeps every event.
struct Events {
  std::vector<EngineEvent> all;
  ProgressSink sink() {
    return [this](EngineEvent e) { all.push_back(std::move(e)); };
  }
  std::vector<ProgressEvent> progress() const {
    std::vector<ProgressEvent> out;
    for (const auto& e : all) {
      if (const auto* p = std::get_if<ProgressEvent>(&e)) out.push_back(*p);
    }
    return out;
  }
};

}  // namespace sorvel::testing
