/*
 * Tests the debloat module on sandboxed homes: the built-in catalogue and its reader, reading and
 * writing the package lists used in place of the Windows package tool, listing preinstalled apps,
 * and remove and restore with their journal under ".sorvel". Windows cases run on a simulated
 * package file written into each home. macOS cases run on bundle folders built by write_bundle,
 * and Linux is expected to list nothing. Test homes never launch the store opener, so the last
 * test checks the opener's own launch with a stub as the only program on PATH.
 */
#include "core/inventory/debloat.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/base/json_read.h"
#include "core/tests/scoped_env.h"
#include "core/tests/temp_home.h"

namespace {

namespace fs = std::filesystem;
namespace debloat = sorvel::debloat;
using sorvel::Env;
using sorvel::Platform;

using namespace sorvel::debloat;
using sorvel::testing_support::InventoryHome;

// Keeps only the ids, in row order, so a whole listing can be compared against one expected
// vector.
std::vector<std::string> ids_of(const std::vector<PreinstalledApp>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.id);
  return out;
}

// Pairs each outcome's id with its status, in the order remove or restore returned them; error
// texts are checked separately where they matter.
std::vector<std::pair<std::string, OutcomeStatus>> statuses(const std::vector<DebloatOutcome>& outcomes) {
  std::vector<std::pair<std::string, OutcomeStatus>> out;
  for (const auto& o : outcomes) out.emplace_back(o.id, o.status);
  return out;
}

// ---- Catalogue -------------------------------------------------------------------

TEST(DebloatCatalogue, HoldsThirtyEightWindowsAndSixMacEntries) {
  const DebloatFile f = debloat::catalogue();
  ASSERT_EQ(f.windows.size(), 38u);
  ASSERT_EQ(f.macos.size(), 6u);
  // Of the 38 Windows entries, exactly 24 carry the recommended flag.
  EXPECT_EQ(std::count_if(f.windows.begin(), f.windows.end(), [](const WinEntry& e) { return e.recommended; }), 24);
  EXPECT_EQ(f.windows.front().prefix, "Microsoft.BingNews");
  EXPECT_EQ(f.windows[7].title.es, "Películas y TV");
  EXPECT_EQ(f.windows[7].title.en, "Movies & TV");
  EXPECT_EQ(f.windows[30].prefix, "king.com.");
  EXPECT_EQ(f.windows.back().prefix, "E046963F.LenovoCompanion");
  EXPECT_EQ(f.macos.front().bundle_id, "com.apple.garageband10");
  EXPECT_EQ(f.macos.back().app_store_id, "1212699939");
  // Each Windows note must read the same in both languages. No prefix may begin another entry's
  // prefix, so a package name can match at most one entry. Comparing addresses skips only the
  // entry compared with itself.
  for (const auto& e : f.windows) {
    EXPECT_EQ(e.note.es, e.note.en) << e.prefix;
    for (const auto& other : f.windows)
      EXPECT_TRUE(&e == &other || other.prefix.rfind(e.prefix, 0) != 0) << e.prefix << " starts " << other.prefix;
  }
}

TEST(DebloatCatalogue, ReaderNeedsEveryKey) {
  // A complete file with empty lists reads without error. Dropping version, notes and macos
  // throws, and so does a note without its English text, so every key is required down to the
  // localized pairs.
  EXPECT_NO_THROW(debloat::read_catalogue(R"({"version":1,"notes":"n","windows":[],"macos":[]})"));
  EXPECT_THROW(debloat::read_catalogue(R"({"windows":[]})"), sorvel::json::ReadError);
  EXPECT_THROW(debloat::read_catalogue(R"({"windows":[{"prefix":"A","title":{"es":"a","en":"a"},"note":{"es":"n"},)"
                              R"("recommended":true}],"macos":[]})"),
               sorvel::json::ReadError);
}

// ---- Package output and the simulated package file ----------------------------------

