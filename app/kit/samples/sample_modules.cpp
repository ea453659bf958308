// Disk and application samples: the space map, large files, duplicates,
// installed applications and the speed page's login items.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "kit/samples/sample_support.h"
#include "kit/samples/samples.h"

namespace sorvel::kit {
namespace {

using samples::underHome;

// ---- Space map ---------------------------------------------------------------

// A folder of the home of `gigabytes` size whose children share it by fixed
// factors: child i of n gets (size ÷ (n + 1)) × (1.6 − 0.3 i). Sizes are
// products in double precision, truncated; this file is built without
// fused multiply-add so the figures stay those of plain double arithmetic.
// The factors stay positive for at most six children.
Json lensFolder(std::string_view name, double gigabytes, std::initializer_list<std::string_view> childNames) {
  const std::string path = underHome(name);
  const double size = gigabytes * 1e9;
  const double shares = static_cast<double>(childNames.size()) + 1;
  Json children = Json::array();
  int index = 0;
  for (const std::string_view child : childNames) {
    const double factor = 1.6 - 0.3 * index;
    const double childSize = (size / shares) * factor;
    children.push_back({{"name", std::string(child)},
                        {"path", path + "/" + std::string(child)},
                        {"bytes", static_cast<std::uint64_t>(childSize)},
                        {"files", 120},
                        {"is_dir", true},
                        {"children", Json::array()},
                        {"unreadable", false}});
    ++index;
  }
  return {{"name", std::string(name)},
          {"path", path},
          {"bytes", static_cast<std::uint64_t>(size)},
          {"files", 4200},
          {"is_dir", true},
          {"children", std::move(children)},
          {"unreadable", false}};
}

std::string lensText() {
  const std::string home(samples::home);
  Json children = Json::array({
      lensFolder("Movies", 61.2, {"Proyectos", "Exportados", "Capturas"}),
      lensFolder("Library", 48.5, {"Application Support", "Caches", "Containers", "Developer"}),
      lensFolder("Documents", 32.9, {"Facturas", "Tesis", "Fotos escaneadas"}),
      lensFolder("Downloads", 21.4, {"Instaladores", "Comprimidos"}),
      lensFolder("Pictures", 18.7, {"Photos Library.photoslibrary", "Wallpapers"}),
      lensFolder("Music", 9.3, {"Logic", "Samples"}),
      lensFolder("Desktop", 4.1, {"Capturas"}),
      lensFolder("Developer", 12.6, {"sorvel", "recetas-app", "notas"}),
  });
  // The folded rest of the home: the only node that stands for other nodes.
  children.push_back({{"name", "Otros"},
                      {"path", home},
                      {"bytes", 3600000000ull},
                      {"files", 900},
                      {"is_dir", false},
                      {"children", Json::array()},
                      {"other_count", 37},
                      {"unreadable", false}});
  // The root's size is its own figure, not the sum of its children.
  const Json root{{"name", home.substr(home.rfind('/') + 1)},
                  {"path", home},
                  {"bytes", 212300000000ull},
                  {"files", 744000},
                  {"is_dir", true},
                  {"children", std::move(children)},
                  {"unreadable", false}};
  const Json report{{"root", root},           {"total_files", 744000}, {"unreadable", Json::array()},
                    {"unreadable_count", 12}, {"duration_ms", 9800},   {"cancelled", false}};
  return report.dump();
}

// ---- Large files -------------------------------------------------------------

struct LargeRow {
  std::string name;
  std::string path;  // under the home
  double gigabytes;
  const char* kind;
  std::int64_t ageSecs;  // how long before now it was last used
};

constexpr std::int64_t largestLargeFileAge = 126144000;

std::string largeFilesText(std::uint64_t now) {
  const std::string wedding = "Boda Lucía y Pablo 4K.mov";
  const LargeRow rows[] = {
      {"Windows 11.utm", "VMs/Windows 11.utm", 27.0, "disk_image", 63072000},
      {wedding, "Movies/Exportados/" + wedding, 8.4, "video", 31536200},
      {"Xcode_16.4.xip", "Downloads/Xcode_16.4.xip", 4.6, "archive", 94608000},
      {"Ubuntu-24.04-desktop.iso", "Downloads/Ubuntu-24.04-desktop.iso", 6.1, "disk_image", 15768000},
      {"Adobe Creative Cloud Installer.dmg", "Downloads/Adobe Creative Cloud Installer.dmg", 0.9, "installer",
       63072000},
      {"Copia fotos 2019.zip", "Documents/Copia fotos 2019.zip", 3.2, "archive", largestLargeFileAge},
      {"Podcast episodio 12.wav", "Music/Podcast episodio 12.wav", 1.4, "audio", 7884000},
  };
  Json files = Json::array();
  for (const LargeRow& row : rows) {
    const std::uint64_t lastUsed = now - static_cast<std::uint64_t>(row.ageSecs);
    files.push_back({{"path", underHome(row.path)},
                     {"name", row.name},
                     {"bytes", static_cast<std::uint64_t>(row.gigabytes * 1e9)},
                     {"modified", lastUsed},
                     {"accessed", lastUsed},
                     {"kind", row.kind},
                     {"is_package", row.name.ends_with(".utm")}});
  }
  const Json report{{"files", std::move(files)}, {"total_count", 7},   {"total_bytes", 51600000000ull},
                    {"scanned_files", 182000},   {"duration_ms", 260}, {"cancelled", false}};
  return report.dump();
}

// ---- Duplicates --------------------------------------------------------------

// In each group the first file is kept; a group wastes its size once per
// extra copy.
constexpr std::string_view duplicatesText = R"json({
 "group_count": 3, "wasted_bytes": 2996000000, "scanned_files": 182000, "hashed_files": 64, "duration_ms": 260, "cancelled": false,
 "groups": [
  {"hash": "a1", "bytes": 1240000000, "wasted": 2480000000, "files": [
   {"path": "/Users/marta/Movies/Viaje Japón.mp4", "name": "Viaje Japón.mp4", "modified": 1700000000, "in_downloads": false, "keep": true},
   {"path": "/Users/marta/Downloads/Viaje Japón.mp4", "name": "Viaje Japón.mp4", "modified": 1710000000, "in_downloads": true, "keep": false},
   {"path": "/Users/marta/Desktop/Viaje Japón (1).mp4", "name": "Viaje Japón (1).mp4", "modified": 1720000000, "in_downloads": false, "keep": false}]},
  {"hash": "b2", "bytes": 420000000, "wasted": 420000000, "files": [
   {"path": "/Users/marta/Documents/Presupuesto 2026.pdf", "name": "Presupuesto 2026.pdf", "modified": 1750000000, "in_downloads": false, "keep": true},
   {"path": "/Users/marta/Downloads/Presupuesto 2026.pdf", "name": "Presupuesto 2026.pdf", "modified": 1751000000, "in_downloads": true, "keep": false}]},
  {"hash": "c3", "bytes": 96000000, "wasted": 96000000, "files": [
   {"path": "/Users/marta/Pictures/Wallpapers/aurora.heic", "name": "aurora.heic", "modified": 1690000000, "in_downloads": false, "keep": true},
   {"path": "/Users/marta/Downloads/aurora.heic", "name": "aurora.heic", "modified": 1695000000, "in_downloads": true, "keep": false}]}
 ]})json";

