/*
 * Builds JSON for the disk findings in two ways: to_json functions return nlohmann values for the
 * space map, large files, duplicates and Trash reports, and write_json streams the space-map
 * report straight into a JsonText without building a value tree. The list helper converts a vector
 * by calling the matching to_json for each element, which makes it recurse through the size tree.
 * The streamed writer must emit the same keys in ascending byte order with no spaces, the order
 * and layout in which a default nlohmann object dumps its keys, so that both paths give identical
 * text.
 */
#include "cli/forms_disk.h"

#include "cli/forms_common.h"

namespace sorvel::cli {
namespace {

using json = nlohmann::json;

// Reserves the array's storage once, then converts each element with the to_json overload for T;
// for LensNode children this recurses down the whole subtree.
template <class T>
json list(const std::vector<T>& items) {
  json out = json::array();
  out.get_ref<json::array_t&>().reserve(items.size());
  for (const T& item : items) out.push_back(to_json(item));
  return out;
}

// Plain strings need no overload and are pushed as they are.
json strings(const std::vector<std::string>& items) {
  json out = json::array();
  for (const std::string& s : items) out.push_back(s);
  return out;
}

}  // namespace

// The size tree is built key by key: an initializer list would copy each
// level's children once more for every level above it.
json to_json(const lens::LensNode& node) {
  json out = json::object();
  out["name"] = node.name;
  out["path"] = node.path;
  out["bytes"] = node.bytes;
  out["files"] = node.files;
  out["is_dir"] = node.is_dir;
  // The returned array is a temporary, so the assignment moves the subtree into place instead of
  // copying it.
  out["children"] = list(node.children);
  // Null when the node has no other_count value.
  out["other_count"] = or_null(node.other_count);
  out["unreadable"] = node.unreadable;
  return out;
}

json to_json(const lens::LensReport& report) {
  json out = json::object();
  // The root node expands recursively through list and the node overload.
  out["root"] = to_json(report.root);
  out["total_files"] = report.total_files;
  out["unreadable"] = strings(report.unreadable);
  out["unreadable_count"] = report.unreadable_count;
  out["duration_ms"] = report.duration_ms;
  out["cancelled"] = report.cancelled;
  return out;
}

namespace {

// Keys are written in ascending byte order (bytes, children, files, is_dir, name, other_count,
// path, unreadable), matching a sorted nlohmann object; adding a key means placing it at its
// sorted position here and in to_json.
void write_json(const lens::LensNode& node, JsonText& out) {
  out.raw("{").key("bytes").number(node.bytes).raw(",").key("children").raw("[");
  for (std::size_t i = 0; i < node.children.size(); ++i) {
    // A comma goes before every child but the first; a leaf writes "children":[].
    if (i) out.raw(",");
    write_json(node.children[i], out);
  }
  out.raw("],").key("files").number(node.files).raw(",").key("is_dir").boolean(node.is_dir);
  out.raw(",").key("name").string(node.name).raw(",").key("other_count");
  // Absent other_count is written as null, as or_null does in to_json.
  if (node.other_count) {
    out.number(*node.other_count);
  } else {
    out.null();
  }
  out.raw(",").key("path").string(node.path).raw(",").key("unreadable").boolean(node.unreadable).raw("}");
}

}  // namespace

void write_json(const lens::LensReport& report, JsonText& out) {
  // Report keys also run in ascending order, with the root subtree streamed in its sorted place
  // between duration_ms and total_files.
  out.raw("{").key("cancelled").boolean(report.cancelled).raw(",").key("duration_ms").number(report.duration_ms);
  out.raw(",").key("root");
  write_json(report.root, out);
  out.raw(",").key("total_files").number(report.total_files).raw(",").key("unreadable").raw("[");
  for (std::size_t i = 0; i < report.unreadable.size(); ++i) {
    // Paths go through JsonText::string, which escapes or mends text that cannot be written as it
    // is.
    if (i) out.raw(",");
    out.string(report.unreadable[i]);
  }
  out.raw("],").key("unreadable_count").number(report.unreadable_count).raw("}");
}

// Every pair has a string key, so the initializer list forms an object; modified and accessed are
// null when absent.
json to_json(const files::LargeFile& file) {
  return json{{"path", file.path},
              {"name", file.name},
              {"bytes", file.bytes},
              {"modified", or_null(file.modified)},
              {"accessed", or_null(file.accessed)},
              {"kind", std::string(files::kind_name(file.kind))},
              {"is_package", file.is_package}};
}

json to_json(const files::LargeFilesReport& report) {
  // Each LargeFile goes through the overload above.
  return json{{"files", list(report.files)},
              {"total_count", report.total_count},
              {"total_bytes", report.total_bytes},
              {"scanned_files", report.scanned_files},
              {"duration_ms", report.duration_ms},
              {"cancelled", report.cancelled}};
}

json to_json(const files::TrashReport& report) {
  json failures = json::array();
  // Each failure is written inline as a path and error object.
  for (const clean::Failure& f : report.failures) failures.push_back(json{{"path", f.path}, {"error", f.error}});
  return json{{"removed", strings(report.removed)},
              {"failures", failures},
              {"freed_bytes", report.freed_bytes},
              {"cancelled", report.cancelled}};
}

json to_json(const dupes::DupFile& file) {
  return json{{"path", file.path},
              {"name", file.name},
              {"modified", or_null(file.modified)},
              {"in_downloads", file.in_downloads},
              {"keep", file.keep}};
}

// A group's files go through the DupFile overload, each carrying its own keep flag.
json to_json(const dupes::DupGroup& group) {
  return json{{"bytes", group.bytes}, {"hash", group.hash}, {"files", list(group.files)}, {"wasted", group.wasted}};
}

// Each group is converted by the DupGroup overload, files included.
json to_json(const dupes::DuplicatesReport& report) {
  return json{{"groups", list(report.groups)},
              {"group_count", report.group_count},
              {"wasted_bytes", report.wasted_bytes},
              {"scanned_files", report.scanned_files},
              {"hashed_files", report.hashed_files},
              {"duration_ms", report.duration_ms},
              {"cancelled", report.cancelled}};
}

}  // namespace sorvel::cli
