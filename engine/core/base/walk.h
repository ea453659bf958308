#pragma once
// The engine's one folder walker.
//
// A walk lists every folder once (getdents64 on a folder handle) and reads
// every entry's metadata once (statx relative to that handle, never following
// a link). A parallel walk keeps one worker per processor busy (more once
// it reads from the disk) and shares the requests of a big listing between
// them; in a sequential walk those go together through io_uring where the
// kernel allows it. Paths are never built unless a visitor asks for one, so
// trees deeper than PATH_MAX walk like any other; the walk keeps no
// recursion on the stack and holds a bounded number of folder handles.
//
// What a walk computes is up to its visitor, a class with:
//
//   using Node = ...;   // one folder's result, movable
//   Node enter(const walk::Dir& dir);
//       A folder the walk reached (the root included), before its entries.
//   bool entry(Node& node, const walk::Dir& dir, const walk::Entry& e);
//       Each entry of the folder, in listing order. For a folder entry,
//       returning true enters it; for anything else the answer is ignored.
//   void leave(Node& node, const walk::Dir& dir, std::vector<Node>& children);
//       After every entered subfolder has been left: their nodes, in
//       listing order.
//   void listed(Node& node, const walk::Dir& dir);              (optional)
//       After the folder's last entry, before its subfolders are walked.
//   void unreadable(Node& node, const walk::Dir& dir, int error); (optional)
//       The folder could not be opened (error is the errno); no entries follow.
//
// In a parallel walk, hooks run on the calling thread and the walk's helper
// threads (started as the walk finds more folders to list): hooks of one
// folder run one after another (`leave` possibly on another thread than
// `enter`), hooks of different folders at the same time. A sequential walk
// runs every hook on the calling thread.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sorvel::walk {

enum class Type : std::uint8_t { file, dir, symlink, other };

struct Time {
  std::int64_t sec = 0;
  std::uint32_t nsec = 0;
  friend auto operator<=>(const Time&, const Time&) = default;
};

// An entry's own metadata (a link is described as the link).
struct Stat {
  Type type = Type::other;
  std::uint32_t mode = 0;     // st_mode
  std::uint64_t size = 0;     // length in bytes
  std::uint64_t blocks = 0;   // 512-byte blocks allocated
  std::uint64_t dev = 0;      // device number, as st_dev
  std::uint64_t ino = 0;
  std::uint64_t nlink = 0;
  std::optional<Time> mtime;  // absent when the file system gives none
  std::optional<Time> atime;

  std::uint64_t allocated() const { return blocks * 512; }
};

// Whole seconds since 1970 of a time; absent for none or a time before 1970.
std::optional<std::uint64_t> unix_seconds(const std::optional<Time>& t);

// Whether sequential walks read the metadata of big listings in batches
// through io_uring: false once the kernel refused it, or when
// SORVEL_WALK_NO_URING is set in the environment (tests use it to run the
// one-request-per-entry path).
// Either way a walk gives the same entries with the same metadata.
bool batched_metadata();

// Metadata of `name` relative to the folder handle `dirfd` (AT_FDCWD allowed).
std::optional<Stat> stat_at(int dirfd, const char* name, bool follow);
// Metadata of a path of any length.
std::optional<Stat> stat_path(const std::filesystem::path& path, bool follow);
// Metadata of an open handle.
std::optional<Stat> stat_fd(int fd);

// An owned file descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&& o) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd();
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

// open(2) for a path of any length: a path longer than PATH_MAX is opened
// through its folders piece by piece. On failure the Fd is empty and errno set.
Fd open_path(const std::filesystem::path& path, int flags);

// The final name of a path as its bytes, ignoring trailing separators and
// "." components ("a/b/" and "a/b/." give "b"); none for "/", "", "." and a
// path ending in "..".
std::optional<std::string> file_name(const std::filesystem::path& path);

// One entry of a folder: its name's bytes and its own metadata.
struct Entry {
  std::string_view name;
  Stat stat;
};