TEST(Packages, PowerShellOutputReadsAsListThenAsOne) {
  // One package object in the shape PowerShell prints; its null InstallLocation must become an
  // empty optional.
  const std::string one = R"({"Name":"Microsoft.BingNews","PackageFullName":"F","PackageFamilyName":"P","InstallLocation":null})";
  // Surrounding CRLF and spaces are ignored, and a JSON list gives one package per element.
  EXPECT_EQ(packages_from_output("\r\n[" + one + "," + one + "]\r\n").size(), 2u);
  // A bare object, as PowerShell prints for a single result, reads as a list of one.
  const auto single = packages_from_output("  " + one + "\n");
  ASSERT_EQ(single.size(), 1u);
  EXPECT_EQ(single[0].install_location, std::nullopt);
  // Each of these inputs empties the whole answer instead of keeping its good elements: empty
  // text, non-JSON, a duplicated key, or a missing PackageFullName.
  for (const std::string& bad : {std::string(""), std::string("not json"),
                                "[" + one + R"(,{"Name":"A","Name":"B","PackageFullName":"F","PackageFamilyName":"P"}])",
                                "[" + one + R"(,{"Name":"A","PackageFamilyName":"P"}])"})
    EXPECT_TRUE(packages_from_output(bad).empty()) << bad;
  // The simulated file takes only a list.
  EXPECT_THROW(read_package_list(one), sorvel::json::ReadError);
  // Backslashes in the path must come out escaped and an absent location as null. The output is
  // compact, with keys in Name, PackageFullName, PackageFamilyName, InstallLocation order.
  const std::vector<Package> list = {{"N", "N_1_x64__k", "N_k", "C:\\Program Files\\WindowsApps\\N"}, {"M", "M_1", "M_k", std::nullopt}};
  EXPECT_EQ(package_list_text(list),
            R"([{"Name":"N","PackageFullName":"N_1_x64__k","PackageFamilyName":"N_k","InstallLocation":"C:\\Program Files\\WindowsApps\\N"},)"
            R"({"Name":"M","PackageFullName":"M_1","PackageFamilyName":"M_k","InstallLocation":null}])");
}

