// sorvel-engine: one subcommand per run, JSON lines on standard output.
#include <exception>
#include <string>
#include <vector>

#include "cli/run.h"

int main(int argc, char** argv) {
  sorvel::cli::prepare_process();
  try {
    return sorvel::cli::run(std::vector<std::string>(argv, argv + argc));
  } catch (const std::exception& e) {
    return sorvel::cli::report_internal_failure(e.what());
  } catch (...) {
    return sorvel::cli::report_internal_failure("an exception of unknown type");
  }
}