// A folder of the walk, as its hooks see it.
class Dir {
 public:
  const Dir* parent() const { return parent_; }
  bool is_root() const { return parent_ == nullptr; }
  // 0 for the root.
  std::uint32_t depth() const { return depth_; }
  // The folder's entry name; for the root, the root path as given.
  std::string_view name() const { return name_; }
  // The folder's own metadata: from its parent's listing, or for the root
  // from the handle actually opened (the root path's own when it failed to open).
  const Stat& stat() const { return stat_; }
  // The open folder during `enter`, `entry` and `listed`; -1 otherwise.
  int fd() const { return fd_; }
  // The root joined with the names down to this folder.
  std::filesystem::path path() const;
  std::filesystem::path path_of(std::string_view child) const;
  // path() as text, invalid bytes as U+FFFD.
  std::string path_text() const;

  Dir(const Dir&) = delete;
  Dir& operator=(const Dir&) = delete;

 protected:
  Dir(const Dir* parent, std::string name, const Stat& stat, std::uint32_t depth)
      : parent_(parent), name_(std::move(name)), stat_(stat), depth_(depth) {}
  ~Dir() = default;

  const Dir* parent_;
  std::string name_;
  Stat stat_;
  std::uint32_t depth_;
  int fd_ = -1;
};

struct Options {
  // Subfolders listed side by side, by the calling thread and helper
  // threads (true), or everything on the calling thread.
  bool parallel = true;
  // Folders on another device than the opened root are skipped unseen.
  bool same_device = false;
  // Open a root that is a link to a folder (true), or refuse it (false).
  bool follow_root = true;
  // Checked before each folder is opened; once set, folders are entered and
  // left without being listed.
  const std::atomic<bool>* cancel = nullptr;
};

namespace detail {
class Hooks {
 public:
  virtual void* enter(const Dir& dir) = 0;
  virtual bool entry(void* node, const Dir& dir, const Entry& e) = 0;
  virtual void listed(void* node, const Dir& dir) = 0;
  virtual void unreadable(void* node, const Dir& dir, int error) = 0;
  // Takes ownership of the children.
  virtual void leave(void* node, const Dir& dir, void* const* children, std::size_t count) = 0;
  virtual void discard(void* node) = 0;

 protected:
  ~Hooks() = default;
};
// Runs the walk; returns the root's node (owned by the caller).
void* run(const std::filesystem::path& root, const Options& options, Hooks& hooks);
}  // namespace detail

// Walks the tree at `root` with `visitor`; returns the root's node.
template <class V>
typename V::Node tree(const std::filesystem::path& root, const Options& options, V& visitor) {
  using Node = typename V::Node;
  struct Adapter final : detail::Hooks {
    V& v;
    explicit Adapter(V& visitor) : v(visitor) {}
    void* enter(const Dir& dir) override { return new Node(v.enter(dir)); }
    bool entry(void* node, const Dir& dir, const Entry& e) override {
      return v.entry(*static_cast<Node*>(node), dir, e);
    }
    void listed(void* node, const Dir& dir) override {
      if constexpr (requires(Node& n) { v.listed(n, dir); }) v.listed(*static_cast<Node*>(node), dir);
    }
    void unreadable(void* node, const Dir& dir, int error) override {
      if constexpr (requires(Node& n) { v.unreadable(n, dir, error); }) {
        v.unreadable(*static_cast<Node*>(node), dir, error);
      }
    }
    void leave(void* node, const Dir& dir, void* const* children, std::size_t count) override {
      std::vector<Node> kids;
      kids.reserve(count);
      for (std::size_t i = 0; i < count; ++i) {
        auto* k = static_cast<Node*>(children[i]);
        kids.push_back(std::move(*k));
        delete k;
      }
      v.leave(*static_cast<Node*>(node), dir, kids);
    }
    void discard(void* node) override { delete static_cast<Node*>(node); }
  } adapter(visitor);
  auto* root_node = static_cast<Node*>(detail::run(root, options, adapter));
  Node out = std::move(*root_node);
  delete root_node;
  return out;
}

}  // namespace sorvel::walk
