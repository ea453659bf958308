#include "core/base/walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <liburing.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>

#include "core/base/text.h"
#include "core/base/walk_pool.h"

namespace sorvel::walk {
namespace {

constexpr unsigned kStatxMask = STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_INO | STATX_SIZE |
                                STATX_BLOCKS | STATX_MTIME | STATX_ATIME;
constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
constexpr int kEntryStatFlags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT;

std::optional<Stat> from_statx(const struct statx& sx) {
  if (!(sx.stx_mask & STATX_TYPE)) return std::nullopt;
  Stat st;
  const mode_t m = sx.stx_mode;
  st.type = S_ISREG(m) ? Type::file : S_ISDIR(m) ? Type::dir : S_ISLNK(m) ? Type::symlink : Type::other;
  st.mode = m;
  st.size = sx.stx_size;
  st.blocks = sx.stx_blocks;
  st.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  st.ino = sx.stx_ino;
  st.nlink = sx.stx_nlink;
  if (sx.stx_mask & STATX_MTIME) st.mtime = Time{sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec};
  if (sx.stx_mask & STATX_ATIME) st.atime = Time{sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec};
  return st;
}

// Listing buffers, one set per listing in progress on a thread (a hook may
// start a walk of its own while its folder is being listed).
constexpr std::size_t kDentsSize = 32 * 1024;

class ListingBuffers {
 public:
  ListingBuffers() {
    if (pool().empty()) {
      set_ = std::make_unique<Set>();
      set_->dents = std::make_unique_for_overwrite<char[]>(kDentsSize);
    } else {
      set_ = std::move(pool().back());
      pool().pop_back();
    }
  }
  ~ListingBuffers() { pool().push_back(std::move(set_)); }
  ListingBuffers(const ListingBuffers&) = delete;
  ListingBuffers& operator=(const ListingBuffers&) = delete;
  char* dents() { return set_->dents.get(); }
  // The names of one listing call, pointing into dents().
  std::vector<const char*>& names() { return set_->names; }
  // Room for the metadata of `n` entries.
  struct statx* stats(std::size_t n) {
    if (set_->stats_size < n) {
      set_->stats = std::make_unique_for_overwrite<struct statx[]>(n);
      set_->stats_size = n;
    }
    return set_->stats.get();
  }

 private:
  struct Set {
    std::unique_ptr<char[]> dents;
    std::vector<const char*> names;
    std::unique_ptr<struct statx[]> stats;
    std::size_t stats_size = 0;
  };
  static std::vector<std::unique_ptr<Set>>& pool() {
    thread_local std::vector<std::unique_ptr<Set>> sets;
    return sets;
  }
  std::unique_ptr<Set> set_;
};

// The metadata requests of one big listing call, shared out in chunks
// between the thread listing the folder and idle workers of the walk.
class SharedStat {
 public:
  SharedStat(int dirfd, const char* const* names, struct statx* out, std::size_t n)
      : dirfd_(dirfd), names_(names), out_(out), n_(n), chunks_((n + kChunk - 1) / kChunk),
        left_(static_cast<std::uint32_t>(chunks_)) {}

  std::size_t chunks() const { return chunks_; }

  // Reads chunks until none is left to take.
  void run() {
    for (;;) {
      const std::size_t c = next_.fetch_add(1, std::memory_order_relaxed);
      if (c >= chunks_) return;
      const std::size_t end = std::min(n_, (c + 1) * kChunk);
      for (std::size_t i = c * kChunk; i < end; ++i)
        if (statx(dirfd_, names_[i], kEntryStatFlags, kStatxMask, &out_[i]) != 0) out_[i].stx_mask = 0;
      if (left_.fetch_sub(1, std::memory_order_acq_rel) == 1) left_.notify_all();
    }
  }

  // Until every chunk has been read, by whichever thread took it.
  void wait() {
    for (std::uint32_t l = left_.load(std::memory_order_acquire); l != 0; l = left_.load(std::memory_order_acquire))
      left_.wait(l, std::memory_order_acquire);
  }

  static constexpr std::size_t kChunk = 32;

