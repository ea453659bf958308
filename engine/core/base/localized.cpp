/*
 * Reads a Localized record: both language texts must be present, and any other keys are skipped.
 */
#include "core/base/localized.h"

#include "core/base/json_read.h"

namespace sorvel::json {

Localized read_localized(const Value& v) {
  Localized l;
  read_record(v, {
                     {"es", Presence::required, [&](const Value& x) { l.es = as_string(x); }},
                     {"en", Presence::required, [&](const Value& x) { l.en = as_string(x); }},
                 });
  return l;
}

}  // namespace sorvel::json
