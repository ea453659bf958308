#include "core/base/walk.h"

#include <fcntl.h>
#include <liburing.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <oneapi/tbb/task_group.h>

#include "core/base/events.h"
#include "core/base/walk_pool.h"

namespace sorvel {

namespace fs = std::filesystem;

namespace {

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "sorvel-walk-XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void write_file(const fs::path& p, std::size_t bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << std::string(bytes, 'x');
}

// Records what a walk saw: every entry path (relative, "/" separated) with
// its type, every folder's children in the order handed to `leave`.
struct Recorder {
  struct Node {
    std::string rel;
    std::uint64_t files = 0;
    std::vector<std::string> kid_order;
    bool unreadable = false;
    int error = 0;
  };
  std::mutex m;
  std::map<std::string, walk::Type> seen;
  std::set<std::string> no_enter;

  static std::string rel_of(const walk::Dir& d) {
    std::string out;
    std::vector<const walk::Dir*> chain;
    for (const walk::Dir* x = &d; !x->is_root(); x = x->parent()) chain.push_back(x);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      if (!out.empty()) out += '/';
      out += (*it)->name();
    }
    return out;
  }
  Node enter(const walk::Dir& d) {
    Node n;
    n.rel = rel_of(d);
    return n;
  }
  bool entry(Node& n, const walk::Dir& d, const walk::Entry& e) {
    std::string rel = n.rel;
    if (!rel.empty()) rel += '/';
    rel.append(e.name);
    EXPECT_EQ(d.path_of(e.name), d.path() / std::string(e.name));
    std::lock_guard g(m);
    seen[rel] = e.stat.type;
    if (e.stat.type != walk::Type::dir) ++n.files;
    return !no_enter.count(rel);
  }
  void unreadable(Node& n, const walk::Dir&, int error) {
    n.unreadable = true;
    n.error = error;
  }
  void leave(Node& n, const walk::Dir& d, std::vector<Node>& kids) {
    EXPECT_EQ(d.fd(), -1);
    for (auto& k : kids) {
      n.files += k.files;
      n.kid_order.push_back(k.rel);
    }
  }
};

walk::Options opts(bool parallel) {
  walk::Options o;
  o.parallel = parallel;
  return o;
}

TEST(Walk, SeesEveryEntryOnceWithoutFollowingLinks) {
  TempDir t;
  const fs::path r = t.path();
  write_file(r / "a.txt", 10);
  write_file(r / "sub/b.bin", 5000);
  write_file(r / "sub/deeper/c", 1);
  write_file(r / "skip/hidden", 1);
  fs::create_directory(r / "empty");
  fs::create_directory_symlink(r / "sub", r / "link-to-sub");
  mkfifo((r / "fifo").c_str(), 0600);
  for (bool parallel : {false, true}) {
    Recorder rec;
    rec.no_enter.insert("skip");
    Recorder::Node root = walk::tree(r, opts(parallel), rec);
    EXPECT_FALSE(root.unreadable);
    std::map<std::string, walk::Type> want{
        {"a.txt", walk::Type::file},         {"sub", walk::Type::dir},
        {"sub/b.bin", walk::Type::file},     {"sub/deeper", walk::Type::dir},
        {"sub/deeper/c", walk::Type::file},  {"skip", walk::Type::dir},
        {"empty", walk::Type::dir},          {"link-to-sub", walk::Type::symlink},
        {"fifo", walk::Type::other}};
    EXPECT_EQ(rec.seen, want) << "parallel " << parallel;
    EXPECT_EQ(root.files, 5u);  // a.txt, b.bin, c, the link and the fifo; "skip" is not entered
  }
}

TEST(Walk, ChildrenComeBackInListingOrder) {
  TempDir t;
  for (int i = 0; i < 200; ++i) write_file(t.path() / std::string("d").append(std::to_string(i)) / "f", 1);
  // The listing order is the file system's; a sequential walk and a parallel
  // one must agree with it, whatever the timing.
  std::vector<std::string> listing;
  for (const auto& e : fs::directory_iterator(t.path())) listing.push_back(e.path().filename());
  for (bool parallel : {false, true}) {
    Recorder rec;
    Recorder::Node root = walk::tree(t.path(), opts(parallel), rec);
    EXPECT_EQ(root.kid_order, listing);
    EXPECT_EQ(root.files, 200u);
  }
}