 private:
  const int dirfd_;
  const char* const* const names_;
  struct statx* const out_;
  const std::size_t n_;
  const std::size_t chunks_;
  std::atomic<std::size_t> next_{0};
  std::atomic<std::uint32_t> left_;
};

// Metadata requests of a big listing call in a sequential walk, kept in
// flight together through io_uring: the kernel's helper threads read them
// side by side, where the walk's one thread would read them one after
// another. (A parallel walk shares such a call between its own workers,
// which costs less; a small call is read entry by entry, since a request the
// kernel hands to a helper thread costs more than a system call.) Without
// io_uring (an old kernel, one that forbids it, or SORVEL_WALK_NO_URING set,
// which tests use) each entry is read with its own statx call.
constexpr unsigned kRingDepth = 64;

std::atomic<bool>& rings_unusable() {
  static std::atomic<bool> unusable{std::getenv("SORVEL_WALK_NO_URING") != nullptr};
  return unusable;
}

class StatRing {
 public:
  // A new ring; null when rings are not used.
  static std::unique_ptr<StatRing> make() {
    if (rings_unusable().load(std::memory_order_relaxed)) return nullptr;
    auto r = std::unique_ptr<StatRing>(new StatRing());
    if (r->ok_) return r;
    rings_unusable().store(true, std::memory_order_relaxed);
    return nullptr;
  }

  ~StatRing() {
    if (ok_) io_uring_queue_exit(&ring_);
  }
  StatRing(const StatRing&) = delete;
  StatRing& operator=(const StatRing&) = delete;

  // Reads the metadata of names[0..n) relative to `dirfd` into out[0..n);
  // an entry that could not be read gets stx_mask 0. At most kRingDepth.
  void stat_all(int dirfd, const char* const* names, struct statx* out, std::size_t n) {
    std::size_t queued = 0;
    for (; queued < n; ++queued) {
      io_uring_sqe* sqe = io_uring_get_sqe(&ring_);
      if (!sqe) break;
      io_uring_prep_statx(sqe, dirfd, names[queued], kEntryStatFlags, kStatxMask, &out[queued]);
      io_uring_sqe_set_data64(sqe, queued);
    }
    std::size_t done = 0;
    int submitted = 0;
    while (submitted < static_cast<int>(queued)) {
      const int r = io_uring_submit(&ring_);
      if (r < 0) {
        if (r == -EINTR || r == -EAGAIN || r == -EBUSY) continue;
        break;
      }
      submitted += r;
    }
    while (done < static_cast<std::size_t>(submitted)) {
      io_uring_cqe* cqe = nullptr;
      const int r = io_uring_wait_cqe(&ring_, &cqe);
      if (r < 0) {
        if (r == -EINTR) continue;
        // The ring failed under us: requests still in flight would write into
        // `out` later, so the thread must not go on using it.
        std::abort();
      }
      unsigned head;
      unsigned seen = 0;
      io_uring_for_each_cqe(&ring_, head, cqe) {
        const auto i = static_cast<std::size_t>(io_uring_cqe_get_data64(cqe));
        if (cqe->res == -EINVAL || cqe->res == -EOPNOTSUPP) {
          // A kernel that takes io_uring but not this request: ask directly
          // from now on.
          rings_unusable().store(true, std::memory_order_relaxed);
          if (statx(dirfd, names[i], kEntryStatFlags, kStatxMask, &out[i]) != 0) out[i].stx_mask = 0;
        } else if (cqe->res < 0) {
          out[i].stx_mask = 0;
        }
        ++seen;
      }
      io_uring_cq_advance(&ring_, seen);
      done += seen;
    }
    // Whatever was not queued or submitted is asked directly.
    for (std::size_t i = static_cast<std::size_t>(submitted); i < n; ++i)
      if (statx(dirfd, names[i], kEntryStatFlags, kStatxMask, &out[i]) != 0) out[i].stx_mask = 0;
  }

