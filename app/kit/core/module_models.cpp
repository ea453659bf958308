/*
 * Decodes the engine's JSON answers into the records of module_models.h: disk jobs, application
 * inventories and startup items. It also derives a large file's last use. Each overload first
 * checks that the value is an object, then reads every field by its snake_case key into the
 * matching member, passing the path `at` along to the json_decode.h helpers. Fields the record
 * keeps as optional go through `optional`, and all others go through `required`. Nested records,
 * such as a report's files or an app's leftovers, have overloads of their own here.
 */
#include "kit/core/module_models.h"

#include "kit/core/json_decode.h"


namespace sorvel::kit {

// Picks the later of the two times. Example: modified 100 and accessed 500 give 500. With only one
// time present, that one is used; with neither, there is no answer.
std::optional<QDateTime> LargeFile::lastUsed() const {
  std::optional<std::uint64_t> latest = modified;
  if (accessed && (!latest || *accessed > *latest)) latest = accessed;
  if (!latest) return std::nullopt;
  return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(*latest), Qt::UTC);
}

// ---- Decoding --------------------------------------------------------------

void decodeJson(const Json& v, LensNode& out, const JsonPath& at) {
  expectObject(v, at);
  required(v, "name", out.name, at);
  required(v, "path", out.path, at);
  required(v, "bytes", out.bytes, at);
  required(v, "files", out.files, at);
  required(v, "is_dir", out.isDir, at);
  // `children` holds nodes of this same type, so a whole size tree decodes from its root node
  // down.
  required(v, "children", out.children, at);
  // Only the folded node carries `other_count`; its presence is what `isOther` tests.
  optional(v, "other_count", out.otherCount, at);
  required(v, "unreadable", out.unreadable, at);
}

void decodeJson(const Json& v, LensReport& out, const JsonPath& at) {
  expectObject(v, at);
  required(v, "root", out.root, at);
  required(v, "total_files", out.totalFiles, at);
  required(v, "unreadable_count", out.unreadableCount, at);
  required(v, "duration_ms", out.durationMs, at);
}

void decodeJson(const Json& v, LargeFile& out, const JsonPath& at) {
  expectObject(v, at);
  required(v, "path", out.path, at);
  required(v, "name", out.name, at);
  required(v, "bytes", out.bytes, at);
  // Either time may be absent; `lastUsed` copes with any mix of the two.
  optional(v, "modified", out.modified, at);
  optional(v, "accessed", out.accessed, at);
  required(v, "kind", out.kind, at);
  required(v, "is_package", out.isPackage, at);
}

void decodeJson(const Json& v, LargeFilesReport& out, const JsonPath& at) {
  expectObject(v, at);
  required(v, "files", out.files, at);
  required(v, "total_count", out.totalCount, at);
  required(v, "total_bytes", out.totalBytes, at);
}

void decodeJson(const Json& v, DupFile& out, const JsonPath& at) {
  expectObject(v, at);
  required(v, "path", out.path, at);
  required(v, "name", out.name, at);
  optional(v, "modified", out.modified, at);
  required(v, "in_downloads", out.inDownloads, at);
  required(v, "keep", out.keep, at);
}

void decodeJson(const Json& v, DupGroup& out, const JsonPath& at) {
  expectObject(v, at);
  required(v, "bytes", out.bytes, at);
  required(v, "hash", out.hash, at);
  required(v, "wasted", out.wasted, at);
  required(v, "files", out.files, at);
}

void decodeJson(const Json& v, DuplicatesReport& out, const JsonPath& at) {
  expectObject(v, at);
  required(v, "groups", out.groups, at);
  required(v, "group_count", out.groupCount, at);
  required(v, "wasted_bytes", out.wastedBytes, at);
}

void decodeJson(const Json& v, TrashReport& out, const JsonPath& at) {
  expectObject(v, at);
  required(v, "removed", out.removed, at);
  required(v, "failures", out.failures, at);
  required(v, "freed_bytes", out.freedBytes, at);
}

void decodeJson(const Json& v, Leftover& out, const JsonPath& at) {
  expectObject(v, at);
  required(v, "path", out.path, at);
  required(v, "kind", out.kind, at);
  required(v, "bytes", out.bytes, at);
  // `matched_by` decides `isCertain`: "bundle_id" and "app_id" count as certain.
  required(v, "matched_by", out.matchedBy, at);
}

void decodeJson(const Json& v, AppInfo& out, const JsonPath& at) {
  expectObject(v, at);
  required(v, "id", out.id, at);
  required(v, "name", out.name, at);
  // Identity, version and publisher can each be missing from the inventory.
  optional(v, "bundle_id", out.bundleId, at);
  optional(v, "version", out.version, at);
  optional(v, "publisher", out.publisher, at);
  required(v, "path", out.path, at);
  required(v, "bytes", out.bytes, at);
  required(v, "is_running", out.isRunning, at);
  required(v, "is_system", out.isSystem, at);
  required(v, "removable", out.removable, at);
  required(v, "leftovers", out.leftovers, at);
  required(v, "leftovers_bytes", out.leftoversBytes, at);
}

void decodeJson(const Json& v, AppsReport& out, const JsonPath& at) {
  expectObject(v, at);
  required(v, "apps", out.apps, at);
  required(v, "total_bytes", out.totalBytes, at);
}

void decodeJson(const Json& v, UninstallReport& out, const JsonPath& at) {
  expectObject(v, at);
  required(v, "status", out.status, at);
  // `reason` is optional, beside the `status` text that is always required.
  optional(v, "reason", out.reason, at);
  required(v, "removed", out.removed, at);
  required(v, "failures", out.failures, at);
  required(v, "freed_bytes", out.freedBytes, at);
}

void decodeJson(const Json& v, StartupItem& out, const JsonPath& at) {
  expectObject(v, at);
  required(v, "id", out.id, at);
  required(v, "name", out.name, at);
  // Only id, name, location, removable and needs_admin are required. Every other startup field may
  // be absent, and a missing flag stays none rather than false.
  optional(v, "label", out.label, at);
  optional(v, "program", out.program, at);
  optional(v, "path", out.path, at);
  required(v, "location", out.location, at);
  required(v, "removable", out.removable, at);
  required(v, "needs_admin", out.needsAdmin, at);
  optional(v, "run_at_load", out.runAtLoad, at);
  optional(v, "keep_alive", out.keepAlive, at);
  optional(v, "owner_app", out.ownerApp, at);
  optional(v, "enabled", out.enabled, at);
  optional(v, "toggleable", out.toggleable, at);
}

void decodeJson(const Json& v, StartupReport& out, const JsonPath& at) {
  expectObject(v, at);
  required(v, "items", out.items, at);
}

void decodeJson(const Json& v, StartupRemoveReport& out, const JsonPath& at) {
  expectObject(v, at);
  required(v, "id", out.id, at);
  required(v, "status", out.status, at);
  // Both `reason` and `error` may be absent; which of them appears depends on the engine's answer.
  optional(v, "reason", out.reason, at);
  optional(v, "error", out.error, at);
}

}  // namespace sorvel::kit
