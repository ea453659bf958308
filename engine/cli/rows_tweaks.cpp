// Dispatch rows of the tweak subcommands.
#include "cli/dispatch.h"
#include "cli/forms_tweaks.h"
#include "core/tweaks/catalogue.h"
#include "core/tweaks/data_dir.h"
#include "core/tweaks/journal.h"

namespace sorvel::cli {

nlohmann::json row(const cmd::Journal&, Context& context) {
  // Every tweak command reads the built-in catalogue first: one that does
  // not read is a fault of the build and ends the run here.
  (void)tweaks::builtin_tweaks();
  nlohmann::json result = nlohmann::json::object();
  result["event"] = "journal";
  result["journal"] = tweaks::Journal::load(tweaks::data_dir(context.env) / tweaks::journal_file_name);
  return result;
}

}  // namespace sorvel::cli