 private:
  StatRing() {
    ok_ = io_uring_queue_init(kRingDepth, &ring_, 0) == 0;
    if (ok_) {
      // The kernel's helper threads for this thread's rings (metadata
      // requests are "bounded" work), few so that walks run side by side do
      // not each start dozens.
      unsigned workers[2] = {kWorkersPerRing, 0};
      io_uring_register_iowq_max_workers(&ring_, workers);
    }
  }
  static constexpr unsigned kWorkersPerRing = 4;
  io_uring ring_{};
  bool ok_ = false;
};

// How many folder handles a walk keeps open for subfolders still to be opened.
int handle_budget() {
  struct rlimit rl {};
  rlim_t soft = 1024;
  if (getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) soft = rl.rlim_cur;
  return static_cast<int>(std::clamp<rlim_t>(soft / 2, 16, 8192));
}

class Frame final : public Dir {
 public:
  Frame(Frame* parent, std::string name, const Stat& stat, std::uint32_t depth, std::uint32_t slot)
      : Dir(parent, std::move(name), stat, depth), slot(slot) {}

  Frame* up() const { return static_cast<Frame*>(const_cast<Dir*>(parent_)); }
  int& handle() { return fd_; }
  const std::string& entry_name() const { return name_; }
  const Stat& own_stat() const { return stat_; }

  // Each subfolder not yet opened holds a claim on handle(), which stays
  // open until the last claim is given up; it is then closed under `lock`,
  // which anyone reading handle() without a claim holds.
  std::mutex lock;
  std::atomic<std::uint32_t> unopened{0};  // claims on handle()
  bool pinned = false;       // the root: its handle stays open to the end
  bool counted = false;      // handle() counts against the walk's budget
  std::atomic<std::size_t> pending{0};
  const std::uint32_t slot;  // index among the parent's entered subfolders
  void* node = nullptr;
  std::vector<void*> kids;
};

class Run {
 public:
  Run(const Options& options, detail::Hooks& hooks) : opt_(options), hooks_(hooks) {}

  void* walk(const std::filesystem::path& root) {
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY;
    if (!opt_.follow_root) flags |= O_NOFOLLOW;
    Fd fd = open_path(root, flags);
    const int err = fd ? 0 : errno;
    std::optional<Stat> st = fd ? stat_fd(fd.get()) : stat_path(root, false);
    auto* top = new Frame(nullptr, root.native(), st.value_or(Stat{}), 0, 0);
    top->pinned = true;
    top->handle() = fd.release();
    root_error_ = err;
    root_dev_ = top->own_stat().dev;
    if (opt_.parallel) {
      queue_.push_back(Job{top, nullptr});
      parallel_ = true;
      static const unsigned workers = walk_workers(available_processors());
      static const unsigned waiting_workers = walk_pool_size(available_processors());
      workers_.store(std::max(1u, workers), std::memory_order_relaxed);
      waiting_workers_ = std::max(workers, waiting_workers);
      blocks_at_start_ = blocks_read();
      work();
      {
        // Helpers still hold this walk until their work() returns.
        std::unique_lock lock(queue_lock_);
        helpers_left_.wait(lock, [this] { return helpers_ == 0; });
      }
      if (broken_) std::rethrow_exception(broken_);
    } else {
      stack_.push_back(top);
      while (!stack_.empty()) {
        Frame* f = stack_.back();
        stack_.pop_back();
        process(f, stack_);
      }
    }
    if (failure_) {
      drop(result_);
      std::rethrow_exception(failure_);
    }
    return result_;
  }

 private:
  bool cancelled() const { return opt_.cancel && opt_.cancel->load(std::memory_order_relaxed); }

  // One of a parallel walk's workers: takes folders from the shared queue,
  // last queued first (a few at a time while it is long), until every
  // folder has been processed. The subfolders found go to the queue when the
  // next ones are taken, under one lock.
  void work() {
    std::vector<Job> mine;
    std::vector<Frame*> found;
    std::unique_lock lock(queue_lock_);
    for (;;) {
      while (queue_.empty() && !done_) {
        ++idle_;
        queued_.wait(lock);
        --idle_;
      }
      if (queue_.empty() || broken_) return;
      const std::size_t take = std::clamp<std::size_t>(queue_.size() / (2 * workers()), 1, kMostTaken);
      for (std::size_t i = 0; i < take; ++i) {
        mine.push_back(std::move(queue_.back()));
        queue_.pop_back();
      }
      ++busy_;
      lock.unlock();
      try {
        for (Job& job : mine) {
          if (job.folder) {
            process(job.folder, found);
          } else {
            job.shared->run();
          }
        }
      } catch (...) {
        // Not a hook (their failures wind the walk down): the walk is given
        // up, and its caller gets the failure.
        lock.lock();
        if (!broken_) broken_ = std::current_exception();
        done_ = true;
        queued_.notify_all();
        return;
      }
      mine.clear();
      lock.lock();
      --busy_;
      for (Frame* f : found) queue_.push_back(Job{f, nullptr});
      for (std::size_t woken = 0; woken < found.size() && woken < idle_; ++woken) queued_.notify_one();
      const std::size_t unserved = found.size() > idle_ ? found.size() - idle_ : 0;
      found.clear();
      if (busy_ == 0 && queue_.empty()) {
        done_ = true;
        queued_.notify_all();
      }
      start_workers(lock, unserved);
    }
  }

