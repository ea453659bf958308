/*
 * Implements the few methods of the engine records and decodes each record from the engine's JSON.
 * Every decoder first checks that the value is an object. It then reads each field under its
 * snake_case key into the matching member, using the `required` or `optional` helper and passing
 * the same path along. Nested records such as a rule's items, its `Localized` texts and its
 * `Blocked` place each have their own overload in this file. The `ScanReport` lookups walk the
 * decoded `rules` in report order.
 */
#include "kit/core/engine_models.h"

#include <QLocale>

#include "kit/core/json_decode.h"

namespace sorvel::kit {

// Only the first preferred language counts, and the prefix test is case-sensitive. For example,
// ["es-ES", "en-US"] gives Spanish, ["en-GB", "es"] gives English, and an empty list falls back to
// Spanish.
QString Localized::textFor(const QStringList& preferredLanguages) const {
  if (!preferredLanguages.isEmpty() && preferredLanguages.first().startsWith(QLatin1String("en"))) return en;
  return es;
}

QString Localized::text() const { return textFor(QLocale::system().uiLanguages()); }

QString title(RuleCategory category) {
  switch (category) {
    case RuleCategory::systemJunk: return QStringLiteral("Sistema");
    case RuleCategory::browser: return QStringLiteral("Navegadores");
    case RuleCategory::developer: return QStringLiteral("Desarrollo");
    case RuleCategory::ai: return QStringLiteral("Inteligencia artificial");
    case RuleCategory::trash: return QStringLiteral("Papelera");
  }
  // Reached only by a value outside the five enumerators, for example one cast from an
  // out-of-range integer; such a value gets an empty title.
  return {};
}

QString title(HealthStatus status) {
  switch (status) {
    case HealthStatus::excellent: return QStringLiteral("Excelente");
    case HealthStatus::good: return QStringLiteral("Buena");
    case HealthStatus::fair: return QStringLiteral("Aceptable");
    case HealthStatus::attention: return QStringLiteral("Requiere atención");
    case HealthStatus::critical: return QStringLiteral("Crítica");
  }
  // As with categories, only a value outside the enumerators lands here, and it gets an empty
  // title.
  return {};
}

// The returned pointer points into `rules`, so it stops being valid once that vector is changed or
// the report is destroyed.
const RuleReport* ScanReport::rule(const QString& ruleId) const {
  for (const auto& r : rules) {
    if (r.ruleId == ruleId) return &r;
  }
  return nullptr;
}

// Returns copies, in report order, so each kept rule's item list is copied too. A rule with 0
// bytes that was blocked by a symlink is left out. A rule with 0 bytes that was blocked by
// permissionDenied is kept.
std::vector<RuleReport> ScanReport::visibleRules() const {
  std::vector<RuleReport> out;
  for (const auto& r : rules) {
    const bool denied = r.blocked && r.blocked->kind == Blocked::Kind::permissionDenied;
    if (r.bytes > 0 || denied) out.push_back(r);
  }
  return out;
}

// ---- Decoding --------------------------------------------------------------

void decodeJson(const Json& v, Localized& out, const JsonPath& at) {
  // The two texts are read under the language keys "es" and "en", which are the same names as the
  // members `text()` chooses between.
  expectObject(v, at);
  required(v, "es", out.es, at);
  required(v, "en", out.en, at);
}

void decodeJson(const Json& v, Blocked& out, const JsonPath& at) {
  expectObject(v, at);
  required(v, "kind", out.kind, at);
  required(v, "path", out.path, at);
}

void decodeJson(const Json& v, ScanItem& out, const JsonPath& at) {
  expectObject(v, at);
  required(v, "path", out.path, at);
  required(v, "name", out.name, at);
  required(v, "bytes", out.bytes, at);
  required(v, "files", out.files, at);
  required(v, "is_dir", out.isDir, at);
  optional(v, "modified", out.modified, at);
}

// The keys here are the wire format: renaming a member is harmless, but changing a key string is
// not. The enum fields pair with the header's `EnumTexts` tables, so "delete" corresponds to
// `Disposal::deleteItems` and "system_junk" to `RuleCategory::systemJunk`.
void decodeJson(const Json& v, RuleReport& out, const JsonPath& at) {
  expectObject(v, at);
  required(v, "rule_id", out.ruleId, at);
  required(v, "category", out.category, at);
  required(v, "title", out.title, at);
  required(v, "description", out.description, at);
  required(v, "safety", out.safety, at);
  required(v, "default_selected", out.defaultSelected, at);
  required(v, "disposal", out.disposal, at);
  required(v, "bytes", out.bytes, at);
  required(v, "files", out.files, at);
  required(v, "item_count", out.itemCount, at);
  required(v, "items", out.items, at);
  required(v, "items_truncated", out.itemsTruncated, at);
  required(v, "running_apps", out.runningApps, at);
  // `blocked` is read with `optional`. `visibleRules` treats a rule without it as one that was not
  // denied.
  optional(v, "blocked", out.blocked, at);
}

// The totals are taken as the engine sent them; they are not recomputed from the rules here.
void decodeJson(const Json& v, ScanReport& out, const JsonPath& at) {
  expectObject(v, at);
  required(v, "platform", out.platform, at);
  required(v, "total_bytes", out.totalBytes, at);
  required(v, "selected_bytes", out.selectedBytes, at);
  required(v, "duration_ms", out.durationMs, at);
  required(v, "rules", out.rules, at);
}

void decodeJson(const Json& v, RuleOutcome& out, const JsonPath& at) {
  expectObject(v, at);
  required(v, "rule_id", out.ruleId, at);
  required(v, "freed_bytes", out.freedBytes, at);
  required(v, "removed", out.removed, at);
  // `skipped` is the only optional field of an outcome; the freed bytes and the removed count are
  // always read.
  optional(v, "skipped", out.skipped, at);
}

void decodeJson(const Json& v, CleanFailure& out, const JsonPath& at) {
  expectObject(v, at);
  required(v, "path", out.path, at);
  required(v, "error", out.error, at);
}

void decodeJson(const Json& v, CleanReport& out, const JsonPath& at) {
  expectObject(v, at);
  required(v, "dry_run", out.dryRun, at);
  required(v, "freed_bytes", out.freedBytes, at);
  required(v, "removed", out.removed, at);
  required(v, "rules", out.rules, at);
  required(v, "failures", out.failures, at);
  required(v, "duration_ms", out.durationMs, at);
}

void decodeJson(const Json& v, SystemInfo& out, const JsonPath& at) {
  expectObject(v, at);
  required(v, "os_name", out.osName, at);
  required(v, "os_version", out.osVersion, at);
  required(v, "host_name", out.hostName, at);
  required(v, "cpu_brand", out.cpuBrand, at);
  required(v, "cpu_cores", out.cpuCores, at);
  required(v, "memory_total", out.memoryTotal, at);
  required(v, "memory_used", out.memoryUsed, at);
  required(v, "disk_total", out.diskTotal, at);
  required(v, "disk_available", out.diskAvailable, at);
  required(v, "uptime_secs", out.uptimeSecs, at);
}

// No range check is made here on `score`, and `reasons` is taken as sent.
void decodeJson(const Json& v, Health& out, const JsonPath& at) {
  expectObject(v, at);
  required(v, "status", out.status, at);
  required(v, "score", out.score, at);
  required(v, "reasons", out.reasons, at);
}

void decodeJson(const Json& v, RuleInfo& out, const JsonPath& at) {
  expectObject(v, at);
  required(v, "id", out.id, at);
  required(v, "category", out.category, at);
  required(v, "title", out.title, at);
}

}  // namespace sorvel::kit