TEST(Packages, ErrorMarkersAreRemovedFromTheFront) {
  // Only leading markers go, and repeatedly: "ERR:ERR:x" becomes "x" and a bare marker leaves an
  // empty string, while a marker later in the text stays.
  const std::pair<std::string, std::string> cases[] = {
      {"ERR:Access denied", "Access denied"}, {"ERR:ERR:x", "x"}, {"ERR:", ""}, {"plain ERR:", "plain ERR:"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(without_error_markers(in), out) << in;
}

// ---- Listing and journal on test homes ----------------------------------------------

class WindowsHome : public ::testing::Test {
 protected:
  // The simulated list holds catalogue packages, a lower-case weather name, two King games sharing
  // one prefix, and Contoso.Notes. Entries without InstallLocation leave the row's path unset.
  void SetUp() override {
    home.write(".sorvel/sim-appx.json", R"([
      {"Name":"Microsoft.BingNews","PackageFullName":"Microsoft.BingNews_4.1_x64__8wekyb3d8bbwe",
       "PackageFamilyName":"Microsoft.BingNews_8wekyb3d8bbwe","InstallLocation":"C:\\Apps\\News"},
      {"Name":"microsoft.bingweather","PackageFullName":"w_1","PackageFamilyName":"microsoft.bingweather_k"},
      {"Name":"Clipchamp.Clipchamp","PackageFullName":"Clipchamp.Clipchamp_2_x64__yxz","PackageFamilyName":"Clipchamp.Clipchamp_yxz"},
      {"Name":"king.com.CandyCrushSaga","PackageFullName":"king.com.CandyCrushSaga_1_x86__kgqvnymyfvs32",
       "PackageFamilyName":"king.com.CandyCrushSaga_kgqvnymyfvs32"},
      {"Name":"king.com.CandyCrushFriends","PackageFullName":"king.com.CandyCrushFriends_1_x86__kgqvnymyfvs32",
       "PackageFamilyName":"king.com.CandyCrushFriends_kgqvnymyfvs32"},
      {"Name":"Microsoft.MixedReality.Portal","PackageFullName":"mr_1","PackageFamilyName":"Microsoft.MixedReality.Portal_k"},
      {"Name":"Microsoft.BingSearch","PackageFullName":"bs_1","PackageFamilyName":"Microsoft.BingSearch_k"},
      {"Name":"Microsoft.WindowsFeedbackHub","PackageFullName":"fh_1","PackageFamilyName":"Microsoft.WindowsFeedbackHub_k"},
      {"Name":"Microsoft.3DBuilder","PackageFullName":"3d_1","PackageFamilyName":"Microsoft.3DBuilder_k"},
      {"Name":"Contoso.Notes","PackageFullName":"c_1","PackageFamilyName":"Contoso.Notes_k"}
    ])");
  }
  // Sandboxed Windows environment rooted at the temporary home, so every read and write goes to
  // the simulated files there.
  Env env() const { return Env::sandboxed(Platform::windows, home.path()); }
  InventoryHome home;
};

// Eight of the ten packages come back; the lower-case weather package and Contoso.Notes do not
// appear.
TEST_F(WindowsHome, ListsMatchingPackagesSorted) {
  const auto rows = preinstalled(env());
  std::vector<std::string> titles;
  for (const auto& r : rows) titles.push_back(r.title.es);
  // Rows are compared by Spanish title, in the order the listing returns them.
  EXPECT_EQ(titles, (std::vector<std::string>{"3D Builder", "Búsqueda de Bing", "Centro de opiniones",
                                              "Juegos de King (Candy Crush…)", "Juegos de King (Candy Crush…)",
                                              "Noticias", "Portal de realidad mixta", "Clipchamp"}));
  EXPECT_EQ(rows[3].id, "king.com.CandyCrushSaga_kgqvnymyfvs32");  // equal titles keep the listing order
  const auto news = std::find_if(rows.begin(), rows.end(), [](const PreinstalledApp& r) { return r.title.en == "News"; });
  ASSERT_NE(news, rows.end());
  EXPECT_EQ(news->id, "Microsoft.BingNews_8wekyb3d8bbwe");
  // The id is the package family name, and the reinstall link is the store page built from that
  // same name.
  EXPECT_EQ(news->reinstall_url, "ms-windows-store://pdp/?PFN=Microsoft.BingNews_8wekyb3d8bbwe");
  // Windows rows carry no size.
  EXPECT_EQ(news->bytes, std::nullopt);
  EXPECT_TRUE(news->installed && news->recommended && !news->removed_by_sorvel);
  EXPECT_EQ(news->package, "Microsoft.BingNews_4.1_x64__8wekyb3d8bbwe");
  EXPECT_EQ(news->path, "C:\\Apps\\News");
  // Nothing changed, so the listing writes no journal.
  EXPECT_FALSE(fs::exists(home / ".sorvel/debloat-journal.json"));
}

// Takes one package through remove, a listing while removed, restore and a final listing, checking
// the simulated file and the journal after each step.
TEST_F(WindowsHome, RemoveAndRestoreCycle) {
  const Env e = env();
  const std::string id = "Microsoft.BingNews_8wekyb3d8bbwe";
  // Outcomes come back one per requested id and in request order, even for a repeated id and for a
  // package outside the catalogue.
  const auto removed = remove(e, {id, id, "Contoso.Notes_k"});
  EXPECT_EQ(statuses(removed), (std::vector<std::pair<std::string, OutcomeStatus>>{
                                   {id, OutcomeStatus::removed}, {id, OutcomeStatus::failed}, {"Contoso.Notes_k", OutcomeStatus::not_found}}));
  // The second request for the same id finds the package already gone and fails with this message;
  // the first succeeds with no error.
  EXPECT_EQ(removed[1].error, "no está instalado");
  EXPECT_EQ(removed[0].error, std::nullopt);
  // The removed package is gone from the simulated file, which is rewritten after the removal.
  EXPECT_EQ(home.read(".sorvel/sim-appx.json").find("BingNews"), std::string::npos);
  EXPECT_EQ(home.read(".sorvel/sim-appx.json").find(' '), std::string::npos);  // compact form

  // Removal journals the full package name and install folder, so a later restore can put both
  // back.
  const Removed journal = Removed::load(e);
  ASSERT_EQ(journal.entries.size(), 1u);
  EXPECT_EQ(journal.entries[0].package, "Microsoft.BingNews_4.1_x64__8wekyb3d8bbwe");
  EXPECT_EQ(journal.entries[0].path, "C:\\Apps\\News");
  // removed_at is filled from the clock, not left at zero.
  EXPECT_GT(journal.entries[0].removed_at, 1600000000u);

  // While removed, the row stays in the listing as not installed with removed_by_sorvel set, and
  // its path now comes from the journal.
  auto rows = preinstalled(e);
  auto news = std::find_if(rows.begin(), rows.end(), [&](const PreinstalledApp& r) { return r.id == id; });
  ASSERT_NE(news, rows.end());
  EXPECT_TRUE(!news->installed && news->removed_by_sorvel);
  EXPECT_EQ(news->path, "C:\\Apps\\News");
  // Removing an app that is journaled but not installed reports not_found rather than failed.
  EXPECT_EQ(statuses(remove(e, {id})), (std::vector<std::pair<std::string, OutcomeStatus>>{{id, OutcomeStatus::not_found}}));

  // The first restore re-adds the package; the second finds no journal entry left and reports
  // not_found.
  const auto restored = restore(e, {id, id});
  EXPECT_EQ(statuses(restored), (std::vector<std::pair<std::string, OutcomeStatus>>{
                                    {id, OutcomeStatus::restored}, {id, OutcomeStatus::not_found}}));
  // The restored package is appended at the end of the simulated list with its original names and
  // folder.
  const auto packages = installed_packages(e);
  ASSERT_FALSE(packages.empty());
  EXPECT_EQ(packages.back().name, "Microsoft.BingNews");
  EXPECT_EQ(packages.back().full_name, "Microsoft.BingNews_4.1_x64__8wekyb3d8bbwe");
  EXPECT_EQ(packages.back().install_location, "C:\\Apps\\News");
  // A successful restore drops the journal entry.
  EXPECT_TRUE(Removed::load(e).entries.empty());
  rows = preinstalled(e);
  news = std::find_if(rows.begin(), rows.end(), [&](const PreinstalledApp& r) { return r.id == id; });
  ASSERT_NE(news, rows.end());
  EXPECT_TRUE(news->installed && !news->removed_by_sorvel);
}

// Seeds a journal with an installed package, a macOS bundle id and an uninstalled Windows id, then
// checks what a listing keeps.
TEST_F(WindowsHome, JournalIsPrunedAndForeignEntriesStay) {
  const Env e = env();
  // Each entry is id, package, path and removed_at.
  Removed::save(e, Removed{{{"Microsoft.BingNews_8wekyb3d8bbwe", "p", "q", 5},
                            {"com.apple.iMovieApp", std::nullopt, std::nullopt, 6},
                            {"Microsoft.Todos_k", std::nullopt, std::nullopt, 7}}});
  const auto rows = preinstalled(e);
  // The listing itself prunes the entry whose package is installed again and rewrites the journal.
  EXPECT_EQ(Removed::load(e).entries.size(), 2u);  // News is installed again
  const auto todo = std::find_if(rows.begin(), rows.end(), [](const PreinstalledApp& r) { return r.id == "Microsoft.Todos_k"; });
  ASSERT_NE(todo, rows.end());
  EXPECT_TRUE(todo->removed_by_sorvel);
  // The foreign macOS id stays in the journal but never becomes a Windows row.
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const PreinstalledApp& r) { return r.id == "com.apple.iMovieApp"; }), 0);
  // The saved journal uses two-space indentation and writes absent fields as null.
  EXPECT_EQ(home.read(".sorvel/debloat-journal.json"),
            "{\n  \"entries\": [\n    {\n      \"id\": \"com.apple.iMovieApp\",\n      \"package\": null,\n"
            "      \"path\": null,\n      \"removed_at\": 6\n    },\n    {\n      \"id\": \"Microsoft.Todos_k\",\n"
            "      \"package\": null,\n      \"path\": null,\n      \"removed_at\": 7\n    }\n  ]\n}");
  // Restoring without an install folder, or an id the catalogue does not
  // know, can only point at the store.
  EXPECT_EQ(statuses(restore(e, {"Microsoft.Todos_k", "com.apple.iMovieApp"})),
            (std::vector<std::pair<std::string, OutcomeStatus>>{{"Microsoft.Todos_k", OutcomeStatus::store_opened},
                                                                 {"com.apple.iMovieApp", OutcomeStatus::store_opened}}));
  // Opening the store is not a restore, so both entries remain.
  EXPECT_EQ(Removed::load(e).entries.size(), 2u);
}