  // A walk whose workers are all busy and that has read from the disk takes
  // more workers, since most of them wait for it while the others could
  // list what has been read. Checked now and then, under the queue's lock.
  void deepen() {
    if (workers() == waiting_workers_ || ++deepen_asked_ % kDeepenEvery != 1) return;
    if (blocks_read() - blocks_at_start_ >= kDiskBlocks) workers_.store(waiting_workers_, std::memory_order_relaxed);
  }

  // Blocks this process has read from storage so far.
  static std::uint64_t blocks_read() {
    struct rusage ru {};
    if (getrusage(RUSAGE_SELF, &ru) != 0) return 0;
    return static_cast<std::uint64_t>(ru.ru_inblock);
  }

  static constexpr unsigned kDeepenEvery = 16;
  static constexpr std::uint64_t kDiskBlocks = 512;  // 256 KiB

  // Asks for up to `wanted` more workers, within the walk's number: a walk
  // gains helpers as its queue grows, so a small tree costs no threads.
  void start_workers(std::unique_lock<std::mutex>& lock, std::size_t wanted) {
    if (wanted > 0 && helpers_ + 1 == workers()) deepen();
    const std::size_t more = std::min(wanted, workers() - 1 - helpers_);
    if (more == 0 || done_) return;
    // Counted before they start, so that the walk waits for each one given.
    helpers_ += more;
    lock.unlock();
    const std::size_t given = sorvel::detail::lend_walk_helpers(more, [this] {
      work();
      std::lock_guard left(queue_lock_);
      if (--helpers_ == 0) helpers_left_.notify_all();
    });
    lock.lock();
    helpers_ -= more - given;
    if (helpers_ == 0) helpers_left_.notify_all();
  }

  static constexpr std::size_t kMostTaken = 8;

  void close_handle(Frame* f) {
    if (f->handle() >= 0) {
      ::close(f->handle());
      f->handle() = -1;
    }
    if (f->counted) {
      f->counted = false;
      held_.fetch_sub(1, std::memory_order_relaxed);
    }
  }

  // A subfolder that will not be opened gives up its claim on the parent's handle.
  void forgo_parent(Frame* f) {
    Frame* p = f->up();
    if (p && p->handle() >= 0) release_claim(p);
  }

