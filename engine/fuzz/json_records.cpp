// The strict JSON reader and the record readers built on it: the first byte
// picks a reader, the rest is the document. A document either reads or
// fails with json::ReadError; anything else is a fault.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/base/json_read.h"
#include "core/cleanup/rules.h"
#include "core/inventory/debloat.h"
#include "core/inventory/gaming.h"
#include "core/system/machine.h"
#include "core/system/tweaks/catalogue.h"
#include "core/system/tweaks/journal.h"
#include "core/system/tweaks/sim_state.h"
#include "fuzz_input.h"

using namespace sorvel;

SORVEL_FUZZ_TARGET(json_records) {
  fuzz::Input in(data, size);
  const std::uint8_t pick = in.byte();
  const std::string_view doc = in.rest();
  try {
    switch (pick % 13) {
      case 0: json::parse(doc, false); break;
      case 1: json::parse(doc, true); break;
      case 2: rules::read_document(doc); break;
      case 3:  // (the built-in catalogues are the engine's own text: not read here)
        json::as_map<std::uint64_t>(json::parse(doc, true), [](const json::Value& v) { return json::as_u64(v); });
        break;
      case 4: gaming::read_catalogue(doc); break;
      case 5: gaming::read_process_list(doc); break;
      case 6: gaming::read_session(doc); break;
      case 7: gaming::manifest_install_location(doc); break;
      case 8: debloat::read_catalogue(doc); break;
      case 9: debloat::read_package_list(doc); break;
      case 10: debloat::read_journal(doc); break;
      case 11: machine::read_machine(doc); break;
      case 12:
        switch ((pick / 13) % 3) {
          case 0: tweaks::read_tweak_file(doc); break;
          case 1: tweaks::read_journal(doc); break;
          default: tweaks::read_sim_state(doc); break;
        }
        break;
    }
  } catch (const json::ReadError&) {
  }
  return 0;
}
