// Per-game network priority: the generated "qos:" tweak and the games whose
// tweak is applied.
#include "core/gaming.h"

namespace sorvel::gaming {

// TEMPORARY until the tweak journal lands.
std::vector<std::string> network_priority(const Env&) { return {}; }

}  // namespace sorvel::gaming