// Entry names and sizes in the order the walk handed them over.
struct Lister {
  using Node = int;
  std::vector<std::pair<std::string, std::uint64_t>> seen;
  Node enter(const walk::Dir&) { return 0; }
  bool entry(Node&, const walk::Dir& d, const walk::Entry& e) {
    if (d.is_root()) seen.emplace_back(std::string(e.name), e.stat.size);
    return false;
  }
  void leave(Node&, const walk::Dir&, std::vector<Node>&) {}
};

TEST(Walk, BigFoldersAreListedInBatchesInListingOrder) {
  // Long names: the folder takes several listing calls, and every call
  // several batches of metadata requests, some of them short.
  TempDir t;
  constexpr int kFiles = 1500;
  for (int i = 0; i < kFiles; ++i) {
    std::string name = std::to_string(i);
    name.append(static_cast<std::size_t>(40 + i % 200), 'n');
    write_file(t.path() / name, static_cast<std::size_t>(i));
  }
  std::vector<std::pair<std::string, std::uint64_t>> listing;
  for (const auto& e : fs::directory_iterator(t.path()))
    listing.emplace_back(e.path().filename(), std::stoul(e.path().filename().string()));
  ASSERT_EQ(listing.size(), static_cast<std::size_t>(kFiles));
  for (bool parallel : {false, true}) {
    Lister l;
    walk::tree(t.path(), opts(parallel), l);
    EXPECT_EQ(l.seen, listing) << "parallel " << parallel;
  }
}

TEST(Walk, MetadataIsBatchedWhereTheKernelAllowsUnlessSwitchedOff) {
  // Run once as it is and once with SORVEL_WALK_NO_URING set (its own CTest
  // entry), so both ways are walked by every test of this suite.
  io_uring probe;
  const bool kernel_allows = io_uring_queue_init(4, &probe, 0) == 0;
  if (kernel_allows) io_uring_queue_exit(&probe);
  const bool switched_off = std::getenv("SORVEL_WALK_NO_URING") != nullptr;
  EXPECT_EQ(walk::batched_metadata(), kernel_allows && !switched_off);
}

TEST(Walk, StatHoldsSizesBlocksIdentityAndTimes) {
  TempDir t;
  const fs::path f = t.path() / "sparse";
  {
    walk::Fd fd(::open(f.c_str(), O_WRONLY | O_CREAT, 0644));
    ASSERT_TRUE(fd);
    ASSERT_EQ(ftruncate(fd.get(), 50'000'000), 0);
  }
  fs::create_hard_link(f, t.path() / "hard");
  struct Probe {
    using Node = int;
    std::map<std::string, walk::Stat> got;
    int enter(const walk::Dir&) { return 0; }
    bool entry(int&, const walk::Dir&, const walk::Entry& e) {
      got[std::string(e.name)] = e.stat;
      return true;
    }
    void leave(int&, const walk::Dir&, std::vector<int>&) {}
  } probe;
  walk::tree(t.path(), opts(false), probe);
  ASSERT_EQ(probe.got.size(), 2u);
  const walk::Stat& s = probe.got["sparse"];
  EXPECT_EQ(s.size, 50'000'000u);
  EXPECT_LT(s.allocated(), 1'000'000u);
  EXPECT_EQ(s.nlink, 2u);
  EXPECT_EQ(s.ino, probe.got["hard"].ino);
  struct stat st;
  ASSERT_EQ(::stat(f.c_str(), &st), 0);
  EXPECT_EQ(s.dev, st.st_dev);
  ASSERT_TRUE(s.mtime.has_value());
  EXPECT_EQ(s.mtime->sec, st.st_mtim.tv_sec);
  EXPECT_EQ(walk::unix_seconds(s.mtime), static_cast<std::uint64_t>(st.st_mtim.tv_sec));
  EXPECT_EQ(walk::unix_seconds(walk::Time{-5, 0}), std::nullopt);
}

