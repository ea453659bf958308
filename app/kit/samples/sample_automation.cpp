// Automation samples: the tweak listing with its machine, the journal,
// restore points, an apply report, preinstalled applications and the
// lightening tab's login items.
#include <string>
#include <string_view>

#include "kit/samples/sample_support.h"
#include "kit/samples/samples.h"

namespace sorvel::kit {
namespace {

// ---- Tweak listing -----------------------------------------------------------

// One tweak of low impact without administrator rights; both languages carry
// the Spanish text.
Json tweak(const char* id, const char* category, const char* title, const char* description, const char* reboot,
           bool recommended, const char* state, bool undoable) {
  return {{"id", id},
          {"category", category},
          {"title", {{"es", title}, {"en", title}}},
          {"description", {{"es", description}, {"en", description}}},
          {"impact", "low"},
          {"reboot", reboot},
          {"recommended", recommended},
          {"state", state},
          {"undoable", undoable},
          {"needs_admin", false}};
}

// Three tweaks are suggested (recommended and not applied); the path bar is
// recommended but already applied, and is the one entry of the journal.
std::string listingText() {
  const Json machine = Json::parse(R"json({
   "os_name": "macOS 26.1", "build": null, "model": "MacBookPro18,3", "chassis": "laptop", "has_battery": true,
   "cpu_vendor": "apple", "cpu_name": "Apple M3 Pro", "cores": 12, "threads": 12,
   "gpus": [{"vendor": "apple", "name": "Apple M3 Pro"}], "memory_bytes": 19327352832, "boot_disk": "ssd"})json");
  const Json tweaks = Json::array({
      tweak("mac.interface.show_extensions", "interface", "Ver las extensiones de archivo",
            "Finder muestra el nombre completo de cada archivo, también la extensión.", "relaunch", true, "not_applied",
            false),
      tweak("mac.interface.path_bar", "interface", "Barra de ruta en Finder",
            "Finder muestra abajo la carpeta en la que estás y las que la contienen.", "relaunch", true, "applied",
            true),
      tweak("mac.privacy.no_ds_store", "privacy", "Sin archivos .DS_Store en red y USB",
            "Finder deja de dejar archivos ocultos .DS_Store en carpetas compartidas y memorias USB.", "none", true,
            "not_applied", false),
      tweak("mac.privacy.personalized_ads_off", "privacy", "Sin anuncios personalizados de Apple",
            "Apple deja de usar tus datos para personalizar los anuncios del App Store y Noticias.", "none", true,
            "not_applied", false),
      tweak("mac.interface.status_bar", "interface", "Barra de estado en Finder",
            "Finder muestra cuántos elementos hay y el espacio libre del disco.", "relaunch", false, "not_applied",
            false),
      tweak("mac.interface.folders_first", "interface", "Carpetas primero",
            "Al ordenar por nombre, Finder pone las carpetas antes que los archivos.", "relaunch", false, "applied",
            false),
      tweak("mac.interface.dock_no_recents", "interface", "Dock sin apps recientes",
            "El Dock deja de añadir una sección con las apps que abriste hace poco.", "relaunch", false, "not_applied",
            false),
      tweak("mac.performance.minimize_scale", "performance", "Minimizar con escala",
            "Las ventanas se minimizan con el efecto Escala, más rápido que Genio.", "relaunch", false, "not_applied",
            false),
      tweak("mac.performance.window_animations_off", "performance", "Ventanas sin animación al abrirse",
            "Las ventanas nuevas aparecen al momento, sin crecer desde el centro.", "none", false, "not_applied",
            false),
      tweak("mac.performance.quick_sheets", "performance", "Paneles al instante",
            "Los paneles de guardar e imprimir aparecen sin la animación de despliegue.", "none", false, "not_applied",
            false),
      tweak("mac.interface.save_to_disk", "interface", "Guardar en el Mac por defecto",
            "Los documentos nuevos se guardan en el Mac en vez de en iCloud, salvo que elijas otra cosa.", "none",
            false, "not_applied", false),
      tweak("mac.interface.time_machine_no_prompt", "interface", "Sin ofrecer discos nuevos a Time Machine",
            "Al conectar un disco, macOS deja de preguntar si quieres usarlo para copias.", "none", false,
            "not_applied", false),
  });
  return Json{{"machine", machine}, {"tweaks", tweaks}}.dump();
}

// ---- Fixed texts ---------------------------------------------------------------

constexpr std::string_view journalText =
    R"json([{"tweak_id": "mac.interface.path_bar", "applied_at": 1793200000}])json";

constexpr std::string_view restorePointsText = R"json({"kind": "apfs_snapshot", "supported": true, "points": [
 {"id": "com.apple.TimeMachine.2026-10-28-091512.local", "description": "Instantánea local de Time Machine",
  "created": "2026-10-28T09:15:12"}]})json";

