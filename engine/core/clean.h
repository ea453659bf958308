#pragma once
// Clean: removes what the chosen cleanup rules collect.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/env.h"
#include "core/events.h"
#include "core/rules.h"

namespace sorvel::clean {

// One item whose removal failed (also the failure element of the Trash and
// uninstall reports).
struct Failure {
  std::string path;   // as text, invalid bytes as U+FFFD
  std::string error;  // the file system's or the mover's description
};

}  // namespace sorvel::clean
