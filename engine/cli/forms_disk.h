#pragma once
// JSON forms of the disk-finding records: the space map, large files,
// duplicates and the Trash report. Every key is written; absent values as null.
#include <nlohmann/json.hpp>

#include "cli/json_text.h"
#include "core/disk/dupes.h"
#include "core/disk/files.h"
#include "core/disk/lens.h"

namespace sorvel::cli {

nlohmann::json to_json(const lens::LensNode& node);
nlohmann::json to_json(const lens::LensReport& report);
// The report's text as `to_json(report)` would be written.
void write_json(const lens::LensReport& report, JsonText& out);
nlohmann::json to_json(const files::LargeFile& file);
nlohmann::json to_json(const files::LargeFilesReport& report);
nlohmann::json to_json(const files::TrashReport& report);
nlohmann::json to_json(const dupes::DupFile& file);
nlohmann::json to_json(const dupes::DupGroup& group);
nlohmann::json to_json(const dupes::DuplicatesReport& report);

}  // namespace sorvel::cli