// Counts the files below each folder; for the root's entry named `nested`,
// runs a parallel walk of `other` from inside the hook.
struct Counter {
  using Node = std::uint64_t;
  fs::path other;
  std::atomic<std::uint64_t> nested_files{0};
  Node enter(const walk::Dir&) { return 0; }
  bool entry(Node& n, const walk::Dir& d, const walk::Entry& e) {
    if (d.is_root() && e.name == "nested" && !other.empty()) {
      Counter inner;
      nested_files += walk::tree(other, opts(true), inner);
    }
    if (e.stat.type != walk::Type::dir) ++n;
    return true;
  }
  void leave(Node& n, const walk::Dir&, std::vector<Node>& kids) {
    for (auto k : kids) n += k;
  }
};

// A tree of one big folder (its listing calls shared out) and many small ones.
std::uint64_t make_mixed_tree(const fs::path& root) {
  std::uint64_t files = 0;
  for (int i = 0; i < 300; ++i, ++files) write_file(root / "big" / std::to_string(i), 1);
  for (int d = 0; d < 20; ++d) {
    for (int i = 0; i < 3; ++i, ++files) write_file(root / std::string("d").append(std::to_string(d)) / std::to_string(i), 1);
  }
  write_file(root / "nested", 1);
  return files + 1;
}

TEST(Walk, WalksFromHooksAndSideBySideAllFinish) {
  TempDir t;
  std::vector<std::uint64_t> want;
  for (int r = 0; r < 6; ++r) want.push_back(make_mixed_tree(t.path() / std::to_string(r)));
  // A parallel walk started by a hook of another parallel walk.
  Counter outer;
  outer.other = t.path() / "1";
  EXPECT_EQ(walk::tree(t.path() / "0", opts(true), outer), want[0]);
  EXPECT_EQ(outer.nested_files.load(), want[1]);
  // Parallel walks run side by side from the pool's own threads, each
  // starting one more from a hook.
  std::vector<std::uint64_t> got(want.size());
  std::vector<std::uint64_t> nested(want.size());
  walk_pool().execute([&] {
    tbb::task_group g;
    for (std::size_t r = 0; r < want.size(); ++r) {
      g.run([&, r] {
        Counter c;
        c.other = t.path() / std::to_string((r + 1) % want.size());
        got[r] = walk::tree(t.path() / std::to_string(r), opts(true), c);
        nested[r] = c.nested_files.load();
      });
    }
    g.wait();
  });
  for (std::size_t r = 0; r < want.size(); ++r) {
    EXPECT_EQ(got[r], want[r]) << r;
    EXPECT_EQ(nested[r], want[(r + 1) % want.size()]) << r;
  }
}

TEST(Walk, AHookThatThrowsEndsTheWalkWithItsFailure) {
  TempDir t;
  for (int d = 0; d < 60; ++d) {
    for (int i = 0; i < 20; ++i) write_file(t.path() / std::string("d").append(std::to_string(d)) / std::to_string(i), 1);
  }
  // A hook that throws midway, when every worker of a parallel walk is busy;
  // the nodes made so far are dropped (the sanitizer build checks for leaks).
  enum class Hook { enter, entry, leave };
  struct Thrower {
    using Node = std::unique_ptr<int>;
    Hook hook;
    int at;
    std::atomic<int> calls{0};
    void maybe_throw(Hook h) {
      if (h == hook && ++calls == at) throw std::runtime_error("hook failed");
    }
    Node enter(const walk::Dir&) {
      maybe_throw(Hook::enter);
      return std::make_unique<int>(0);
    }
    bool entry(Node&, const walk::Dir&, const walk::Entry&) {
      maybe_throw(Hook::entry);
      return true;
    }
    void leave(Node&, const walk::Dir&, std::vector<Node>&) { maybe_throw(Hook::leave); }
  };
  for (const auto& [hook, at] : {std::pair{Hook::enter, 30}, std::pair{Hook::entry, 600}, std::pair{Hook::leave, 20}}) {
    for (bool parallel : {false, true}) {
      Thrower thrower{hook, at};
      try {
        walk::tree(t.path(), opts(parallel), thrower);
        ADD_FAILURE() << "no exception, parallel " << parallel;
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "hook failed");
      }
    }
  }
}

