// The space map's result line is written as it is made; it must read exactly
// as the line of its JSON value would.
#include "cli/forms_disk.h"

#include <limits>

#include <gtest/gtest.h>

#include "cli/dispatch.h"
#include "cli/output.h"

namespace sorvel::cli {
namespace {

// A node whose path is `folder` joined with its name.
lens::LensNode named(std::string name, std::string_view folder, std::uint64_t bytes) {
  lens::LensNode n;
  n.path = folder;
  n.path += '/';
  n.path += name;
  n.name = std::move(name);
  n.bytes = bytes;
  n.files = 1;
  return n;
}

std::string captured(const auto& result) {
  ::testing::internal::CaptureStdout();
  emit_result_line(result);
  return ::testing::internal::GetCapturedStdout();
}

TEST(LensForm, StreamedLineReadsAsTheLineOfItsValue) {
  lens::LensReport r;
  r.root = named("ana", "/home", std::numeric_limits<std::uint64_t>::max());
  r.root.is_dir = true;
  // Text that needs escapes or mending, beside text that does not.
  const std::string odd[] = {"plain", "quote\" and \\ back", "tab\tline\nnul", std::string("zero\0byte", 9),
                             "ctrl\x1f\x7f", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "bad \xff\xfe end",
                             "cut \xe2\x82", "\xed\xa0\x80 surrogate", ""};
  lens::LensNode folder = named("docs", "/home/ana", 5);
  folder.is_dir = true;
  folder.unreadable = true;
  for (const std::string& o : odd) folder.children.push_back(named(o, "/home/ana/docs", 7));
  r.root.children.push_back(std::move(folder));
  // Enough nodes for the line to leave in several blocks.
  for (int i = 0; i < 3000; ++i) r.root.children.push_back(named(std::to_string(i), "/home/ana", 1));
  lens::LensNode others = named("Otros", "/home", 12);
  others.path = "/home/ana";
  others.other_count = 4;
  r.root.children.push_back(std::move(others));
  r.total_files = 3012;
  r.unreadable = {"/home/ana/docs", odd[2], odd[6]};
  r.unreadable_count = 3;
  r.duration_ms = 42;

  for (bool cancelled : {false, true}) {
    r.cancelled = cancelled;
    const std::string want = captured(result_object("lens_report", "report", to_json(r)));
    const std::string got =
        captured(StreamedResult{"lens_report", "report", [&](JsonText& out) { write_json(r, out); }});
    ASSERT_GT(want.size(), 64u * 1024);
    EXPECT_EQ(got, want);
  }
}

}  // namespace
}  // namespace sorvel::cli
