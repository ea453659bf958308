// Pattern expansion with the home's bytes in it. The input is
//   flags, home NUL pattern NUL (NAME=value NUL)*
// where the flags byte picks the platform and whether to escape.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/base/env.h"
#include "fuzz_input.h"

using namespace sorvel;

SORVEL_FUZZ_TARGET(env_expand) {
  fuzz::Input in(data, size);
  const std::uint8_t flags = in.byte();
  const Platform platform = flags % 3 == 0 ? Platform::linux : flags % 3 == 1 ? Platform::macos : Platform::windows;
  const bool escape = flags & 0x10;
  const std::string home(in.piece());
  const std::string_view pattern = in.piece();
  Env::VarMap vars;
  while (!in.empty()) {
    const std::string_view def = in.piece();
    const std::size_t eq = def.find('=');
    if (eq == std::string_view::npos) continue;
    vars.insert_or_assign(std::string(def.substr(0, eq)), std::string(def.substr(eq + 1)));
  }
  const Env env = (flags & 0x20) ? Env::sandboxed(platform, home) : Env::make(platform, home, std::move(vars));
  env.expand(pattern, escape);
  env.literal_base(pattern);
  return 0;
}
