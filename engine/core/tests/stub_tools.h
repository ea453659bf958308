#pragma once
// Stand-ins for outside programs: small shell scripts in a folder that is
// made the whole search path for the test's lifetime. Each script logs its
// name and arguments (one invocation per line, each argument followed by
// "|") and prints what the test gave it; a program without a stub cannot
// be started at all.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

namespace sorvel::testing_support {

class StubTools {
 public:
  explicit StubTools(std::filesystem::path folder) : folder_(std::move(folder)) {
    std::filesystem::create_directories(folder_);
    if (const char* p = std::getenv("PATH")) saved_ = p;
    ::setenv("PATH", folder_.c_str(), 1);
  }
  ~StubTools() {
    if (saved_) ::setenv("PATH", saved_->c_str(), 1);
    else ::unsetenv("PATH");
  }
  StubTools(const StubTools&) = delete;
  StubTools& operator=(const StubTools&) = delete;

  const std::filesystem::path& folder() const { return folder_; }

  // A tool whose script body (after the logging) is `body`, in sh using
  // built-in commands only ("$1" ... are its arguments).
  std::filesystem::path add(const std::string& name, std::string_view body) const {
    const auto path = folder_ / name;
    std::ofstream(path) << "#!/bin/sh\n"
                        << "{ printf '%s|' \"${0##*/}\" \"$@\"; printf '\\n'; } >> '" << log_path().string() << "'\n"
                        << body << "\n";
    ::chmod(path.c_str(), 0755);
    return path;
  }

  // A tool that prints `output` whatever it is asked.
  std::filesystem::path add_printing(const std::string& name, std::string_view output) const {
    return add(name, "printf '%s' '" + quoted(output) + "'");
  }

  // The invocations so far.
  std::string log() const {
    std::ifstream in(log_path());
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Text for inside a single-quoted sh string.
  static std::string quoted(std::string_view text) {
    std::string out;
    for (const char c : text) {
      if (c == '\'') out += "'\\''";
      else out += c;
    }
    return out;
  }

 private:
  std::filesystem::path log_path() const { return folder_ / "calls.log"; }

  std::filesystem::path folder_;
  std::optional<std::string> saved_;
};

}  // namespace sorvel::testing_support
