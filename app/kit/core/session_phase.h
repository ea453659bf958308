#pragma once
// The shape every module session's phase shares: `failed` carrying the
// failure's description, `idle`, a busy phase, a results phase, and the
// session's own further cases. `Kind` is the session's enumeration; it must
// have the cases `failed` and `idle`.
#include <QString>
#include <utility>

namespace sorvel::kit {

template <class Kind>
struct SessionPhase {
  Kind kind = Kind::idle;
  QString failure;  // the failure's description, for `failed`

  SessionPhase() = default;
  SessionPhase(Kind k) : kind(k) {}  // NOLINT: a phase is written as its case
  static SessionPhase failed(QString why) {
    SessionPhase p(Kind::failed);
    p.failure = std::move(why);
    return p;
  }

  bool is(Kind k) const { return kind == k; }
  bool operator==(const SessionPhase&) const = default;
};

// Writes `value` into `field` when it differs; tells whether it did, so that
// the caller signals only real changes.
template <class T, class V>
bool assignChanged(T& field, V&& value) {
  if (field == value) return false;
  field = std::forward<V>(value);
  return true;
}

}  // namespace sorvel::kit