// An unreadable journal is moved aside under another name instead of being deleted, and the
// listing still works.
TEST_F(WindowsHome, DamagedJournalIsKeptAside) {
  const Env e = env();
  // This entry has no package, path or removed_at.
  home.write(".sorvel/debloat-journal.json", R"({"entries":[{"id":"x"}]})");
  EXPECT_FALSE(preinstalled(e).empty());
  EXPECT_FALSE(fs::exists(home / ".sorvel/debloat-journal.json"));
  const auto aside = home.kept_aside(".sorvel", "debloat-journal.json");
  ASSERT_EQ(aside.size(), 1u);
  // The moved file keeps its original bytes.
  EXPECT_EQ(home.read((".sorvel/" + aside[0].filename().string()).c_str()), R"({"entries":[{"id":"x"}]})");
}

// On Linux no catalogue applies: the listing is empty even with a journaled id, removal reports
// not_found, and restore can only offer the store.
TEST(LinuxHome, ListsNothingWhateverTheJournalHolds) {
  InventoryHome home;
  const Env e = Env::sandboxed(Platform::linux, home.path());
  Removed::save(e, Removed{{{"Microsoft.BingNews_k", std::nullopt, std::nullopt, 1}}});
  EXPECT_TRUE(preinstalled(e).empty());
  EXPECT_EQ(statuses(remove(e, {"Microsoft.BingNews_k"})).front().second, OutcomeStatus::not_found);
  EXPECT_EQ(statuses(restore(e, {"Microsoft.BingNews_k"})).front().second, OutcomeStatus::store_opened);
}

