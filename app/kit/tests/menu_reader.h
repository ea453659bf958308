#pragma once
// A stand-in for update-desktop-database's body: it reads every entry of the
// folder it is given last, as the real program does, so a FIFO among the
// entries holds it until its runner stops it.

namespace sorvel::kit::testing {

inline constexpr char menuReaderScript[] =
    "for last; do :; done\nfor f in \"$last\"/*.desktop; do /bin/cat \"$f\" >/dev/null || exit 1; done\n";

}  // namespace sorvel::kit::testing
