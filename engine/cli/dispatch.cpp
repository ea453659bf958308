#include "cli/dispatch.h"

#include "cli/output.h"

namespace sorvel::cli {

void dispatch(const Commands& command, Context& context) {
  nlohmann::json result = std::visit([&context](const auto& c) { return row(c, context); }, command);
  emit_result_line(result);
}

}  // namespace sorvel::cli
