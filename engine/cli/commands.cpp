/*
 * Turns an argument list into a `Cli` (the global --home/--platform values plus one subcommand's
 * record) or a `ParseExit` carrying an exit code and text. `define` declares the whole grammar on
 * a CLI11 app inside a `Definition`, with one `Command<T>` per subcommand. Each builder call adds
 * an option and pushes a closure onto a shared list; the subcommand's maker later replays that
 * list to fill a default-built record. `parse_command_line` first reshapes the arguments with
 * `normalise` and reverses them for CLI11. It then parses and hands the chosen subcommand to
 * `accepted`; any parse or usage error becomes exit code 2 with a usage line.
 */
#include "cli/commands.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string_view>

#include "core/base/text.h"

namespace sorvel::cli {
namespace {

// The fallback name when the program's own path gives none, and the name `subcommand_names` builds
// its definition under.
constexpr const char* kProgram = "sorvel-engine";
constexpr const char* kVersionLine = "sorvel-engine 0.1.0";
constexpr const char* kAbout = "Sorvel cleanup engine. Prints JSON lines.";
constexpr const char* kGlobalGroup = "Global options";

// ---- Value syntax -------------------------------------------------------

bool all_digits(std::string_view s) {
  // Only ASCII '0' to '9'; an empty view is refused, so a lone sign never passes as a number.
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Decimal digits with an optional leading "+"; none when malformed or
// beyond 18446744073709551615.
std::optional<std::uint64_t> read_unsigned(std::string_view s) {
  // from_chars does not accept a "+", so it is stripped here: "+42" reads as 42, while "+" alone
  // leaves nothing and fails the digit check.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (!all_digits(s)) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // from_chars reports overflow as an error code, so "18446744073709551616" is refused rather than
  // wrapped.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// Decimal digits with an optional leading "+" or "-", as a signed 64-bit
// number; none when malformed or out of that range.
std::optional<std::int64_t> read_signed(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (!all_digits(s)) return std::nullopt;
  // The sign is put back only when it was "-", because from_chars takes a leading minus but not a
  // plus; "-0" reads as 0.
  std::string digits(negative ? "-" : "");
  digits.append(s);
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

std::optional<std::uint32_t> read_u32(std::string_view s) {
  // Read as signed so that "-1" counts as a number that is out of range, and check_u32 can tell
  // that case apart from text that is no number at all.
  const auto value = read_signed(s);
  if (!value || *value < 0 || *value > std::int64_t{std::numeric_limits<std::uint32_t>::max()}) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

// Values are quoted in messages after a lossy conversion, so invalid UTF-8 in an argument cannot
// reach the error text as raw bytes.
std::string shown_value(const std::string& value) { return "'" + text::lossy(value) + "'"; }

// Each check returns an empty string to accept and a message to refuse; the validator gets an
// empty description.
CLI::Validator validator(std::string (*check)(std::string&)) { return CLI::Validator(check, ""); }

std::string check_count(std::string& value) {
  if (read_unsigned(value)) return {};
  return shown_value(value) + " is not a whole number from 0 to 18446744073709551615";
}

std::string check_u32(std::string& value) {
  if (read_u32(value)) return {};
  // "abc" gets the "not a whole number" message, while "4294967296" or "-3" read as numbers and
  // get only the range message.
  if (!read_signed(value)) return shown_value(value) + " is not a whole number in the range 0 to 4294967295";
  return shown_value(value) + " is not in the range 0 to 4294967295";
}

std::string check_text(std::string& value) {
  if (text::is_valid_utf8(value)) return {};
  return shown_value(value) + " is not valid UTF-8 text";
}

std::string check_path(std::string& value) {
  // Only the empty string is refused; whether the path exists is not checked here.
  if (!value.empty()) return {};
  return "the path must not be empty";
}

// ---- The definition -----------------------------------------------------

CLI::ParseError usage_error(const std::string& message) { return CLI::ValidationError(message); }

// Shared state of the definition while the subcommands are declared.
struct Definition {
  // `formatter` is declared before `app`, so it already exists when the constructor body installs
  // it on the top-level app.
  explicit Definition(std::string name) : app(kAbout, std::move(name)) { app.formatter(formatter); }

  std::shared_ptr<CLI::Formatter> formatter = std::make_shared<CLI::Formatter>();
  CLI::App app;
  // The `help` subcommand and its optional positional target, set at the end of `define`;
  // `accepted` and `subcommand_named` compare against them.
  CLI::App* help_command = nullptr;
  CLI::Option* help_target = nullptr;
  // Every --home / --platform option, the top level's first.
  std::vector<CLI::Option*> homes;
  std::vector<CLI::Option*> platforms;
  // Long names that take a value, and those that take none.
  std::set<std::string> value_options;
  // The help and version spellings start here so that `normalise` lets them through as flags that
  // take no value.
  std::set<std::string> flag_options{"-h", "--help", "-V", "--version"};
  // The 29 subcommands by name, and for each the maker of its record, which
  // also runs the checks the parser does not make itself.
  std::map<std::string, CLI::App*> subcommands;
  // Keyed by the subcommand's app pointer, which is what the parser reports as chosen, so
  // `accepted` can look up the maker directly.
  std::map<const CLI::App*, std::function<Commands()>> makers;
};

// An option whose values are read after the parse (no variable bound).
CLI::Option* value_option(CLI::App& app, const std::string& name, const std::string& help) {
  // An empty callback with no default capture: the parser only stores the strings, and the fill
  // closures read them through `results()`.
  return app.add_option(name, CLI::callback_t{}, help, false);
}

void add_globals(Definition& def, CLI::App& app) {
  // Called once for the top level and once for every subcommand, so each global option can be
  // written before or after the subcommand name.
  def.value_options.insert({"--home", "--platform"});
  // TakeAll keeps every occurrence instead of keeping only the last, so `global_value` can refuse
  // a repeat.
  def.homes.push_back(
      value_option(app, "--home",
                   "Treat this folder as the home folder. Every path is derived from it, so nothing real is touched")
          ->option_text("HOME")
          ->check(validator(check_path))
          ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
          ->group(kGlobalGroup));
  def.platforms.push_back(
      value_option(app, "--platform", "With --home: resolve rules as on another OS (macos, windows, linux)")
          ->option_text("PLATFORM")
          ->check(validator(check_text))
          ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
          ->group(kGlobalGroup));
}

// Whether each occurrence of a list option is also split at ",".
enum class Split { none, commas };

void at_most_once(const CLI::Option* opt) {
  // Single-value options use TakeAll, so a repeat such as "--max 3 --max 4" stays visible here and
  // is refused instead of silently using one value.
  if (opt->count() > 1) throw usage_error(opt->get_name() + " was given more than once");
}

// Declares one subcommand's options and how they fill its record `T`.
template <class T>
class Command {
 public:
  // `def_` is a reference, so a Command must not outlive the Definition it was made from; in
  // practice it lives only while `define` runs.
  Command(Definition& def, const char* name, const char* about) : def_(def) {
    app_ = def.app.add_subcommand(name, about);
    def.subcommands[name] = app_;
    add_globals(def, *app_);
    // The maker captures the shared pointer, not the vector, so closures pushed by later builder
    // calls on this temporary are still run after the Command itself is gone.
    def.makers[app_] = [fill = fill_] {
      T record;
      // Closures run in push order: a duplicate check, then the field's fill, then any
      // `exactly_one` check, so the first broken rule is the one reported.
      for (const auto& f : *fill) f(record);
      return Commands{std::move(record)};
    };
  }

  Command& count(const char* name, const char* value_name, std::uint64_t T::*field) {
    // The help shows the record's own initial value; a field initialised to 50 shows "MAX_ITEMS
    // [default: 50]". The parser never applies this default itself.
    fill(single(name, value_name, std::to_string(T{}.*field), false, check_count), field, as_unsigned);
    return *this;
  }
  Command& count(const char* name, const char* value_name, std::optional<std::uint64_t> T::*field) {
    fill(single(name, value_name, {}, false, check_count), field, as_unsigned);
    return *this;
  }
  Command& u32(const char* name, const char* value_name, std::uint32_t T::*field, bool required) {
    // A required option shows no default, because a value always has to be given.
    const std::string shown_default = required ? std::string() : std::to_string(T{}.*field);
    fill(single(name, value_name, shown_default, required, check_u32), field, as_u32);
    return *this;
  }
  Command& text(const char* name, const char* value_name, std::string T::*field, bool required) {
    // An empty initial string shows no default, because `single` skips an empty one.
    fill(single(name, value_name, required ? std::string() : T{}.*field, required, check_text), field, as_text);
    return *this;
  }
  // The optional variant stays unset when the option is absent, so "not given" can be told apart
  // from any given text.
  Command& text(const char* name, const char* value_name, std::optional<std::string> T::*field) {
    fill(single(name, value_name, {}, false, check_text), field, as_text);
    return *this;
  }
  Command& path(const char* name, const char* value_name, std::optional<std::filesystem::path> T::*field,
                const char* help) {
    fill(single(name, value_name, {}, false, check_path, help), field, as_path);
    return *this;
  }

  Command& texts(const char* name, const char* value_name, std::vector<std::string> T::*field, bool required,
                 Split split, const char* help = "") {
    auto* opt = list(name, value_name, required, split, check_text, help);
    // A required list is always assigned, even when no value was given. With commas on, "--rules
    // a,b --rules c" gives {a, b, c}.
    fill_->push_back([opt, field](T& r) { r.*field = opt->results(); });
    return *this;
  }
  Command& texts(const char* name, const char* value_name, std::optional<std::vector<std::string>> T::*field,
                 Split split) {
    auto* opt = list(name, value_name, false, split, check_text, "");
    // Assigned only when given, so a scan without --rules leaves the field empty-optional rather
    // than an empty list.
    fill_->push_back([opt, field](T& r) {
      if (opt->count() > 0) r.*field = opt->results();
    });
    return *this;
  }
  Command& paths(const char* name, const char* value_name, std::vector<std::filesystem::path> T::*field,
                 const char* help) {
    auto* opt = list(name, value_name, false, Split::none, check_path, help);
    fill_->push_back([opt, field](T& r) {
      // Appends to whatever the record already holds, converting each string to a path.
      for (const auto& v : opt->results()) (r.*field).emplace_back(v);
    });
    return *this;
  }

  Command& flag(const char* name, bool T::*field, const char* help = "") {
    def_.flag_options.insert(name);
    const std::string description = help;
    // With overrides disabled, the parser refuses a value such as "--on=false"; `normalise`
    // already refuses "=value" on any flag before that.
    auto* opt = app_->add_flag(name, description)->disable_flag_override();
    fill_->push_back([opt, field](T& r) {
      at_most_once(opt);
      // A flag given twice is a usage error, not a no-op.
      r.*field = opt->count() > 0;
    });
    return *this;
  }

  // Exactly one of two options (declared before) must be given.
  Command& exactly_one(const char* a, const char* b) {
    const CLI::Option* first = app_->get_option(a);
    const CLI::Option* second = app_->get_option(b);
    // The pointers come from `get_option` at declaration time, so both options must already exist
    // on this subcommand when this is called.
    fill_->push_back([first, second](T&) {
      const bool has_first = first->count() > 0;
      const bool has_second = second->count() > 0;
      if (has_first && has_second)
        throw usage_error(first->get_name() + " cannot be used together with " + second->get_name());
      if (!has_first && !has_second)
        throw usage_error("one of " + first->get_name() + " and " + second->get_name() + " is required");
    });
    return *this;
  }

 private:
  // The optional is dereferenced without a test because check_count already refused any value that
  // would read as none.
  static std::uint64_t as_unsigned(const std::string& v) { return *read_unsigned(v); }
  static std::uint32_t as_u32(const std::string& v) { return *read_u32(v); }
  static std::string as_text(const std::string& v) { return v; }
  static std::filesystem::path as_path(const std::string& v) { return std::filesystem::path(v); }

  // Sets the field from a single-value option when it was given; the
  // record's own initialiser is the default otherwise.
  template <class Field, class Value>
  void fill(const CLI::Option* opt, Field T::*field, Value (*convert)(const std::string&)) {
    fill_->push_back([opt, field, convert](T& r) {
      // The closures for a given option run only after the parser has validated its value, and
      // at_most_once has already run, so `front()` is the one value there is.
      if (opt->count() > 0) r.*field = convert(opt->results().front());
    });
  }

  CLI::Option* single(const char* name, const char* value_name, const std::string& shown_default, bool required,
                      std::string (*check)(std::string&), const char* help = "") {
    def_.value_options.insert(name);
    std::string shown = std::string(value_name);
    // Builds help text like "MAX_ITEMS [default: 0]" or "APP (required)".
    if (!shown_default.empty()) shown += " [default: " + shown_default + "]";
    if (required) shown += " (required)";
    auto* opt = value_option(*app_, name, help)
                    ->option_text(shown)
                    ->check(validator(check))
                    ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
                    ->required(required);
    // The duplicate check is pushed here, before `fill` pushes the field's own closure, because
    // `single` is evaluated as an argument to `fill`.
    fill_->push_back([opt](T&) { at_most_once(opt); });
    return opt;
  }

  CLI::Option* list(const char* name, const char* value_name, bool required, Split split,
                    std::string (*check)(std::string&), const char* help) {
    def_.value_options.insert(name);
    // Shows "RULES[,...] ..." when commas split, and "PATH ..." otherwise, to tell the user the
    // option repeats.
    std::string shown = std::string(value_name) + (split == Split::commas ? "[,...]" : "") + " ...";
    if (required) shown += " (required)";
    auto* opt = value_option(*app_, name, help)
                    ->option_text(shown)
                    ->expected(1)
                    ->check(validator(check))
                    ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
                    ->required(required);
    // The delimiter makes the parser split each occurrence's value into separate results, which
    // each pass the text check.
    if (split == Split::commas) opt->delimiter(',');
    return opt;
  }

  Definition& def_;
  CLI::App* app_ = nullptr;
  std::shared_ptr<std::vector<std::function<void(T&)>>> fill_ =
      std::make_shared<std::vector<std::function<void(T&)>>>();
};

template <class T>
Command<T> command(Definition& def, const char* name, const char* about) {
  // Returned by value so builder calls can chain on the temporary; the state that matters lives in
  // `def` and in the shared fill list.
  return Command<T>(def, name, about);
}

void define(Definition& def) {
  CLI::App& app = def.app;
  // The version and help requests reach `parse_command_line` as CallForVersion and CallForHelp
  // exceptions.
  app.set_version_flag("-V,--version", kVersionLine, "Print the version and exit");
  app.set_help_flag("-h,--help", "Print help and exit");
  // Exactly one subcommand must be chosen, which lets `parse_command_line` take the front of the
  // chosen list without a test.
  app.require_subcommand(1);
  // The top level's globals are added first, which is the order `homes` and `platforms` are
  // documented to keep.
  add_globals(def, app);
  def.formatter->column_width(40);

  command<cmd::Rules>(def, "rules", "Print the rules that apply to this OS");
  command<cmd::Scan>(def, "scan", "Measure what each rule would clean")
      .texts("--rules", "RULES", &cmd::Scan::rules, Split::commas)
      .count("--max-items", "MAX_ITEMS", &cmd::Scan::max_items);
  command<cmd::Clean>(def, "clean", "Remove what the given rules collect")
      .texts("--rules", "RULES", &cmd::Clean::rules, true, Split::commas)
      .texts("--exclude", "EXCLUDE", &cmd::Clean::exclude, false, Split::none,
             "An item path from a scan to keep. Repeat for more")
      .flag("--dry-run", &cmd::Clean::dry_run);
  command<cmd::System>(def, "system", "Disk, memory and health")
      .count("--junk-bytes", "JUNK_BYTES", &cmd::System::junk_bytes);
  command<cmd::Lens>(def, "lens", "A size tree for the space map. Read-only")
      .path("--path", "PATH", &cmd::Lens::path, "The folder to map; the home folder by default")
      .count("--depth", "DEPTH", &cmd::Lens::depth)
      .count("--top", "TOP", &cmd::Lens::top);
  command<cmd::LargeFiles>(def, "large-files", "Large files in the home folder. Read-only")
      .count("--min-mb", "MIN_MB", &cmd::LargeFiles::min_mb)
      .u32("--older-than-days", "OLDER_THAN_DAYS", &cmd::LargeFiles::older_than_days, false)
      .count("--max", "MAX", &cmd::LargeFiles::max);
  command<cmd::Duplicates>(def, "duplicates", "Groups of identical files. Read-only")
      .count("--min-kb", "MIN_KB", &cmd::Duplicates::min_kb)
      .paths("--root", "ROOT", &cmd::Duplicates::root,
             "A folder to search; the home folder by default. Repeat for more")
      .count("--max-groups", "MAX_GROUPS", &cmd::Duplicates::max_groups);
  command<cmd::TrashFiles>(def, "trash-files", "Move files that large-files or duplicates listed to the trash")
      .texts("--path", "PATH", &cmd::TrashFiles::path, true, Split::none);
  command<cmd::Apps>(def, "apps", "Installed apps and their leftovers");
  command<cmd::Uninstall>(def, "uninstall", "Uninstall one app (macOS), or get the command that does (Windows, Linux)")
      .text("--app", "APP", &cmd::Uninstall::app, true)
      .texts("--leftover", "LEFTOVER", &cmd::Uninstall::leftover, false, Split::none,
             "A leftover path from `apps` to remove too. Repeat for more");
  command<cmd::Startup>(def, "startup", "What starts with the computer");
  command<cmd::StartupRemove>(def, "startup-remove", "Remove one user startup item")
      .text("--item", "ITEM", &cmd::StartupRemove::item, true);
  command<cmd::Machine>(def, "machine", "What kind of computer this is, read locally");
  command<cmd::StartupToggle>(def, "startup-toggle",
                              "Switch a startup item off or back on without removing it. Undoable like any tweak")
      .text("--item", "ITEM", &cmd::StartupToggle::item, true)
      .flag("--on", &cmd::StartupToggle::on)
      .flag("--off", &cmd::StartupToggle::off)
      .exactly_one("--on", "--off");
  command<cmd::Preinstalled>(def, "preinstalled",
                             "Apps that come with the system and are often unused (rules/debloat.json)");
  command<cmd::PreinstalledRemove>(def, "preinstalled-remove", "Remove them for this user; they can be brought back")
      .texts("--id", "IDS", &cmd::PreinstalledRemove::ids, true, Split::none);
  command<cmd::PreinstalledRestore>(def, "preinstalled-restore",
                                    "Bring back what Sorvel removed (or open its Store page)")
      .texts("--id", "IDS", &cmd::PreinstalledRestore::ids, true, Split::none);
  command<cmd::Games>(def, "games", "Games running now, game libraries, network priority and the Game Mode session");
  command<cmd::GameModeStart>(def, "game-mode-start", "Give a running game the machine: power plan and priority")
      .u32("--pid", "PID", &cmd::GameModeStart::pid, true)
      .flag("--no-power", &cmd::GameModeStart::no_power)
      .flag("--no-priority", &cmd::GameModeStart::no_priority);
  command<cmd::GameModeStop>(def, "game-mode-stop", "Put back what Game Mode changed");
  command<cmd::GameModeStatus>(def, "game-mode-status", "");
  command<cmd::GameNetwork>(def, "game-network",
                            "Network priority (DSCP 46) for one game's traffic, Windows only. Undoable like any tweak")
      .text("--process", "PROCESS", &cmd::GameNetwork::process, true)
      .text("--name", "NAME", &cmd::GameNetwork::name)
      .flag("--on", &cmd::GameNetwork::on)
      .flag("--off", &cmd::GameNetwork::off)
      .exactly_one("--on", "--off");
  command<cmd::Tweaks>(def, "tweaks", "The tweaks for this OS, each with its live state");
  command<cmd::TweakApply>(def, "tweak-apply", "Apply tweaks, recording what they replace so they can be undone")
      .texts("--id", "IDS", &cmd::TweakApply::ids, true, Split::none)
      .flag("--restore-point", &cmd::TweakApply::restore_point,
            "Make a restore point (Windows) or a local snapshot (macOS) first");
  command<cmd::TweakUndo>(def, "tweak-undo", "Put back what tweaks replaced")
      .texts("--id", "IDS", &cmd::TweakUndo::ids, false, Split::none)
      .flag("--all", &cmd::TweakUndo::all, "Every tweak Sorvel applied, newest first")
      .exactly_one("--id", "--all");
  command<cmd::Journal>(def, "journal", "What Sorvel changed and what was there before");
  command<cmd::RestorePoints>(def, "restore-points", "Restore points (Windows) or local snapshots (macOS)");
  command<cmd::RestorePointCreate>(def, "restore-point-create", "")
      .text("--description", "DESCRIPTION", &cmd::RestorePointCreate::description, false);
  command<cmd::RestorePointEnable>(def, "restore-point-enable",
                                   "Turn System Protection on for the system drive (Windows)");

  // Declared last, so `subcommands` and `makers` never contain it; it is looked up separately
  // wherever it is needed.
  def.help_command = app.add_subcommand("help", "Print this help or the help of the given subcommand");
  // A name without dashes is a positional in CLI11, so "help scan" fills this with "scan".
  def.help_target = value_option(*def.help_command, "SUBCOMMAND", "The subcommand to describe");
}


std::string program_name(const std::vector<std::string>& args) {
  if (args.empty()) return kProgram;
  // Only the file name of argv[0] is kept, so "/usr/bin/sorvel-engine" shows as "sorvel-engine";
  // an empty result falls back to the fixed name.
  std::string name = text::lossy(std::filesystem::path(args.front()).filename().native());
  return name.empty() ? std::string(kProgram) : name;
}

// The name a level is shown with in its usage line.
std::string shown_name(const Definition& def, const CLI::App* level) {
  if (level == &def.app) return def.app.get_name();
  // A subcommand's usage line reads "sorvel-engine scan", as run from the top.
  return def.app.get_name() + " " + level->get_name();
}

std::string help_of(const Definition& def, const CLI::App* level) {
  // Uses the level's own formatter, and labels the help with the same full name that usage lines
  // use.
  return level->get_formatter()->make_help(level, shown_name(def, level), CLI::AppFormatMode::Normal);
}

std::string failure_text(const Definition& def, const CLI::App* level, const std::string& message) {
  // Builds "error: MESSAGE", a blank line, the level's usage, then a hint naming that same level's
  // --help.
  const std::string name = shown_name(def, level);
  return "error: " + text::lossy(message) + "\n\n" + def.formatter->make_usage(level, name) +
         "\nFor more information, try '" + name + " --help'.\n";
}

// One of the 29 subcommands or `help`; a usage error for any other name.
const CLI::App* subcommand_named(const Definition& def, const std::string& name) {
  // `help` is not in `subcommands`, so it needs its own test; this throw becomes an exit code 2
  // like any parse error.
  if (const auto found = def.subcommands.find(name); found != def.subcommands.end()) return found->second;
  if (name == def.help_command->get_name()) return def.help_command;
  throw usage_error("unrecognised subcommand " + shown_value(name));
}

// A lone "-" is not an option, but negative numbers are, so "--older-than-days -5" is refused
// unless written "--older-than-days=-5".
bool looks_like_option(const std::string& arg) { return arg.size() > 1 && arg.front() == '-'; }

// Puts the arguments in the shape the parser reads without surprises:
// "--name=value" becomes "--name" "value"; an option whose value is missing
// (the next argument looks like an option) is refused instead of taking that
// argument as its value; an option name that no level defines, a value
// given to a flag and an unknown subcommand are refused. `level` follows the
// subcommand so that an error shows the right usage line.
std::vector<std::string> normalise(const Definition& def, const std::vector<std::string>& args,
                                   const CLI::App*& level) {
  std::vector<std::string> out;
  bool have_subcommand = false;
  // Starts at 1 to skip the program name, which the parser does not expect in this list.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Everything from "--" on, the marker included, is passed through untouched for the parser to
    // treat as positional.
    if (arg == "--") {
      out.insert(out.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
      break;
    }
    if (looks_like_option(arg)) {
      std::string name = arg;
      std::optional<std::string> attached;
      // Only long options are split at "="; a short one such as "-x=1" stays whole and is refused
      // as unknown below.
      if (arg.starts_with("--")) {
        if (const auto eq = arg.find('='); eq != std::string::npos) {
          name = arg.substr(0, eq);
          attached = arg.substr(eq + 1);
        }
      }
      // The names are the union over every level, so an option that belongs to another subcommand
      // passes here and is left for the parser to refuse.
      if (def.value_options.count(name) > 0) {
        out.push_back(name);
        if (attached) {
          out.push_back(*attached);
        } else if (i + 1 < args.size()) {
          const std::string& next = args[i + 1];
          if (looks_like_option(next))
            throw usage_error(name + " needs a value; write a value that starts with \"-\" as " + name + "=VALUE");
          out.push_back(next);
          ++i;
        }
        continue;
      }
      // Flags are pushed as written, since they carry no "=" part after the test above.
      if (def.flag_options.count(name) > 0) {
        if (attached) throw usage_error(name + " takes no value");
        out.push_back(arg);
        continue;
      }
      throw usage_error("unexpected argument " + shown_value(arg));
    }
    // Only the first bare word is taken as the subcommand; later ones, such as help's target, go
    // through as positionals.
    if (!have_subcommand) {
      have_subcommand = true;
      level = subcommand_named(def, arg);
    }
    out.push_back(arg);
  }
  return out;
}

// The one value of a global option, from whichever level carried it.
std::optional<std::string> global_value(const std::vector<CLI::Option*>& options) {
  // Values from every level count together, so "--home a scan --home b" is refused just as two at
  // one level would be.
  std::optional<std::string> value;
  for (const CLI::Option* opt : options) {
    for (const auto& v : opt->results()) {
      if (value) throw usage_error(opt->get_name() + " was given more than once");
      value = v;
    }
  }
  return value;
}

std::variant<Cli, ParseExit> accepted(const Definition& def, const CLI::App* chosen) {
  if (chosen == def.help_command) {
    const CLI::App* level = &def.app;
    // The target is checked by name here; "help nosuch" becomes a usage error with exit code 2.
    if (def.help_target->count() > 0) level = subcommand_named(def, def.help_target->results().front());
    // Help asked for through the subcommand exits 0 and puts its text in the same slot as --help,
    // not in the error slot.
    return ParseExit{0, help_of(def, level), {}};
  }
  Cli cli;
  // The path is taken as given, with no check that it exists.
  if (auto home = global_value(def.homes)) cli.home = std::filesystem::path(*home);
  cli.platform = global_value(def.platforms);
  // A RequiresError is a ParseError, so it ends in the exit code 2 branch with the chosen
  // subcommand's usage.
  if (cli.platform && !cli.home) throw CLI::RequiresError("--platform", "--home");
  // The maker runs the deferred checks (repeats, exactly-one), so a usage error can still be
  // thrown after a parse that succeeded.
  cli.command = def.makers.at(chosen)();
  return cli;
}

}  // namespace

std::variant<Cli, ParseExit> parse_command_line(const std::vector<std::string>& args) {
  Definition def(program_name(args));
  define(def);
  // An empty command line asks for the help, but is not a run.
  if (args.size() <= 1) return ParseExit{2, {}, help_of(def, &def.app)};

  // The top level until `normalise` sees the subcommand name, so an early error shows the
  // top-level usage.
  const CLI::App* level = &def.app;
  try {
    std::vector<std::string> reversed = normalise(def, args, level);
    // CLI11's vector overload consumes its arguments from the back, so they must be in reverse
    // order.
    std::reverse(reversed.begin(), reversed.end());
    def.app.parse(reversed);
    const auto chosen = def.app.get_subcommands();
    // require_subcommand(1) guarantees exactly one chosen subcommand once the parse returns.
    level = chosen.front();
    return accepted(def, level);
  } catch (const CLI::CallForHelp&) {
    return ParseExit{0, def.app.help(), {}};
  } catch (const CLI::CallForVersion& e) {
    return ParseExit{0, std::string(e.what()) + "\n", {}};
  } catch (const CLI::ParseError& e) {
    // Prefers the subcommand the parser got to, so an error inside "scan" shows scan's usage line.
    if (const auto chosen = def.app.get_subcommands(); !chosen.empty()) level = chosen.front();
    return ParseExit{2, {}, failure_text(def, level, e.what())};
  }
}

const std::vector<std::string>& subcommand_names() {
  // Built once on first call, from a throwaway definition under the fixed program name.
  static const std::vector<std::string> names = [] {
    Definition def(kProgram);
    define(def);
    std::vector<std::string> out;
    // An empty filter lists every declared subcommand; `help` is left out so only the 29 remain.
    for (const CLI::App* sub : def.app.get_subcommands({})) {
      if (sub != def.help_command) out.push_back(sub->get_name());
    }
    return out;
  }();
  return names;
}

}  // namespace sorvel::cli