// Creates `depth` nested folders named `name` below `root` without ever
// building their path; returns the innermost folder's handle.
walk::Fd make_chain(const fs::path& root, int depth, const std::string& name) {
  walk::Fd cur(::open(root.c_str(), O_RDONLY | O_DIRECTORY));
  for (int i = 0; i < depth; ++i) {
    mkdirat(cur.get(), name.c_str(), 0755);
    cur = walk::Fd(::openat(cur.get(), name.c_str(), O_RDONLY | O_DIRECTORY));
  }
  return cur;
}

void remove_chain(const fs::path& root, int depth, const std::string& name) {
  // Paths this long cannot be removed by path: take the chain apart from the bottom.
  std::vector<walk::Fd> fds;
  fds.emplace_back(::open(root.c_str(), O_RDONLY | O_DIRECTORY));
  for (int i = 0; i < depth; ++i) fds.emplace_back(::openat(fds.back().get(), name.c_str(), O_RDONLY | O_DIRECTORY));
  ::unlinkat(fds.back().get(), "leaf", 0);
  for (int i = depth; i > 0; --i) ::unlinkat(fds[i - 1].get(), name.c_str(), AT_REMOVEDIR);
}

TEST(Walk, TreesDeeperThanPathMax) {
  TempDir t;
  const std::string name(100, 'n');
  const int depth = 3000;  // paths of about 300,000 bytes
  {
    walk::Fd bottom = make_chain(t.path(), depth, name);
    walk::Fd leaf(::openat(bottom.get(), "leaf", O_WRONLY | O_CREAT, 0644));
    ASSERT_EQ(::write(leaf.get(), "abc", 3), 3);
  }
  struct Deep {
    using Node = std::uint64_t;
    std::atomic<std::uint32_t> max_depth{0};
    std::string leaf_path;
    std::mutex m;
    Node enter(const walk::Dir& d) {
      std::uint32_t seen = max_depth.load();
      while (d.depth() > seen && !max_depth.compare_exchange_weak(seen, d.depth())) {
      }
      return 0;
    }
    bool entry(Node& n, const walk::Dir& d, const walk::Entry& e) {
      if (e.stat.type == walk::Type::file) {
        n += e.stat.size;
        std::lock_guard g(m);
        leaf_path = d.path_of(e.name).native();
      }
      return true;
    }
    void leave(Node& n, const walk::Dir&, std::vector<Node>& kids) {
      for (auto k : kids) n += k;
    }
  };
  for (bool parallel : {false, true}) {
    Deep deep;
    EXPECT_EQ(walk::tree(t.path(), opts(parallel), deep), 3u);
    EXPECT_EQ(deep.max_depth.load(), static_cast<std::uint32_t>(depth));
    EXPECT_GT(deep.leaf_path.size(), static_cast<std::size_t>(PATH_MAX) * 10);
    // Long paths also open and stat through the helpers.
    auto st = walk::stat_path(deep.leaf_path, false);
    ASSERT_TRUE(st.has_value());
    EXPECT_EQ(st->size, 3u);
    walk::Fd fd = walk::open_path(deep.leaf_path, O_RDONLY);
    ASSERT_TRUE(fd);
    char buf[4] = {};
    EXPECT_EQ(::read(fd.get(), buf, 4), 3);
  }
  remove_chain(t.path(), depth, name);
}

// With few file handles allowed, a tree that is both deep and branching
// forces the walk to give up folder handles and find them again.
TEST(Walk, FewHandlesStillWalkEverything) {
  TempDir t;
  const int depth = 120;
  {
    walk::Fd cur(::open(t.path().c_str(), O_RDONLY | O_DIRECTORY));
    for (int i = 0; i < depth; ++i) {
      mkdirat(cur.get(), "a", 0755);
      mkdirat(cur.get(), "b", 0755);
      walk::Fd f(::openat(cur.get(), "b/f", O_WRONLY | O_CREAT, 0644));
      cur = walk::Fd(::openat(cur.get(), "a", O_RDONLY | O_DIRECTORY));
    }
  }
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
  struct rlimit low = old;
  low.rlim_cur = 64;
  // Handles the process already holds (test runner, pool) count too.
  std::size_t open_now = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++open_now;
  low.rlim_cur = std::max<rlim_t>(64, open_now + 48);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  for (bool parallel : {false, true}) {
    Recorder rec;
    Recorder::Node root = walk::tree(t.path(), opts(parallel), rec);
    EXPECT_EQ(root.files, static_cast<std::uint64_t>(depth)) << "parallel " << parallel;
    EXPECT_EQ(rec.seen.size(), static_cast<std::size_t>(depth * 3));
  }
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &old), 0);
  std::error_code ec;
  fs::remove_all(t.path(), ec);
}