// ---- Applications ------------------------------------------------------------

struct LeftoverRow {
  std::string_view libraryPath;  // under ~/Library
  double megabytes;
  const char* matchedBy;
};

// One installed application; removable only when neither running nor part
// of the system. A leftover's kind is the first folder of its Library path.
Json app(std::string_view name, const char* bundleId, const char* version, std::uint64_t bytes, bool running,
         bool system, std::initializer_list<LeftoverRow> leftoverRows) {
  const std::string path = "/Applications/" + std::string(name) + ".app";
  Json leftovers = Json::array();
  std::uint64_t leftoversBytes = 0;
  for (const LeftoverRow& row : leftoverRows) {
    const auto leftoverBytes = static_cast<std::uint64_t>(row.megabytes * 1e6);
    leftoversBytes += leftoverBytes;
    leftovers.push_back({{"path", underHome("Library/" + std::string(row.libraryPath))},
                         {"kind", std::string(row.libraryPath.substr(0, row.libraryPath.find('/')))},
                         {"bytes", leftoverBytes},
                         {"matched_by", row.matchedBy}});
  }
  return {{"id", path},
          {"name", std::string(name)},
          {"bundle_id", bundleId},
          {"version", version},
          {"path", path},
          {"bytes", bytes},
          {"is_running", running},
          {"is_system", system},
          {"removable", !running && !system},
          {"leftovers", std::move(leftovers)},
          {"leftovers_bytes", leftoversBytes},
          {"source", "bundle"}};
}

