// The tools page's rules: which tools a search shows and in what order, the
// favourites as stored, and where each tool's button leads.
#include "kit/tools/tools.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "fake_engine.h"
#include "fake_permissions.h"
#include "own_machine.h"
#include "kit/core/feedback.h"
#include "kit/core/settings.h"
#include "kit/shell/app_model.h"
#include "test_env.h"

namespace sorvel::kit {
namespace {

using T = Tool;

// Maps each tool to its id text, so the comparisons below show readable names when they fail.
QStringList ids(const std::vector<Tool>& list) {
  QStringList out;
  for (Tool t : list) out << tools::id(t);
  return out;
}

// Matching ignores case but not accents, and the query is not trimmed: "cache" finds nothing
// because the texts write "caché", and a lone blank matches every tool because each text has one.
TEST(ToolsSearch, TitlesAndDetailsIgnoringCaseButNotAccents) {
  const struct {
    const char* query;
    std::vector<Tool> shown;
  } rows[] = {
      {"papelera", {T::trash}},
      {"SPOTLIGHT", {T::spotlight}},
      {"abrir con", {T::launchServices}},
      {"cache", {}},  // the texts spell it with an accent
      {"caché", {T::dns, T::fonts}},
      {" ", {tools::allCases.begin(), tools::allCases.end()}},  // not trimmed: every text has a blank
      {"", {tools::allCases.begin(), tools::allCases.end()}},
      {"spotlight ", {}},  // the blank is kept
  };
  for (const auto& row : rows) {
    // No favourites are passed, so each expected list is in plain catalogue order.
    EXPECT_EQ(ids(tools::visible(QString::fromUtf8(row.query), {})), ids(row.shown)) << row.query;
  }
}

TEST(ToolsSearch, FavouritesComeFirstInCatalogueOrder) {
  // The favourites come first in catalogue order, not in the order given, and the unknown id
  // "nothing" is dropped: spotlight, screenCleaning and dns become screenCleaning, dns, spotlight,
  // followed by the other five tools.
  EXPECT_EQ(ids(tools::visible(QString(), {"spotlight", "screenCleaning", "dns", "nothing"})),
            (QStringList{"screenCleaning", "dns", "spotlight", "tuneup", "trash", "quickLook", "launchServices",
                         "fonts"}));
  // The search filters first and the favourites only reorder what is left: "caché" keeps dns and
  // fonts, and fonts moves ahead as a favourite.
  EXPECT_EQ(ids(tools::visible(QStringLiteral("caché"), {"fonts"})), (QStringList{"fonts", "dns"}));
}

class ToolsFavorites : public ::testing::Test {
 protected:
  // Rewrites settings.json and builds a new Settings on it, so each call starts from exactly the
  // given json.
  Settings& with(const QByteArray& json) {
    testing::writeFile(dir.filePath(QStringLiteral("settings.json")), json);
    settings = std::make_unique<Settings>(dir.filePath(QStringLiteral("settings.json")));
    return *settings;
  }
  // "<absent>" tells a missing key apart from a stored empty text.
  QString stored() const { return settings->text(SettingsKey::toolsFavorites).value_or(QStringLiteral("<absent>")); }

