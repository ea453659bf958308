// Cleanup samples: a scan, the clean of its default selection, the system.
#include "kit/samples/sample_support.h"
#include "kit/samples/samples.h"

namespace sorvel::kit {

// Passes the view's size explicitly because a string_view need not end in a null character. The
// size is cast to qsizetype, which is what QString::fromUtf8 takes.
QString SampleUser::home() {
  return QString::fromUtf8(samples::home.data(), static_cast<qsizetype>(samples::home.size()));
}

namespace {

// The default selection takes the four ready default rules (12410000000
// bytes); Chrome's rule is held back by the running browser, the review rule
// is off by default and the Trash found nothing because it could not be read.
constexpr std::string_view scanText = R"json({
 "platform": "macos", "total_bytes": 14862000000, "selected_bytes": 12410000000, "duration_ms": 6120,
 "rules": [
  {"rule_id": "ai.ollama", "category": "ai",
   "title": {"es": "Modelos de Ollama", "en": "Ollama models"},
   "description": {"es": "Modelos de lenguaje locales de Ollama. Revísalos antes de borrarlos.", "en": "Local language models from Ollama."},
   "safety": "review", "default_selected": false, "disposal": "trash",
   "bytes": 2452000000, "files": 6, "item_count": 1, "items_truncated": false, "running_apps": [], "blocked": null,
   "items": [
    {"path": "/Users/marta/.ollama/models", "name": "models", "bytes": 2452000000, "files": 6, "is_dir": true, "modified": 1790000000}]},
  {"rule_id": "browser.chrome", "category": "browser",
   "title": {"es": "Caché de Google Chrome", "en": "Google Chrome cache"},
   "description": {"es": "Archivos temporales de páginas web y del motor gráfico de Chrome.", "en": "Temporary web files from Chrome."},
   "safety": "safe", "default_selected": true, "disposal": "delete",
   "bytes": 486000000, "files": 2210, "item_count": 2, "items_truncated": false, "running_apps": ["Google Chrome"], "blocked": null,
   "items": [
    {"path": "/Users/marta/Library/Application Support/Google/Chrome/Default/Code Cache/js", "name": "js", "bytes": 401000000, "files": 1900, "is_dir": true, "modified": 1790000000},
    {"path": "/Users/marta/Library/Application Support/Google/Chrome/Default/GPUCache/data_1", "name": "data_1", "bytes": 85000000, "files": 1, "is_dir": false, "modified": 1790000000}]},
  {"rule_id": "dev.xcode_derived_data", "category": "developer",
   "title": {"es": "Datos derivados de Xcode", "en": "Xcode derived data"},
   "description": {"es": "Compilaciones intermedias. Xcode las vuelve a crear en la próxima compilación.", "en": "Intermediate builds."},
   "safety": "safe", "default_selected": true, "disposal": "delete",
   "bytes": 4210000000, "files": 81200, "item_count": 3, "items_truncated": false, "running_apps": [], "blocked": null,
   "items": [
    {"path": "/Users/marta/Library/Developer/Xcode/DerivedData/Recetas-abc", "name": "Recetas-abc", "bytes": 2900000000, "files": 50100, "is_dir": true, "modified": 1790000000},
    {"path": "/Users/marta/Library/Developer/Xcode/DerivedData/Notas-def", "name": "Notas-def", "bytes": 1100000000, "files": 28000, "is_dir": true, "modified": 1789000000},
    {"path": "/Users/marta/Library/Developer/Xcode/DerivedData/ModuleCache.noindex", "name": "ModuleCache.noindex", "bytes": 210000000, "files": 3100, "is_dir": true, "modified": 1788000000}]},
  {"rule_id": "dev.npm_cache", "category": "developer",
   "title": {"es": "Caché de npm", "en": "npm cache"},
   "description": {"es": "Paquetes descargados por npm. Se vuelven a descargar cuando hacen falta.", "en": "Packages downloaded by npm."},
   "safety": "safe", "default_selected": true, "disposal": "delete",
   "bytes": 2130000000, "files": 40100, "item_count": 1, "items_truncated": false, "running_apps": [], "blocked": null,
   "items": [
    {"path": "/Users/marta/.npm/_cacache", "name": "_cacache", "bytes": 2130000000, "files": 40100, "is_dir": true, "modified": 1790000000}]},
  {"rule_id": "system.user_caches", "category": "system_junk",
   "title": {"es": "Cachés de usuario", "en": "User caches"},
   "description": {"es": "Archivos temporales que las apps guardan para ir más rápido. Se vuelven a crear solos.", "en": "Temporary files apps keep."},
   "safety": "safe", "default_selected": true, "disposal": "delete",
   "bytes": 5980000000, "files": 96000, "item_count": 4, "items_truncated": false, "running_apps": [], "blocked": null,
   "items": [
    {"path": "/Users/marta/Library/Caches/com.spotify.client", "name": "com.spotify.client", "bytes": 2180000000, "files": 4600, "is_dir": true, "modified": 1790000000},
    {"path": "/Users/marta/Library/Caches/Homebrew", "name": "Homebrew", "bytes": 1520000000, "files": 1600, "is_dir": true, "modified": 1790000000},
    {"path": "/Users/marta/Library/Caches/Google", "name": "Google", "bytes": 1630000000, "files": 86700, "is_dir": true, "modified": 1790000000},
    {"path": "/Users/marta/Library/Caches/pip", "name": "pip", "bytes": 650000000, "files": 3100, "is_dir": true, "modified": 1790000000}]},
  {"rule_id": "system.user_logs", "category": "system_junk",
   "title": {"es": "Registros de usuario", "en": "User logs"},
   "description": {"es": "Registros de actividad e informes de fallos de las apps.", "en": "Activity logs and crash reports."},
   "safety": "safe", "default_selected": true, "disposal": "delete",
   "bytes": 90000000, "files": 420, "item_count": 2, "items_truncated": false, "running_apps": [], "blocked": null,
   "items": [
    {"path": "/Users/marta/Library/Logs/DiagnosticReports", "name": "DiagnosticReports", "bytes": 61000000, "files": 380, "is_dir": true, "modified": 1790000000},
    {"path": "/Users/marta/Library/Logs/Homebrew", "name": "Homebrew", "bytes": 29000000, "files": 40, "is_dir": true, "modified": 1790000000}]},
  {"rule_id": "trash.user", "category": "trash",
   "title": {"es": "Papelera", "en": "Trash"},
   "description": {"es": "Lo que ya está en la papelera. Se borra para siempre.", "en": "What is already in the Trash."},
   "safety": "safe", "default_selected": true, "disposal": "delete",
   "bytes": 0, "files": 0, "item_count": 0, "items_truncated": false, "running_apps": [],
   "blocked": {"kind": "permission_denied", "path": "/Users/marta/.Trash"},
   "items": []}
 ]})json";

