#pragma once
// The names of the processes running on this machine.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvel::procs {

// The running processes' names as text (invalid bytes as U+FFFD), zombie and
// dead processes left out, in the system's order, duplicates kept.
std::vector<std::string> running_names();

// The executable paths of the running processes that have one, zombie and
// dead processes left out, in the system's order. A program replaced or
// removed on disk since it started (the system shows "<path> (deleted)")
// is named by the path it was started from.
std::vector<std::filesystem::path> running_executables();

// One running process: its id, its name (as `names_from_proc` gives it) and
// its executable when that can be read (as `running_executables` names it).
struct Process {
  std::uint32_t pid = 0;
  std::string name;
  std::optional<std::filesystem::path> exe;
};

// The running processes, zombie and dead ones left out, in process-id
// order (Linux; elsewhere empty).
std::vector<Process> running_processes();

// Linux: the processes from a /proc folder.
std::vector<Process> processes_from_proc(const std::filesystem::path& proc);

// Linux: the executables from a /proc folder (each process's "exe" link),
// but for the processes of a sandbox (a process namespace below ours), whose
// link names a file as the sandbox sees it.
std::vector<std::filesystem::path> executables_from_proc(const std::filesystem::path& proc);

// macOS: the executables from the output of `ps -axo stat=,comm=`.
std::vector<std::filesystem::path> executables_from_ps(std::string_view output);

// Linux: the names from a /proc folder. A name is the process's `comm`; when
// that is cut at its 15-character limit, the base name of the executable (or
// else of the command's first argument) that it begins is taken instead.
std::vector<std::string> names_from_proc(const std::filesystem::path& proc);

// macOS: the names from the output of `ps -axo stat=,comm=` (a state and an
// executable path per line).
std::vector<std::string> names_from_ps(std::string_view output);

}  // namespace sorvel::procs