constexpr std::string_view reportText = R"json({
 "restore_point": {"kind": "apfs_snapshot", "status": "created"},
 "outcomes": [
  {"id": "mac.interface.show_extensions", "status": "applied"},
  {"id": "mac.privacy.no_ds_store", "status": "applied"},
  {"id": "mac.privacy.personalized_ads_off", "status": "applied"}],
 "reboot": "relaunch"})json";

// Keynote is the one application the program has already removed.
constexpr std::string_view preinstalledText = R"json([
 {"id": "com.apple.garageband10", "title": {"es": "GarageBand", "en": "GarageBand"},
  "note": {"es": "Estudio de música de Apple. Con su biblioteca de sonidos ocupa varios GB.", "en": ""},
  "recommended": false, "installed": true, "removed_by_sorvel": false, "bytes": 3120000000,
  "path": "/Applications/GarageBand.app", "reinstall_url": "macappstore://apps.example.com/app/id682658836"},
 {"id": "com.apple.iMovieApp", "title": {"es": "iMovie", "en": "iMovie"},
  "note": {"es": "Editor de vídeo de Apple.", "en": ""},
  "recommended": false, "installed": true, "removed_by_sorvel": false, "bytes": 3480000000,
  "path": "/Applications/iMovie.app", "reinstall_url": "macappstore://apps.example.com/app/id408981434"},
 {"id": "com.apple.iWork.Keynote", "title": {"es": "Keynote", "en": "Keynote"},
  "note": {"es": "Presentaciones de Apple.", "en": ""},
  "recommended": false, "installed": false, "removed_by_sorvel": true, "bytes": null,
  "path": "/Applications/Keynote.app", "reinstall_url": "macappstore://apps.example.com/app/id409183694"}
])json";

// ---- Login items -----------------------------------------------------------------

// Only the user's own launch agents can be removed; anything else needs
// administrator rights.
Json loginItem(const char* label, const char* name, const char* ownerApp, bool enabled, bool toggleable,
               std::string_view location = "user_launch_agent") {
  const bool userAgent = location == "user_launch_agent";
  return {{"id", label},
          {"name", name},
          {"label", label},
          {"program", nullptr},
          {"path", nullptr},
          {"location", std::string(location)},
          {"removable", userAgent},
          {"needs_admin", !userAgent},
          {"run_at_load", true},
          {"keep_alive", false},
          {"owner_app", ownerApp ? Json(ownerApp) : Json(nullptr)},
          {"enabled", enabled},
          {"toggleable", toggleable}};
}

std::string startupText() {
  return Json::array({
                         loginItem("com.spotify.webhelper", "Spotify", "Spotify", true, true),
                         loginItem("com.hnc.Discord.ShipIt", "Discord", "Discord", true, true),
                         loginItem("com.valvesoftware.steamclean", "Steam", "Steam", false, true),
                         loginItem("com.google.GoogleUpdater.wake", "GoogleUpdater", nullptr, true, true),
                         loginItem("com.adobe.ARMDCHelper", "Adobe Acrobat Update", nullptr, true, false,
                                   "system_launch_daemon"),
                     })
      .dump();
}

}  // namespace

TweakListing SampleAutomation::listing() {
  return samples::decode<TweakListing>(listingText(), "SampleAutomation.listing");
}

const std::vector<TweakJournalEntry>& SampleAutomation::journal() {
  static const std::vector<TweakJournalEntry> journal = []() -> std::vector<TweakJournalEntry> {
    try {
      return decodeJsonText<std::vector<TweakJournalEntry>>(journalText);
    } catch (const std::exception&) {
      return {};
    }
  }();
  return journal;
}

RestorePointList SampleAutomation::restorePoints() {
  return samples::decode<RestorePointList>(restorePointsText, "SampleAutomation.restorePoints");
}

TweakReport SampleAutomation::report() { return samples::decode<TweakReport>(reportText, "SampleAutomation.report"); }

std::vector<PreinstalledApp> SampleAutomation::preinstalled() {
  return samples::decode<std::vector<PreinstalledApp>>(preinstalledText, "SampleAutomation.preinstalled");
}

std::vector<StartupItem> SampleAutomation::startup() {
  return samples::decode<std::vector<StartupItem>>(startupText(), "SampleAutomation.startup");
}

}  // namespace sorvel::kit
