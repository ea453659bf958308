/*
 * std::visit calls the row overload matching the held subcommand and writes what it returns as the
 * run's one result line.
 */
#include "cli/dispatch.h"

#include "cli/output.h"

namespace sorvel::cli {

void dispatch(const Commands& command, Context& context) {
  std::visit([&context](const auto& c) { emit_result_line(row(c, context)); }, command);
}

}  // namespace sorvel::cli
