/*
 * Runs outside programs and PowerShell scripts, and returns their output with invalid bytes
 * replaced. A script is made valid UTF-8, converted to UTF-16LE and Base64-encoded, then passed to
 * powershell.exe as an encoded command, so it needs no command-line quoting. ps_quote builds
 * PowerShell string literals to go inside such scripts. The output readers differ only in which
 * runs count as failure.
 */
#include "core/base/runners.h"

#include <cstdint>

#include "core/base/text.h"

namespace sorvel::runners {
namespace {

process::Result run_program(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> argv;
  argv.reserve(args.size() + 1);
  argv.push_back(program);
  argv.insert(argv.end(), args.begin(), args.end());
  return process::run(argv);
}

// Decodes one code point of valid UTF-8 at s[i] and advances i.
std::uint32_t next_code_point(std::string_view s, std::size_t& i) {
  const auto b = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(s[k])); };
  // There are no bounds checks because callers pass only valid UTF-8. In valid UTF-8 a lead byte
  // below 0xE0 starts two bytes, one below 0xF0 starts three, and any other starts four.
  const std::uint32_t c = b(i);
  if (c < 0x80) {
    i += 1;
    return c;
  }
  if (c < 0xE0) {
    const std::uint32_t cp = ((c & 0x1F) << 6) | (b(i + 1) & 0x3F);
    i += 2;
    return cp;
  }
  if (c < 0xF0) {
    const std::uint32_t cp = ((c & 0x0F) << 12) | ((b(i + 1) & 0x3F) << 6) | (b(i + 2) & 0x3F);
    i += 3;
    return cp;
  }
  const std::uint32_t cp =
      ((c & 0x07) << 18) | ((b(i + 1) & 0x3F) << 12) | ((b(i + 2) & 0x3F) << 6) | (b(i + 3) & 0x3F);
  i += 4;
  return cp;
}

// Writes one 16-bit code unit low byte first, as UTF-16LE requires.
void put_unit(std::string& out, std::uint32_t unit) {
  out.push_back(static_cast<char>(unit & 0xFF));
  out.push_back(static_cast<char>((unit >> 8) & 0xFF));
}

}  // namespace

// Output comes back only from a run that exited with status 0; a nonzero exit, a signal, a timeout
// or a failed start gives nothing.
std::optional<std::string> tool_output(const std::string& program, const std::vector<std::string>& args) {
  const auto finished = run_program(program, args);
  if (!finished.ok()) return std::nullopt;
  return text::lossy(finished.out);
}

// Unlike tool_output, any exit status or ending signal still gives the output; only a failed start
// or a timeout gives nothing.
std::optional<std::string> command_output(const std::string& program, const std::vector<std::string>& args) {
  const auto finished = run_program(program, args);
  if (!finished.started || finished.timed_out) return std::nullopt;
  return text::lossy(finished.out);
}

std::string utf16le(std::string_view text_in) {
  // Repairing the text first means next_code_point only ever sees valid UTF-8.
  const std::string valid = text::lossy(text_in);
  std::string out;
  out.reserve(valid.size() * 2);
  std::size_t i = 0;
  while (i < valid.size()) {
    const std::uint32_t cp = next_code_point(valid, i);
    if (cp < 0x10000) {
      put_unit(out, cp);
    } else {
      // A code point above U+FFFF becomes a surrogate pair: U+1F600 gives v 0xF600, a high unit of
      // 0xD83D and a low unit of 0xDE00.
      const std::uint32_t v = cp - 0x10000;
      put_unit(out, 0xD800 | (v >> 10));
      put_unit(out, 0xDC00 | (v & 0x3FF));
    }
  }
  return out;
}

std::string base64_encode(std::string_view bytes) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  const auto at = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t n = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
    out.push_back(alphabet[(n >> 18) & 63]);
    out.push_back(alphabet[(n >> 12) & 63]);
    out.push_back(alphabet[(n >> 6) & 63]);
    out.push_back(alphabet[n & 63]);
  }
  const std::size_t rest = bytes.size() - i;
  // Leftover bytes are padded with zeros: one leftover byte gives two characters and "==", two
  // give three characters and "=".
  if (rest > 0) {
    std::uint32_t n = at(i) << 16;
    if (rest == 2) n |= at(i + 1) << 8;
    out.push_back(alphabet[(n >> 18) & 63]);
    out.push_back(alphabet[(n >> 12) & 63]);
    out.push_back(rest == 2 ? alphabet[(n >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

// -EncodedCommand takes the script as Base64 of its UTF-16LE text, so the whole script passes as
// one argument.
std::vector<std::string> powershell_argv(std::string_view script) {
  return {"powershell.exe", "-NoProfile", "-NonInteractive", "-ExecutionPolicy",
          "Bypass",         "-EncodedCommand", base64_encode(utf16le(script))};
}

process::Result run_powershell(std::string_view script) { return process::run(powershell_argv(script)); }

std::optional<std::string> powershell_output(std::string_view script) {
  const auto finished = run_powershell(script);
  if (!finished.started || finished.timed_out) return std::nullopt;
  return text::lossy(finished.out);
}

std::string ps_quote(std::string_view text_in) {
  // PowerShell ends a single-quoted string at the ASCII apostrophe and also
  // at U+2018, U+2019, U+201A and U+201B (UTF-8 E2 80 98 to E2 80 9B); each
  // of them is doubled to stand for itself.
  std::string out = "'";
  for (std::size_t i = 0; i < text_in.size(); ++i) {
    const char c = text_in[i];
    if (c == '\'') {
      out += "''";
    } else if (c == '\xE2' && i + 2 < text_in.size() && text_in[i + 1] == '\x80' && text_in[i + 2] >= '\x98' &&
               text_in[i + 2] <= '\x9B') {
      const std::string_view quote = text_in.substr(i, 3);
      out.append(quote).append(quote);
      // Together with the loop's ++i, this steps over all three bytes of the quote.
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  out += "'";
  return out;
}

std::string output_text(const process::Result& finished) {
  // Standard output comes first, then standard error, and each is repaired on its own.
  return text::lossy(finished.out) + text::lossy(finished.err);
}

}  // namespace sorvel::runners