  // Gives up a subfolder's claim on its parent's open handle.
  void release_claim(Frame* p) {
    if (p->pinned || p->unopened.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    std::lock_guard guard(p->lock);
    close_handle(p);
  }

  // Processes a folder: appends the subfolders to walk to `next`.
  void process(Frame* f, std::vector<Frame*>& next) {
    if (cancelled() || failed()) {
      close_handle(f);
      forgo_parent(f);
      if (!failed()) guarded([&] { f->node = hooks_.enter(*f); });
      finish(f);
      return;
    }
    int err = root_error_;
    if (!f->is_root()) f->handle() = open_child(f, err);
    if (!guarded([&] { f->node = hooks_.enter(*f); })) {
      close_handle(f);
      finish(f);
      return;
    }
    if (f->handle() < 0) {
      guarded([&] { hooks_.unreadable(f->node, *f, err); });
      finish(f);
      return;
    }
    const std::size_t first = next.size();
    guarded([&] {
      list(f, next, first);
      hooks_.listed(f->node, *f);
    });
    const std::size_t n = next.size() - first;
    f->kids.assign(n, nullptr);
    if (n == 0) {
      close_handle(f);
      finish(f);
      return;
    }
    if (!f->pinned) {
      if (held_.fetch_add(1, std::memory_order_relaxed) < budget_) {
        f->unopened.store(static_cast<std::uint32_t>(n), std::memory_order_relaxed);
        f->counted = true;
      } else {
        held_.fetch_sub(1, std::memory_order_relaxed);
        close_handle(f);
      }
    }
    // The subfolders are walked once they are in `next`, after this.
    f->pending.store(n + 1, std::memory_order_relaxed);
    if (f->pending.fetch_sub(1, std::memory_order_acq_rel) == 1) finish(f);
  }

  // Lists a folder and reads its entries' metadata. A big listing call is
  // read by this thread together with the walk's idle workers, or in a
  // sequential walk through io_uring; small ones entry by entry, where a
  // ring or a helper costs more than it saves.
  // Subfolders to walk are appended to `todo`, the first at `first`.
  void list(Frame* f, std::vector<Frame*>& todo, std::size_t first) {
    ListingBuffers buf;
    std::vector<const char*>& names = buf.names();
    const int fd = f->handle();
    std::unique_ptr<StatRing> ring;  // taken at the first big listing call
    for (;;) {
      const ssize_t got = getdents64(fd, buf.dents(), kDentsSize);
      if (got <= 0) break;
      // The names point into the buffer the next listing call overwrites.
      names.clear();
      for (ssize_t off = 0; off < got;) {
        const auto* d = reinterpret_cast<const struct dirent64*>(buf.dents() + off);
        off += d->d_reclen;
        const char* name = d->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        names.push_back(name);
      }
      const std::size_t n = names.size();
      if (n < kBigListing) {
        for (const char* name : names) {
          struct statx sx;
          if (statx(fd, name, kEntryStatFlags, kStatxMask, &sx) != 0) continue;
          visit(f, name, sx, todo, first);
        }
        continue;
      }
      struct statx* stats = buf.stats(n);
      if (parallel_ && workers() > 1) {
        share_stat(fd, names.data(), stats, n);
      } else {
        if (!ring) ring = StatRing::make();
        for (std::size_t from = 0; from < n; from += kRingDepth) {
          const std::size_t batch = std::min<std::size_t>(kRingDepth, n - from);
          if (ring) {
            ring->stat_all(fd, names.data() + from, stats + from, batch);
          } else {
            for (std::size_t i = from; i < from + batch; ++i)
              if (statx(fd, names[i], kEntryStatFlags, kStatxMask, &stats[i]) != 0) stats[i].stx_mask = 0;
          }
        }
      }
      for (std::size_t i = 0; i < n; ++i) visit(f, names[i], stats[i], todo, first);
    }
  }

  // Reads the metadata of a big listing call with the help of idle workers.
  void share_stat(int fd, const char* const* names, struct statx* stats, std::size_t n) {
    auto shared = std::make_shared<SharedStat>(fd, names, stats, n);
    const std::size_t helpers = std::min<std::size_t>(shared->chunks() - 1, workers() - 1);
    {
      std::unique_lock lock(queue_lock_);
      for (std::size_t i = 0; i < helpers; ++i) queue_.push_back(Job{nullptr, shared});
      if (idle_ > 0) queued_.notify_all();
      start_workers(lock, helpers > idle_ ? helpers - idle_ : 0);
    }
    shared->run();
    shared->wait();
  }

  // A listing call of at least this many entries is big.
  static constexpr std::size_t kBigListing = 128;

  void visit(Frame* f, const char* name, const struct statx& sx, std::vector<Frame*>& todo, std::size_t first) {
    std::optional<Stat> st = from_statx(sx);
    if (!st) return;
    const bool is_dir = st->type == Type::dir;
    if (is_dir && opt_.same_device && st->dev != root_dev_) return;
    const Entry e{std::string_view(name), *st};
    if (hooks_.entry(f->node, *f, e) && is_dir) {
      todo.push_back(new Frame(f, std::string(e.name), e.stat, f->depth() + 1,
                               static_cast<std::uint32_t>(todo.size() - first)));
    }
  }

  // Opens a subfolder through its parent's handle, or, when the parent's
  // handle was given up, from the nearest ancestor that still holds one.
  int open_child(Frame* f, int& err) {
    Frame* p = f->up();
    // The parent's handle was given up before its subfolders were queued,
    // or stays open while this one's claim is held.
    if (p->handle() >= 0) {
      const int fd = ::openat(p->handle(), f->entry_name().c_str(), kDirFlags);
      err = fd < 0 ? errno : 0;
      release_claim(p);
      return fd;
    }
    return reopen(f, err);
  }

  int reopen(Frame* f, int& err) {
    std::vector<const Frame*> chain{f};
    Fd cur;
    errno = ENOENT;  // when no ancestor holds a handle any more
    for (Frame* a = f->up(); a; a = a->up()) {
      std::lock_guard guard(a->lock);
      if (a->handle() >= 0) {
        cur = Fd(::openat(a->handle(), chain.back()->entry_name().c_str(), kDirFlags));
        chain.pop_back();
        break;
      }
      chain.push_back(a);
    }
    while (cur && !chain.empty()) {
      cur = Fd(::openat(cur.get(), chain.back()->entry_name().c_str(), kDirFlags));
      chain.pop_back();
    }
    if (!cur) {
      err = errno;
      return -1;
    }
    // The path was taken again: it must still lead to the folder listed.
    std::optional<Stat> st = stat_fd(cur.get());
    if (!st || st->dev != f->own_stat().dev || st->ino != f->own_stat().ino) {
      err = ENOENT;
      return -1;
    }
    err = 0;
    return cur.release();
  }

  // Runs a hook. One that throws stops the walk: the folders still to come
  // are neither entered nor listed, every result is dropped, and the caller
  // gets the first failure once the walk has wound down.
  template <class F>
  bool guarded(F&& hook) {
    try {
      hook();
      return true;
    } catch (...) {
      std::lock_guard lock(failure_lock_);
      if (!failure_) failure_ = std::current_exception();
      failed_.store(true, std::memory_order_relaxed);
      return false;
    }
  }

  bool failed() const { return failed_.load(std::memory_order_relaxed); }

  void finish(Frame* f) {
    for (;;) {
      close_handle(f);
      if (f->node && !failed()) {
        // A `leave` that throws has taken the children already.
        if (!guarded([&] { hooks_.leave(f->node, *f, f->kids.data(), f->kids.size()); })) drop(f->node);
      } else {
        drop(f->node);
        for (void*& kid : f->kids) drop(kid);
      }
      Frame* p = f->up();
      if (!p) {
        result_ = f->node;
        delete f;
        return;
      }
      p->kids[f->slot] = f->node;
      delete f;
      if (p->pending.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
      f = p;
    }
  }

  // Discards the node of a folder whose results a failed walk drops.
  void drop(void*& node) {
    if (node) hooks_.discard(node);
    node = nullptr;
  }

  const Options& opt_;
  detail::Hooks& hooks_;
  std::uint64_t root_dev_ = 0;
  int root_error_ = 0;
  std::atomic<int> held_{0};
  const int budget_ = handle_budget();
  // A worker's next task: a folder to process, or a share of a big listing's
  // metadata requests.
  struct Job {
    Frame* folder;
    std::shared_ptr<SharedStat> shared;
  };

  bool parallel_ = false;
  // Workers the walk keeps busy, its caller included: more once it reads
  // from the disk.
  std::atomic<std::size_t> workers_{1};
  std::size_t waiting_workers_ = 1;
  std::uint64_t blocks_at_start_ = 0;
  unsigned deepen_asked_ = 0;
  std::size_t workers() const { return workers_.load(std::memory_order_relaxed); }
  std::size_t helpers_ = 0;  // helper threads working on this walk
  std::condition_variable helpers_left_;
  std::mutex queue_lock_;
  std::condition_variable queued_;
  std::vector<Job> queue_;  // waiting for a worker
  std::size_t busy_ = 0;       // workers processing a folder
  std::size_t idle_ = 0;       // workers waiting for one
  bool done_ = false;
  std::exception_ptr broken_;  // a worker's own failure (a hook's is failure_)
  std::mutex failure_lock_;
  std::exception_ptr failure_;  // the first hook failure
  std::atomic<bool> failed_{false};
  std::vector<Frame*> stack_;
  void* result_ = nullptr;
};

}  // namespace

bool batched_metadata() {
  StatRing::make();  // a kernel that refuses rings is found out here
  return !rings_unusable().load(std::memory_order_relaxed);
}

std::optional<std::uint64_t> unix_seconds(const std::optional<Time>& t) {
  if (!t || t->sec < 0) return std::nullopt;
  return static_cast<std::uint64_t>(t->sec);
}

std::optional<Stat> stat_at(int dirfd, const char* name, bool follow) {
  struct statx sx;
  const int flags = AT_NO_AUTOMOUNT | (follow ? 0 : AT_SYMLINK_NOFOLLOW);
  if (statx(dirfd, name, flags, kStatxMask, &sx) != 0) return std::nullopt;
  return from_statx(sx);
}

std::optional<Stat> stat_fd(int fd) {
  struct statx sx;
  if (statx(fd, "", AT_EMPTY_PATH, kStatxMask, &sx) != 0) return std::nullopt;
  return from_statx(sx);
}

std::optional<Stat> stat_path(const std::filesystem::path& path, bool follow) {
  const std::string& s = path.native();
  if (s.empty()) return std::nullopt;
  if (s.size() < PATH_MAX) return stat_at(AT_FDCWD, s.c_str(), follow);
  std::size_t end = s.find_last_not_of('/');
  if (end == std::string::npos) return std::nullopt;
  const std::size_t slash = s.rfind('/', end);
  if (slash == std::string::npos) return std::nullopt;  // one name longer than PATH_MAX
  std::string last = s.substr(slash + 1, end - slash);
  if (end + 1 < s.size()) last += '/';  // keep "follow a final link" of "name/"
  Fd dir = open_path(std::filesystem::path(s.substr(0, slash + 1)), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (!dir) return std::nullopt;
  return stat_at(dir.get(), last.c_str(), follow);
}

Fd& Fd::operator=(Fd&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(o.fd_, -1);
  }
  return *this;
}

Fd::~Fd() {
  if (fd_ >= 0) ::close(fd_);
}

Fd open_path(const std::filesystem::path& path, int flags) {
  const std::string& s = path.native();
  if (s.size() < PATH_MAX) return Fd(::open(s.c_str(), flags | O_CLOEXEC));
  Fd cur;
  std::size_t pos = 0;
  if (s[0] == '/') {
    cur = Fd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!cur) return cur;
    pos = 1;
  }
  for (;;) {
    while (pos < s.size() && s[pos] == '/') ++pos;
    const int base = cur ? cur.get() : AT_FDCWD;
    if (s.size() - pos < PATH_MAX) return Fd(::openat(base, s.c_str() + pos, flags | O_CLOEXEC));
    const std::size_t slash = s.rfind('/', pos + PATH_MAX - 2);
    if (slash == std::string::npos || slash < pos) {
      errno = ENAMETOOLONG;
      return Fd();
    }
    const std::string piece = s.substr(pos, slash - pos);
    Fd next(::openat(base, piece.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!next) return next;
    cur = std::move(next);
    pos = slash + 1;
  }
}

std::optional<std::string> file_name(const std::filesystem::path& path) {
  std::string_view s = path.native();
  for (;;) {
    while (!s.empty() && s.back() == '/') s.remove_suffix(1);
    if (s.empty()) return std::nullopt;
    const std::size_t slash = s.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? s : s.substr(slash + 1);
    if (last == ".") {
      if (slash == std::string_view::npos) return std::nullopt;
      s = s.substr(0, slash);
      continue;
    }
    if (last == "..") return std::nullopt;
    return std::string(last);
  }
}

std::filesystem::path Dir::path() const {
  std::vector<const Dir*> chain;
  const Dir* d = this;
  for (; d->parent_; d = d->parent_) chain.push_back(d);
  std::filesystem::path p(d->name_);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) p /= (*it)->name_;
  return p;
}

std::filesystem::path Dir::path_of(std::string_view child) const {
  std::filesystem::path p = path();
  p /= std::string(child);
  return p;
}

std::string Dir::path_text() const { return text::of_path(path()); }

void* detail::run(const std::filesystem::path& root, const Options& options, Hooks& hooks) {
  Run run(options, hooks);
  return run.walk(root);
}

}  // namespace sorvel::walk