  QTemporaryDir dir;
  std::unique_ptr<Settings> settings;
};

TEST_F(ToolsFavorites, ReadAndWrite) {
  // A missing key gives the default {screenCleaning}, while an empty text gives no favourites at
  // all.
  EXPECT_EQ(tools::favorites(with("{}")), QSet<QString>{"screenCleaning"});
  EXPECT_EQ(tools::favorites(with(R"({"tools.favorites": ""})")), QSet<QString>{});
  // Empty pieces between commas are skipped, and unknown ids such as "foo" are kept.
  EXPECT_EQ(tools::favorites(with(R"({"tools.favorites": ",,trash,,foo"})")), (QSet<QString>{"trash", "foo"}));
  tools::toggleFavorite(*settings, T::dns);
  // Adding dns to {trash, foo} stores the ids sorted and joined by commas.
  EXPECT_EQ(stored(), QStringLiteral("dns,foo,trash"));

  // From the default: stored sorted; taking the last one out stores the
  // empty text, and the default does not come back.
  with("{}");
  // The first toggle starts from the default set, so spotlight joins screenCleaning rather than
  // replacing it.
  tools::toggleFavorite(*settings, T::spotlight);
  tools::toggleFavorite(*settings, T::dns);
  EXPECT_EQ(stored(), QStringLiteral("dns,screenCleaning,spotlight"));
  // Each of these is already a favourite, so toggling removes all three.
  for (Tool t : {T::dns, T::spotlight, T::screenCleaning}) tools::toggleFavorite(*settings, t);
  EXPECT_EQ(stored(), QString());
  EXPECT_TRUE(tools::favorites(*settings).isEmpty());
}

class ToolsPerform : public ::testing::Test {
 protected:
  // PATH puts the stub folder ahead of /usr/bin and /bin, so the update-desktop-database written
  // below, which only exits 0, is the one found.
  ToolsPerform()
      : path("PATH", (bin.path() + QStringLiteral(":/usr/bin:/bin")).toUtf8()),
        data("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8()) {
    QDir().mkpath(dir.filePath(QStringLiteral("data")));
    // The fake engine answers the scan, rules and system calls with one result line each.
    fake.setStdout(QStringLiteral("scan"), testing::resultLine(QStringLiteral("scan_report")));
    fake.setStdout(QStringLiteral("rules"), testing::resultLine(QStringLiteral("rules")));
    fake.setStdout(QStringLiteral("system"), testing::resultLine(QStringLiteral("system")));
    const QString tool = bin.filePath(QStringLiteral("update-desktop-database"));
    testing::writeFile(tool, "#!/bin/sh\nexit 0\n");
    QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  AppModel& model() {
    // Built on first use, after a test has set the permission fields it needs; the module starts
    // at tools so a test can see whether perform leaves it.
    if (!model_) {
      settings = std::make_unique<Settings>(dir.filePath(QStringLiteral("settings.json")));
      feedback = std::make_unique<Feedback>(*settings, std::make_shared<SoundLog>());
      model_ = std::make_unique<AppModel>(HistoryStore::open(dir.filePath(QStringLiteral("Sorvel.store"))),
                                          fake.client(), machine.services(settings.get(), feedback.get(), permissions));
      model_->setModule(Module::tools);
    }
    return *model_;
  }
  bool scanning() { return model().session().phase().is(CleanupPhase::Kind::scanning); }
  void perform(Tool tool) {
    // Records the lock flag each time the screen cleaning starts.
    tools::perform(model(), tool, [this](bool lock) { cleanings << lock; });
  }

  QTemporaryDir bin;
  QTemporaryDir dir;
  testing::OwnMachine machine;
  // Declared after bin and dir because its initializer reads their paths, and members are built in
  // declaration order.
  testing::EnvVar path;
  testing::EnvVar data;
  testing::FakeEngine fake;
  std::shared_ptr<testing::FakePermissions> permissions = std::make_shared<testing::FakePermissions>();
  std::unique_ptr<Settings> settings;
  std::unique_ptr<Feedback> feedback;
  std::unique_ptr<AppModel> model_;
  QList<bool> cleanings;
};

TEST_F(ToolsPerform, ScreenCleaningAsksForTheTrustFirst) {
  perform(T::screenCleaning);
  // Without the trust nothing starts; only the single accessibility step is shown.
  EXPECT_TRUE(cleanings.isEmpty());
  EXPECT_EQ(model().onboarding(), OnboardingStep::accessibility);
  EXPECT_TRUE(model().onboardingIsSingle());
}

TEST_F(ToolsPerform, ScreenCleaningWithTheTrustLocksTheKeyboard) {
  permissions->trusted = true;
  perform(T::screenCleaning);
  EXPECT_EQ(cleanings, QList<bool>{true});
  EXPECT_FALSE(model().onboarding().has_value());
}

TEST_F(ToolsPerform, TrashWithoutDiskAccessShowsItsCardAndStays) {
  perform(T::trash);
  EXPECT_EQ(model().onboarding(), OnboardingStep::diskAccess);
  EXPECT_EQ(model().module(), Module::tools);
  EXPECT_FALSE(scanning());
}

TEST_F(ToolsPerform, TrashAndTuneUpOpenTheirModuleAndScan) {
  permissions->fullDiskAccess = true;
  perform(T::trash);
  EXPECT_EQ(model().module(), Module::cleanup);
  EXPECT_TRUE(scanning());
  // The scan must finish before the next tool is performed.
  ASSERT_TRUE(testing::waitUntil([&] { return !scanning(); }));
  perform(T::tuneup);
  EXPECT_EQ(model().module(), Module::tuneup);
  EXPECT_TRUE(scanning());
  ASSERT_TRUE(testing::waitUntil([&] { return !scanning(); }));
}

TEST_F(ToolsPerform, AMaintenanceToolRunsItsJobForThePage) {
  perform(T::launchServices);
  using S = MaintenanceSession::ToolState;
  EXPECT_EQ(model().maintenance().toolStates().value(MaintenanceTask::launchServices), S::running);
  EXPECT_EQ(model().module(), Module::tools);
  ASSERT_TRUE(testing::waitUntil(
      [&] { return model().maintenance().toolStates().value(MaintenanceTask::launchServices) != S::running; }, 30000));
  EXPECT_EQ(model().maintenance().toolStates().value(MaintenanceTask::launchServices), S::done);
  EXPECT_TRUE(model().maintenance().phase().is(MaintenancePhaseKind::idle));
}

}  // namespace
}  // namespace sorvel::kit
