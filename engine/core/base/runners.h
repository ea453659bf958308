#pragma once
// Named ways of starting an outside program, each a thin contract over the
// one process runner (core/base/process.h). Arguments always go one by one, never
// through a shell; standard input is empty; both output streams are drained;
// a program that outlives the runner's time limit is killed and counts as
// failed. Texts are the output's bytes with invalid UTF-8 replaced by U+FFFD.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/process.h"

namespace sorvel::runners {

// Standard output after the program exits with status 0; none when it cannot
// start, fails or times out. Standard error is dropped.
std::optional<std::string> tool_output(const std::string& program, const std::vector<std::string>& args);

// Standard output whatever the exit status; none only when the program
// cannot start (or is killed at the time limit). Standard error is dropped.
std::optional<std::string> command_output(const std::string& program, const std::vector<std::string>& args);

// The command line that runs a PowerShell script: "powershell.exe" with
// "-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass",
// "-EncodedCommand" and the script as UTF-16LE bytes in Base64.
std::vector<std::string> powershell_argv(std::string_view script);

// Runs a PowerShell script and hands back the finished process, exit status
// not judged (`started` false, with `start_error`, when it could not start).
process::Result run_powershell(std::string_view script);

// Standard output of a PowerShell script whatever the exit status; none when
// PowerShell cannot start (or is killed at the time limit).
std::optional<std::string> powershell_output(std::string_view script);

// Standard Base64 ("+", "/", "=" padding, no line breaks).
std::string base64_encode(std::string_view bytes);

// The text as UTF-16 code units, two bytes each, low byte first, no
// byte-order mark; invalid UTF-8 becomes U+FFFD first.
std::string utf16le(std::string_view text);

// A PowerShell single-quoted literal: quotes around, inner quotes doubled
// (the ASCII apostrophe and the quotation marks U+2018 to U+201B, which
// PowerShell also reads as single quotes).
std::string ps_quote(std::string_view text);

// Standard output followed directly by standard error, each as text.
std::string output_text(const process::Result& finished);

}  // namespace sorvel::runners