TEST(Walk, RootsThatCannotBeListedOrAreLinks) {
  TempDir t;
  write_file(t.path() / "real/x", 1);
  write_file(t.path() / "file", 1);
  fs::create_directory_symlink(t.path() / "real", t.path() / "link");
  struct Case {
    std::string root;
    bool follow_root;
    bool unreadable;
    int error;
    std::uint64_t files;
  };
  const Case cases[] = {
      {"missing", true, true, ENOENT, 0},
      {"file", true, true, ENOTDIR, 0},
      // A root that is a link to a folder is walked, with the device of the
      // folder actually opened.
      {"link", true, false, 0, 1},
      {"link", false, true, ENOTDIR, 0},
  };
  for (const Case& c : cases) {
    for (bool parallel : {false, true}) {
      Recorder rec;
      walk::Options o = opts(parallel);
      o.follow_root = c.follow_root;
      o.same_device = true;
      Recorder::Node n = walk::tree(t.path() / c.root, o, rec);
      EXPECT_EQ(n.unreadable, c.unreadable) << c.root;
      EXPECT_EQ(n.error, c.error) << c.root;
      EXPECT_EQ(n.files, c.files) << c.root;
    }
  }
}

TEST(Walk, CancelledWalkEntersAndLeavesWithoutListing) {
  TempDir t;
  write_file(t.path() / "a/b", 1);
  std::atomic<bool> cancel{true};
  struct Count {
    using Node = int;
    int entered = 0, entries = 0, left = 0;
    int enter(const walk::Dir&) { return ++entered; }
    bool entry(int&, const walk::Dir&, const walk::Entry&) { return ++entries, true; }
    void leave(int&, const walk::Dir&, std::vector<int>&) { ++left; }
  } count;
  walk::Options o = opts(false);
  o.cancel = &cancel;
  walk::tree(t.path(), o, count);
  EXPECT_EQ(count.entered, 1);
  EXPECT_EQ(count.entries, 0);
  EXPECT_EQ(count.left, 1);
}

// Handles the walk could have left open: folders under `root` and io_uring
// rings. (Other handles come and go with the thread pool's own start-up.)
std::size_t walk_handles(const fs::path& root) {
  std::size_t n = 0;
  for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const std::string target = fs::read_symlink(e.path(), ec).string();
    if (ec) continue;
    if (target.rfind(root.string(), 0) == 0 || target.find("io_uring") != std::string::npos) ++n;
  }
  return n;
}

TEST(Walk, CancellingMidWalkStopsEnteringAndKeepsNoHandles) {
  TempDir t;
  for (int i = 0; i < 30; ++i) {
    for (int j = 0; j < 30; ++j) write_file(t.path() / std::string("a").append(std::to_string(i)) / std::string("b").append(std::to_string(j)) / "f", 1);
  }
  struct Stopper {
    using Node = int;
    std::atomic<bool>* cancel;
    std::atomic<int> listed{0};
    int enter(const walk::Dir&) { return 0; }
    bool entry(int&, const walk::Dir&, const walk::Entry&) { return true; }
    void leave(int&, const walk::Dir&, std::vector<int>&) {
      if (++listed == 50) cancel->store(true);
    }
  };
  for (bool parallel : {false, true}) {
    std::atomic<bool> cancel{false};
    Stopper stop{&cancel};
    walk::Options o = opts(parallel);
    o.cancel = &cancel;
    walk::tree(t.path(), o, stop);
    EXPECT_TRUE(cancel.load());
    EXPECT_LT(stop.listed.load(), 931);  // 1 + 30 + 900 folders in all
    EXPECT_EQ(walk_handles(t.path()), 0u);
  }
}

