#pragma once
// What the sample sources share: the sample user and the one way a sample
// text becomes a record. Not part of the kit's interface.
#include <QDateTime>
#include <QtGlobal>

#include <cstdint>
#include <exception>
#include <source_location>
#include <string>
#include <string_view>

#include "kit/core/json_decode.h"
#include "kit/core/wall_clock.h"

namespace sorvel::kit::samples {

// The sample user's home folder, as written into the texts.
inline constexpr std::string_view home = "/Users/marta";

// `home` + "/" + `rest`.
inline std::string underHome(std::string_view rest) {
  std::string path(home);
  path += '/';
  path += rest;
  return path;
}

// Decodes a sample text with the decoder that reads the engine's result
// lines. A sample that does not decode is a fault of the program: it stops,
// naming the sample and its source.
template <class T>
T decode(std::string_view text, const char* sample, std::source_location where = std::source_location::current()) {
  try {
    return decodeJsonText<T>(text);
  } catch (const std::exception& e) {
    qFatal("%s (%s): the sample does not decode: %s", sample, where.file_name(), e.what());
  }
}

// The clock's current second, for samples dated before it by at most
// `largestAge` seconds; an earlier clock would date them before 1970.
inline std::uint64_t nowSecs(std::int64_t largestAge, const char* sample,
                             std::source_location where = std::source_location::current()) {
  const qint64 now = WallClock::now().toSecsSinceEpoch();
  if (now < largestAge) {
    qFatal("%s (%s): the clock (%lld s) lies too close to 1970 for the sample", sample, where.file_name(),
           static_cast<long long>(now));
  }
  return static_cast<std::uint64_t>(now);
}

}  // namespace sorvel::kit::samples
