/*
 * Reads the engine's JSON records of tweaks, the machine, restore points, the journal and
 * preinstalled applications into the structs declared in tweaks.h, with one decodeJson overload
 * per struct. Each overload first checks the value with expectObject, then reads each field by its
 * snake_case key through required or optional, passing the same path `at` to every helper.
 * Overloads reach one another through nested fields: a TweakListing reads a Machine, whose gpus
 * list reads each Gpu, and reads its tweaks rows as TweakStatus. A TweakReport likewise reads a
 * RestorePointReport and its TweakOutcome entries.
 */
#include "kit/core/tweaks.h"

#include "kit/core/json_decode.h"

namespace sorvel::kit {

void decodeJson(const Json& v, TweakStatus& out, const JsonPath& at) {
  expectObject(v, at);
  required(v, "id", out.id, at);
  required(v, "category", out.category, at);
  required(v, "title", out.title, at);
  required(v, "description", out.description, at);
  required(v, "impact", out.impact, at);
  required(v, "reboot", out.reboot, at);
  required(v, "recommended", out.recommended, at);
  required(v, "state", out.state, at);
  required(v, "undoable", out.undoable, at);
  required(v, "needs_admin", out.needsAdmin, at);
  // misfit is the only key of a row read with optional, matching the one std::optional field of
  // TweakStatus.
  optional(v, "misfit", out.misfit, at);
}

void decodeJson(const Json& v, Machine::Gpu& out, const JsonPath& at) {
  expectObject(v, at);
  required(v, "vendor", out.vendor, at);
  required(v, "name", out.name, at);
}

void decodeJson(const Json& v, Machine& out, const JsonPath& at) {
  expectObject(v, at);
  required(v, "os_name", out.osName, at);
  // build and model are the keys read with optional, and they are Machine's two std::optional
  // fields; the other ten keys use required.
  optional(v, "build", out.build, at);
  optional(v, "model", out.model, at);
  required(v, "chassis", out.chassis, at);
  required(v, "has_battery", out.hasBattery, at);
  required(v, "cpu_vendor", out.cpuVendor, at);
  required(v, "cpu_name", out.cpuName, at);
  required(v, "cores", out.cores, at);
  required(v, "threads", out.threads, at);
  // gpus is a JSON list whose elements are Machine::Gpu records, read by the overload above.
  required(v, "gpus", out.gpus, at);
  required(v, "memory_bytes", out.memoryBytes, at);
  required(v, "boot_disk", out.bootDisk, at);
}

void decodeJson(const Json& v, TweakListing& out, const JsonPath& at) {
  expectObject(v, at);
  required(v, "machine", out.machine, at);
  required(v, "tweaks", out.tweaks, at);
}

void decodeJson(const Json& v, TweakOutcome& out, const JsonPath& at) {
  expectObject(v, at);
  required(v, "id", out.id, at);
  required(v, "status", out.status, at);
  optional(v, "error", out.error, at);
  optional(v, "drifted", out.drifted, at);
}

void decodeJson(const Json& v, RestorePointReport& out, const JsonPath& at) {
  expectObject(v, at);
  required(v, "kind", out.kind, at);
  required(v, "status", out.status, at);
  optional(v, "message", out.message, at);
}

void decodeJson(const Json& v, TweakReport& out, const JsonPath& at) {
  expectObject(v, at);
  // restore_point is the only optional key here and fills a std::optional field; the reboot text
  // is one of those listed in EnumTexts<TweakReboot>.
  optional(v, "restore_point", out.restorePoint, at);
  required(v, "outcomes", out.outcomes, at);
  required(v, "reboot", out.reboot, at);
}

void decodeJson(const Json& v, RestorePoint& out, const JsonPath& at) {
  expectObject(v, at);
  required(v, "id", out.id, at);
  required(v, "description", out.description, at);
  optional(v, "created", out.created, at);
}

void decodeJson(const Json& v, RestorePointList& out, const JsonPath& at) {
  expectObject(v, at);
  required(v, "kind", out.kind, at);
  required(v, "supported", out.supported, at);
  required(v, "points", out.points, at);
}

void decodeJson(const Json& v, TweakJournalEntry& out, const JsonPath& at) {
  expectObject(v, at);
  required(v, "tweak_id", out.tweakId, at);
  // applied_at fills a std::uint64_t count of seconds since 1970.
  required(v, "applied_at", out.appliedAt, at);
}

void decodeJson(const Json& v, PreinstalledApp& out, const JsonPath& at) {
  expectObject(v, at);
  required(v, "id", out.id, at);
  required(v, "title", out.title, at);
  required(v, "note", out.note, at);
  required(v, "recommended", out.recommended, at);
  required(v, "installed", out.installed, at);
  required(v, "removed_by_sorvel", out.removedBySorvel, at);
  optional(v, "bytes", out.bytes, at);
  optional(v, "path", out.path, at);
  required(v, "reinstall_url", out.reinstallUrl, at);
}

void decodeJson(const Json& v, DebloatOutcome& out, const JsonPath& at) {
  expectObject(v, at);
  required(v, "id", out.id, at);
  required(v, "status", out.status, at);
  optional(v, "error", out.error, at);
}

}  // namespace sorvel::kit