TEST(Walk, FileNameIgnoresTrailingSeparatorsAndDots) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"/a/b", "b"},       {"/a/b/", "b"},      {"a/b/.", "b"},   {"/a/b/./", "b"}, {"b", "b"},
      {"/", std::nullopt}, {"", std::nullopt}, {".", std::nullopt}, {"/a/..", std::nullopt},
      {"/.", std::nullopt}, {"./x", "x"}};
  for (const auto& [in, want] : cases) EXPECT_EQ(walk::file_name(in), want) << in;
}

TEST(WalkPool, SizeIsFourPerProcessorBetween16And32) {
  const std::pair<unsigned, unsigned> cases[] = {{0, 16}, {1, 16}, {2, 16}, {4, 16}, {5, 20},
                                                 {6, 24}, {8, 32}, {10, 32}, {64, 32}};
  for (auto [n, want] : cases) EXPECT_EQ(walk_pool_size(n), want) << n;
  EXPECT_EQ(walk_pool().max_concurrency(), static_cast<int>(walk_pool_size(available_processors())));
}

struct FakeProgress {
  std::atomic<std::uint64_t> done{0};
  EngineEvent event(std::string_view task) const {
    return ProgressEvent{std::string(task), done.load(), std::nullopt, std::nullopt};
  }
};

TEST(WalkPool, JobsRunOnNamedPoolThreads) {
  FakeProgress p;
  std::vector<EngineEvent> events;
  const ProgressSink sink = [&](EngineEvent e) { events.push_back(std::move(e)); };
  std::set<std::string> names;
  std::mutex m;
  const auto note_thread = [&] {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    std::lock_guard lock(m);
    names.insert(name);
  };
  const int answer = run_with_progress("lens", p, sink, [&] {
    return walk_pool().execute([&] {
      tbb::task_group g;
      for (int i = 0; i < 64; ++i) {
        g.run([&] {
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
          note_thread();
        });
      }
      g.wait();
      p.done = 7;
      return 42;
    });
  });
  EXPECT_EQ(answer, 42);
  // A quick job sends only the final event; on a loaded machine the pool's
  // start-up may take long enough for a periodic one before it.
  ASSERT_GE(events.size(), 1u);
  EXPECT_EQ(std::get<ProgressEvent>(events.back()).done, 7u);
  EXPECT_EQ(std::get<ProgressEvent>(events.back()).task, "lens");
  const auto named = [&](const char* prefix) {
    std::lock_guard lock(m);
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return n.rfind(prefix, 0) == 0; });
  };
  EXPECT_TRUE(named("sorvel-walk-"));

  // A parallel walk of a wide tree is helped by named helper threads; an
  // empty one runs on its caller alone.
  TempDir t;
  for (int d = 0; d < 64; ++d) write_file(t.path() / std::to_string(d) / "f", 1);
  struct Slow {
    using Node = int;
    std::function<void()> seen;
    int enter(const walk::Dir&) {
      seen();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return 0;
    }
    bool entry(int&, const walk::Dir&, const walk::Entry&) { return true; }
    void leave(int&, const walk::Dir&, std::vector<int>&) {}
  };
  names.clear();
  Slow wide{note_thread};
  walk::tree(t.path(), opts(true), wide);
  // (On one processor a walk that does not read from the disk has none.)
  if (walk_workers(available_processors()) > 1) {
    EXPECT_TRUE(named("sorvel-walk-h"));
  }
  TempDir empty;
  names.clear();
  Slow lone{note_thread};
  walk::tree(empty.path(), opts(true), lone);
  EXPECT_EQ(names.size(), 1u);
  EXPECT_FALSE(named("sorvel-walk-h"));
}

TEST(WalkPool, LongJobsReportPeriodicallyAndFailuresStopTheRun) {
  FakeProgress p;
  int events = 0;
  const ProgressSink sink = [&](EngineEvent) { ++events; };
  run_with_progress("apps", p, sink, [] { std::this_thread::sleep_for(std::chrono::milliseconds(700)); });
  EXPECT_GE(events, 2);  // at least one periodic event, then the final one
  EXPECT_LE(events, 4);
  events = 0;
  try {
    run_with_progress("apps", p, sink, []() -> int { throw std::logic_error("boom"); });
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "walk thread panicked");
  }
  EXPECT_EQ(events, 0);
}

}  // namespace

}  // namespace sorvel