// ---- macOS bundles ------------------------------------------------------------------

void write_bundle(const InventoryHome& home, const std::string& rel, const std::string& bundle_id) {
  // A minimal Info.plist holding only the bundle identifier.
  home.write(rel + "/Contents/Info.plist",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
             "<string>" + bundle_id + "</string></dict></plist>\n");
  // A 10000-byte executable gives the bundle a known minimum size.
  home.write(rel + "/Contents/MacOS/app", std::string(10000, 'x'));
  home.write(rel + "/Contents/_MASReceipt/receipt", "");  // installed from the App Store
}

// Four bundles, but only one is listed. Removal moves it into the test trash, and restore reports
// store_opened without calling the recording opener.
TEST(MacHome, BundlesAreListedRemovedToTheTestTrashAndPointedAtTheStore) {
  InventoryHome home;
  write_bundle(home, "Applications/iMovie.app", "com.apple.iMovieApp");
  write_bundle(home, "Applications/Utilities/Keynote.app", "com.apple.iWork.Keynote");
  write_bundle(home, "Applications/Pages.APP", "com.apple.iWork.Pages");
  write_bundle(home, "Applications/Other.app", "com.example.other");
  const Env e = Env::sandboxed(Platform::macos, home.path());

  const auto rows = preinstalled(e);
  // Only iMovie comes back; Keynote under Utilities, Pages.APP and com.example.other are all left
  // out.
  ASSERT_EQ(ids_of(rows), std::vector<std::string>{"com.apple.iMovieApp"});
  EXPECT_FALSE(rows[0].recommended);
  EXPECT_TRUE(rows[0].installed);
  // macOS rows carry the bundle size, which must count at least the executable written by
  // write_bundle.
  EXPECT_GE(rows[0].bytes.value_or(0), 10000u);
  EXPECT_EQ(rows[0].package, std::nullopt);
  EXPECT_EQ(rows[0].path, (home / "Applications/iMovie.app").string());
  // macOS rows have no package name; the path is the bundle folder and the link is an App Store
  // page.
  EXPECT_EQ(rows[0].reinstall_url, "macappstore://apps.apple.com/app/id408981434");

  EXPECT_EQ(statuses(remove(e, {"com.apple.iMovieApp"})).front().second, OutcomeStatus::removed);
  // A test home moves the bundle into ".sorvel-test-trash" inside the home, with its inner folders
  // intact.
  EXPECT_TRUE(fs::exists(home / ".sorvel-test-trash/iMovie.app/Contents/Info.plist"));
  const auto after = preinstalled(e);
  // The removed bundle is still listed, now flagged removed_by_sorvel.
  ASSERT_EQ(after.size(), 1u);
  EXPECT_TRUE(after[0].removed_by_sorvel);

  std::vector<std::string> opened;
  // Records links instead of launching anything.
  const StoreOpener record = [&](Platform, const std::string& link) { opened.push_back(link); };
  EXPECT_EQ(statuses(restore(e, {"com.apple.iMovieApp"}, record)).front().second, OutcomeStatus::store_opened);
  EXPECT_TRUE(opened.empty());  // never from a test home
  // The journal entry stays, because only the store was offered.
  EXPECT_EQ(Removed::load(e).entries.size(), 1u);
}

