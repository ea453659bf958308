// The game-mode sample: one known game running under a session that started
// 20 minutes before the read.
#include <cstdint>
#include <string>

#include "kit/samples/sample_support.h"
#include "kit/samples/samples.h"

namespace sorvel::kit {

GamesReport SampleGaming::report() {
  constexpr std::int64_t sessionAge = 1200;
  const std::uint64_t now = samples::nowSecs(sessionAge, "SampleGaming.report");
  const Json game{{"pid", 4242},
                  {"name", "Baldur's Gate 3"},
                  {"process", "Baldur's Gate 3"},
                  {"exe", "/Applications/Baldur's Gate 3.app/Contents/MacOS/Baldur's Gate 3"},
                  {"source", "known"}};
  Json sessionGame = game;
  sessionGame["exe"] = nullptr;
  const Json report{
      {"running", Json::array({game})},
      {"libraries", Json::array({samples::underHome("Library/Application Support/Steam/steamapps/common")})},
      {"network_priority", Json::array()},
      {"session",
       {{"game", sessionGame},
        {"started_at", now - sessionAge},
        {"previous_power", nullptr},
        {"gamemode_registered", false}}}};
  return samples::decode<GamesReport>(report.dump(), "SampleGaming.report");
}

}  // namespace sorvel::kit
