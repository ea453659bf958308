// The least a walk that sizes a tree must do, as a yardstick for the space
// map: per folder one open and its listing calls, per entry one statx, on
// THREADS threads (one per processor unless given) sharing one stack of
// folders. It keeps no tree, writes no report and prints only the total, so
// the space map's time over this one is what its own work costs.
//
// Usage: bare_walk DIR [THREADS]
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace {

std::mutex lock;
std::condition_variable queued;
std::vector<int> folders;  // open folder handles waiting to be listed
unsigned busy = 0;
bool done = false;
std::atomic<std::uint64_t> entries{0};
std::atomic<std::uint64_t> bytes{0};

void work() {
  std::vector<char> buf(32 * 1024);
  std::vector<int> found;
  std::unique_lock held(lock);
  for (;;) {
    queued.wait(held, [] { return !folders.empty() || done; });
    if (folders.empty()) return;
    const int fd = folders.back();
    folders.pop_back();
    ++busy;
    held.unlock();
    std::uint64_t n = 0;
    std::uint64_t b = 0;
    for (;;) {
      const long got = getdents64(fd, buf.data(), buf.size());
      if (got <= 0) break;
      for (long off = 0; off < got;) {
        const auto* d = reinterpret_cast<const dirent64*>(buf.data() + off);
        off += d->d_reclen;
        const char* name = d->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        struct statx sx;
        if (statx(fd, name, AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_BLOCKS, &sx) != 0) continue;
        ++n;
        b += sx.stx_blocks * 512;
        if (S_ISDIR(sx.stx_mode)) {
          const int sub = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
          if (sub >= 0) found.push_back(sub);
        }
      }
    }
    close(fd);
    entries += n;
    bytes += b;
    held.lock();
    --busy;
    folders.insert(folders.end(), found.begin(), found.end());
    for (std::size_t i = 0; i < found.size(); ++i) queued.notify_one();
    found.clear();
    if (busy == 0 && folders.empty()) {
      done = true;
      queued.notify_all();
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: bare_walk DIR [THREADS]\n");
    return 2;
  }
  const int root = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) {
    std::perror(argv[1]);
    return 1;
  }
  folders.push_back(root);
  cpu_set_t set;
  CPU_ZERO(&set);
  const unsigned cpus = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 4;
  const unsigned count = argc == 3 ? static_cast<unsigned>(std::max(1, std::atoi(argv[2]))) : cpus;
  std::vector<std::thread> threads;
  for (unsigned i = 1; i < count; ++i) threads.emplace_back(work);
  work();
  for (auto& t : threads) t.join();
  std::printf("%llu entries, %llu bytes\n", static_cast<unsigned long long>(entries.load()),
              static_cast<unsigned long long>(bytes.load()));
  return 0;
}