// The clean of the scan's default selection: Chrome's rule was skipped
// because the browser was running.
constexpr std::string_view cleanText = R"json({
 "dry_run": false, "freed_bytes": 12410000000, "removed": 11, "duration_ms": 2300,
 "rules": [{"rule_id": "browser.chrome", "freed_bytes": 0, "removed": 0, "skipped": "app_running:Google Chrome"}],
 "failures": [{"path": "/Users/marta/Library/Caches/com.spotify.client/Data", "error": "in use"}]})json";

// A fixed machine description: 17179869184 bytes of memory is 16 × 2^30, and 97717694045 of
// 494384795648 disk bytes free is about 20%. Uptime is zero.
constexpr std::string_view systemText = R"json({
 "os_name": "macOS", "os_version": "27.0", "host_name": "Mac", "cpu_brand": "Apple M1 Pro", "cpu_cores": 8,
 "memory_total": 17179869184, "memory_used": 9200000000,
 "disk_total": 494384795648, "disk_available": 97717694045, "uptime_secs": 0})json";

}  // namespace

// Decodes anew on every call, so callers get their own ScanReport. A text that drifts from the
// wire format reaches qFatal naming "SampleReport.report". The source_location default is taken at
// this call, so the message also names this file. The selected_bytes figure is the sum of the four
// ready default rules: 4210000000 + 2130000000 + 5980000000 + 90000000 = 12410000000.
ScanReport SampleReport::report() { return samples::decode<ScanReport>(scanText, "SampleReport.report"); }

// The clean frees the same 12410000000 bytes the scan selected, because the browser rule, skipped
// with an "app_running:" reason, frees 0. Its failure entry names a path inside the user-caches
// rule.
CleanReport SampleReport::clean() { return samples::decode<CleanReport>(cleanText, "SampleReport.clean"); }

// Same decoding path as the other two texts, failing with the "SampleReport.system" name.
SystemInfo SampleReport::system() { return samples::decode<SystemInfo>(systemText, "SampleReport.system"); }

// Needs no text: the status is passed through as given, with the score fixed at 80 and an empty
// reason list, so one sample can show any health state.
Health SampleReport::health(HealthStatus status) { return Health{status, 80, {}}; }

}  // namespace sorvel::kit