// Two failed removals, neither journaled: a refusal while the bundle's executable runs, and a
// failed move to the trash.
TEST(MacHome, RunningOrUnmovableBundlesAreNotCountedAsRemoved) {
  InventoryHome home;
  write_bundle(home, "Applications/Clips.app", "com.apple.clips");
  const Env e = Env::sandboxed(Platform::macos, home.path());

  // A process of the bundle runs: the uninstaller refuses.
  const fs::path exe = home / "Applications/Clips.app/Contents/MacOS/app";
  fs::remove(exe);
  // The bundle's executable is swapped for a copy of sleep and started, so a process runs from
  // inside the bundle during removal.
  fs::copy_file("/bin/sleep", exe);
  std::string prog = exe.string(), arg = "30";
  char* argv[] = {prog.data(), arg.data(), nullptr};
  pid_t pid = -1;
  ASSERT_EQ(::posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ), 0);
  // Removal runs while the process lives; the process is killed and reaped right after, so it
  // cannot outlive the test.
  auto outcome = remove(e, {"com.apple.clips"}).front();
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  EXPECT_EQ(outcome.status, OutcomeStatus::failed);
  // A refusal comes back in this "Some(...)" text form.
  EXPECT_EQ(outcome.error, "Some(\"running\")");

  // The move to the Trash fails: the application is still there.
  home.write(".sorvel-test-trash", "a file where the test trash folder would go");
  // A plain file now sits where the test trash folder must go, so the move cannot happen.
  outcome = remove(e, {"com.apple.clips"}).front();
  EXPECT_EQ(outcome.status, OutcomeStatus::failed);
  EXPECT_FALSE(outcome.error.value_or("").empty());
  // The error here is the move's own message, not the refusal form checked above.
  EXPECT_NE(outcome.error.value_or("").rfind("Some(", 0), 0u) << *outcome.error;  // not a refusal
  EXPECT_TRUE(fs::exists(home / "Applications/Clips.app"));
  // Neither failed attempt reached the journal.
  EXPECT_TRUE(Removed::load(e).entries.empty());
}

// The store opener must not write into the engine's standard output.
TEST(StoreOpener, StartsDetachedWithItsStreamsOnDevNull) {
  // A stub named explorer.exe is the only program the Windows opener can find. It prints to stdout
  // and logs its arguments.
  InventoryHome dir;
  const auto log = dir / "log";
  // The stub writes its log to a temporary file and then moves it into place. The log appears only
  // when complete, so the wait loop never reads half a line.
  const auto tool = dir.write("explorer.exe", "#!/bin/sh\necho LEAKED\necho \"$@\" > \"" + log.string() + ".tmp\"\n"
                                              "/bin/mv \"" + log.string() + ".tmp\" \"" + log.string() + "\"\n");
  fs::permissions(tool, fs::perms::owner_all);
  // The stub is the whole search path: the real opener can never be reached.
  sorvel::testing_support::ScopedEnv scoped;
  scoped.set("PATH", dir.path().string());
  ::testing::internal::CaptureStdout();
  open_store_link(Platform::windows, "ms-windows-store://pdp/?PFN=X_k");
  // The opener starts the stub detached, so the test polls up to 500 times at 10 ms, about five
  // seconds, for the log to appear.
  for (int i = 0; i < 500 && !fs::exists(log); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(dir.read("log"), "ms-windows-store://pdp/?PFN=X_k\n");
  // "LEAKED" must not reach the captured output, so the child's stdout is not the engine's.
  EXPECT_EQ(out, "");
}

}  // namespace