std::string appsText() {
  const Json report{
      {"apps",
       Json::array({
           app("Final Cut Pro", "com.apple.FinalCut", "11.1", 6800000000, false, false,
               {{"Caches/com.apple.FinalCut", 820, "bundle_id"}, {"Application Support/Final Cut Pro", 1400, "name"}}),
           app("Microsoft Excel", "com.microsoft.Excel", "16.98", 2400000000, true, false,
               {{"Containers/com.microsoft.Excel", 640, "bundle_id"}}),
           app("Spotify", "com.spotify.client", "1.2.70", 480000000, false, false,
               {{"Caches/com.spotify.client", 2180, "bundle_id"},
                {"Application Support/Spotify", 310, "bundle_id"},
                {"Preferences/com.spotify.client.plist", 0.1, "bundle_id"}}),
           app("Zoom", "us.zoom.xos", "6.5.1", 310000000, false, false,
               {{"Application Support/zoom.us", 120, "bundle_id"}, {"Logs/zoom.us", 40, "bundle_id"}}),
           app("Figma", "com.figma.Desktop", "125.6", 270000000, false, false,
               {{"Application Support/Figma", 210, "bundle_id"}, {"Caches/com.figma.Desktop", 95, "bundle_id"}}),
           app("Safari", "com.apple.Safari", "26.1", 20000000, false, true, {}),
       })},
      // The applications' own sizes, without their leftovers.
      {"total_bytes", 10280000000ull},
      {"duration_ms", 7400},
      {"cancelled", false}};
  return report.dump();
}

// ---- Login items ---------------------------------------------------------------

constexpr std::string_view startupText = R"json({"duration_ms": 40, "items": [
 {"id": "user:com.google.keystone.agent", "name": "Google Updater", "label": "com.google.keystone.agent",
  "program": "/Users/marta/Library/Application Support/Google/GoogleUpdater/Current/GoogleUpdater.app",
  "path": "/Users/marta/Library/LaunchAgents/com.google.keystone.agent.plist", "location": "user_launch_agent",
  "removable": true, "needs_admin": false, "run_at_load": true, "keep_alive": false, "owner_app": "Google Chrome"},
 {"id": "user:com.spotify.webhelper", "name": "Spotify Web Helper", "label": "com.spotify.webhelper",
  "program": "/Applications/Spotify.app/Contents/MacOS/SpotifyWebHelper",
  "path": "/Users/marta/Library/LaunchAgents/com.spotify.webhelper.plist", "location": "user_launch_agent",
  "removable": true, "needs_admin": false, "run_at_load": true, "keep_alive": true, "owner_app": "Spotify"},
 {"id": "user:us.zoom.updater", "name": "Zoom Updater", "label": "us.zoom.updater",
  "program": "/Library/Application Support/zoom.us/ZoomUpdater.app",
  "path": "/Users/marta/Library/LaunchAgents/us.zoom.updater.plist", "location": "user_launch_agent",
  "removable": true, "needs_admin": false, "run_at_load": true, "keep_alive": false, "owner_app": "zoom.us"},
 {"id": "system:com.microsoft.update.agent", "name": "Microsoft AutoUpdate", "label": "com.microsoft.update.agent",
  "program": "/Library/Application Support/Microsoft/MAU2.0/Microsoft AutoUpdate.app",
  "path": "/Library/LaunchAgents/com.microsoft.update.agent.plist", "location": "system_launch_agent",
  "removable": false, "needs_admin": true, "run_at_load": true, "keep_alive": false, "owner_app": "Microsoft AutoUpdate"}
]})json";

}  // namespace

LensReport SampleModules::lens() { return samples::decode<LensReport>(lensText(), "SampleModules.lens"); }

LargeFilesReport SampleModules::largeFiles() {
  const std::uint64_t now = samples::nowSecs(largestLargeFileAge, "SampleModules.largeFiles");
  return samples::decode<LargeFilesReport>(largeFilesText(now), "SampleModules.largeFiles");
}

DuplicatesReport SampleModules::duplicates() {
  return samples::decode<DuplicatesReport>(duplicatesText, "SampleModules.duplicates");
}

AppsReport SampleModules::apps() { return samples::decode<AppsReport>(appsText(), "SampleModules.apps"); }

StartupReport SampleModules::startup() { return samples::decode<StartupReport>(startupText, "SampleModules.startup"); }

}  // namespace sorvel::kit
