// Dispatch rows of the disk findings: `lens`, `large-files`, `duplicates`
// and `trash-files`.
#include <limits>
#include <memory>

#include "cli/dispatch.h"
#include "cli/forms_disk.h"
#include "cli/run.h"
#include "core/disk/dupes.h"
#include "core/disk/files.h"
#include "core/disk/lens.h"

namespace sorvel::cli {
namespace {

// A size given in units, in bytes; sizes beyond 64 bits stay at the largest
// value, which no file reaches.
std::uint64_t times(std::uint64_t units, std::uint64_t unit) {
  if (units > std::numeric_limits<std::uint64_t>::max() / unit) return std::numeric_limits<std::uint64_t>::max();
  return units * unit;
}

}  // namespace

// The space map can hold many thousand nodes: written as it is read.
StreamedResult row(const cmd::Lens& command, Context& context) {
  lens::LensOptions options;
  options.path = command.path;
  options.depth = command.depth;
  options.top = command.top;
  auto report = std::make_shared<lens::LensReport>(lens::lens(context.env, options, context.sink));
  return {"lens_report", "report", [report](JsonText& out) { write_json(*report, out); }};
}

nlohmann::json row(const cmd::LargeFiles& command, Context& context) {
  files::LargeFilesOptions options;
  options.min_bytes = times(command.min_mb, 1'000'000);
  options.max = command.max;
  options.older_than_days = command.older_than_days;
  return result_object("large_files_report", "report", to_json(files::large_files(context.env, options, context.sink)));
}

nlohmann::json row(const cmd::Duplicates& command, Context& context) {
  dupes::DuplicatesOptions options;
  options.roots = command.root;
  options.min_bytes = times(command.min_kb, 1024);
  options.max_groups = command.max_groups;
  return result_object("duplicates_report", "report", to_json(dupes::duplicates(context.env, options, context.sink)));
}

nlohmann::json row(const cmd::TrashFiles& command, Context& context) {
  // A stop asked by a signal ends the run between two moves, with its report.
  return result_object("trash_report", "report",
                       to_json(files::trash_files_cancellable(context.env, command.path, stop_at_signal(), context.sink)));
}

}  // namespace sorvel::cli
