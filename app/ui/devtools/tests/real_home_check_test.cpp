// The pages that show what a scan found, with what a real home gives them
// instead of the samples: the built engine scans a home made under /tmp as
// a Linux desktop's looks after a few years (the caches of browsers and
// tools, long file and application names, big downloads, copies of the same
// photo, login items, a history of cleanings), and each page that shows a
// result is shown in the main window at its default size and at its least,
// and at its least width only, where it must be whole
// (ui/devtools/layout_check.h); the apps page's list column stays 380 px
// wide with the longest application name whole in it. The machine is the
// engine's own on a test home; the defences and the privacy grants, which a
// home does not hold, are the samples'.
//
// With SORVEL_GRAB_DIR set, every page is written there as
// real-home-<page>-<width>x<height>.png.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScrollArea>
#include <QScrollBar>
#include <QScopeGuard>
#include <QTimeZone>

#include "kit/core/history.h"
#include "kit/core/wall_clock.h"
#include "kit/protection/protection_session.h"
#include "kit/shell/page_stage.h"
#include "kit/speed/maintenance_session.h"
#include "ui/apps/apps_results.h"
#include "ui/devtools/layout_check.h"
#include "ui/devtools/painted_text.h"
#include "ui/shell/main_window.h"
#include "ui/shell/module_page.h"
#include "ui/speed/speed_results.h"
#include "ui/tests/grab/grab.h"

namespace sorvel::devtools {
namespace {

using grab::GrabSetup;
using grab::settle;
using grab::ShellRig;
using kit::Module;

// A file of `bytes` under `home`, last opened and changed `when` (before the
// test's today): written out when `real` (what the engine measures by the
// room taken on disk, or hashes), else only as long (a big download,
// measured by its length). `seed` makes its bytes its own.
void put(const QString& home, const QString& path, qint64 bytes, bool real = true, char seed = 'a',
         QDate when = QDate(2025, 9, 20)) {
  const QString full = home + QLatin1Char('/') + path;
  QDir().mkpath(QFileInfo(full).path());
  QFile f(full);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << full.toStdString();
  if (real) {
    QByteArray block(64 * 1024, seed);
    for (qsizetype i = 0; i < block.size(); i += 97) block[i] = static_cast<char>(seed + i % 13);
    for (qint64 left = bytes; left > 0; left -= block.size())
      f.write(block.constData(), std::min<qint64>(left, block.size()));
  } else {
    f.resize(bytes);
  }
  const QDateTime at(when, QTime(11, 30), QTimeZone::utc());
  f.setFileTime(at, QFileDevice::FileModificationTime);
  f.setFileTime(at, QFileDevice::FileAccessTime);
}

void text(const QString& home, const QString& path, const QByteArray& content) {
  const QString full = home + QLatin1Char('/') + path;
  QDir().mkpath(QFileInfo(full).path());
  QFile f(full);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << full.toStdString();
  f.write(content);
}

// What a few years of a desktop leave in a home.
void makeLivedInHome(const QString& home) {
  constexpr qint64 kb = 1024, mb = 1024 * 1024, gb = 1024 * mb;
  // Caches: a browser's, thumbnails, package managers', an IDE's, models.
  const QString firefox = QStringLiteral(".cache/mozilla/firefox/k3v9x2qa.default-release/cache2/entries/");
  for (int i = 0; i < 12; ++i)
    put(home, firefox + QStringLiteral("%1E2F0B7C4D19A3B8E6F2C1D0A9B8C7D6E5F4A3B2").arg(i, 2, 10, QLatin1Char('0')),
        96 * kb);
  for (int i = 0; i < 16; ++i)
    put(home,
        QStringLiteral(".cache/thumbnails/large/%1b3c0e1f27a9d84c6e5f0a1b2c3d4e5f.png").arg(i, 2, 16, QLatin1Char('0')),
        24 * kb);
  put(home, QStringLiteral(".cache/pip/http-v2/a/3/f/0/9/a3f09c2b71e4d5f60718293a4b5c6d7e8f9a0b1c2d3e4f5a6b7c8d9e"),
      900 * kb);
  put(home, QStringLiteral(".cache/JetBrains/IntelliJIdea2024.3/caches/content.dat"), 2 * mb);
  put(home,
      QStringLiteral(".cache/com.github.johnfactotum.Foliate/WebKitCache/Version 16/Blobs/"
                     "4A1F3C2B9D8E7F6A5B4C3D2E1F0A9B8C7D6E5F4A"),
      300 * kb);
  put(home, QStringLiteral(".cache/spotify/Data/7f/7f3e9a1c2b4d6e8f0a1b3c5d7e9f1a3b.file"), 1500 * kb);
  put(home,
      QStringLiteral(".cache/huggingface/hub/models--sentence-transformers--paraphrase-multilingual-MiniLM-L12-v2/"
                     "blobs/eaa086f0ffee582aeb45b36e34c8abf6d9ae18f8e4c7a9d2b1f0e3c6a5d4b7e8"),
      3 * mb);
  put(home,
      QStringLiteral(".ollama/models/blobs/sha256-6a0746a1ec1aef3e7ec53868f220ff6e389f6f8ef87a01d77c96807de94ca2aa"),
      2 * mb);
  // Chrome's caches in two profiles, npm's, cargo's and gradle's.
  put(home, QStringLiteral(".config/google-chrome/Default/GPUCache/data_1"), 800 * kb);
  put(home, QStringLiteral(".config/google-chrome/Default/Code Cache/js/5f2a9c0e1b7d3f64_0"), 600 * kb);
  put(home, QStringLiteral(".config/google-chrome/Profile 1/Code Cache/wasm/index-dir/the-real-index"), 200 * kb);
  put(home,
      QStringLiteral(
          ".npm/_cacache/content-v2/sha512/9f/86/d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"),
      1200 * kb);
  put(home, QStringLiteral(".cargo/registry/cache/index.crates.io-6f17d22bba15001f/tokio-1.42.0.crate"), 700 * kb);
  put(home, QStringLiteral(".cargo/registry/cache/index.crates.io-6f17d22bba15001f/serde_json-1.0.133.crate"),
      150 * kb);
  put(home, QStringLiteral(".gradle/caches/8.10.2/transforms/3f1a0c9e2b7d4e5f/transformed/kotlin-stdlib-2.0.21.jar"),
      1700 * kb);
  // The Trash: a spreadsheet, and fifty old documents thrown away at once.
  put(home, QStringLiteral(".local/share/Trash/files/Presupuesto reforma cocina (versión final definitiva 3).xlsx"),
      400 * kb);
  for (int i = 1; i <= 50; ++i)
    put(home, QStringLiteral(".local/share/Trash/files/old-document-%1.pdf").arg(i), (i % 7 + 1) * 37 * kb);
  text(home,
       QStringLiteral(".local/share/Trash/info/Presupuesto reforma cocina (versión final definitiva 3).xlsx.trashinfo"),
       "[Trash Info]\nPath=/home/marta/Documentos/Presupuesto%20reforma%20cocina.xlsx\n"
       "DeletionDate=2025-11-02T10:14:03\n");

  // Big files, only as long as they are.
  put(home, QStringLiteral("Descargas/ubuntu-24.04.1-desktop-amd64.iso"), 6 * gb, false, 'a', QDate(2024, 10, 12));
  put(home, QStringLiteral("Máquinas virtuales/Windows 11 Enterprise Evaluation (24H2).vdi"), 24 * gb, false, 'a',
      QDate(2023, 3, 2));
  put(home, QStringLiteral("Vídeos/Grabación de pantalla desde 2025-11-03 18-42-17.webm"), 1400 * mb, false, 'a',
      QDate(2025, 11, 3));
  put(home, QStringLiteral("Documentos/Copia de seguridad del móvil - Samsung Galaxy S21 (junio de 2024).tar.gz"),
      3200 * mb, false, 'a', QDate(2024, 6, 30));
  put(home, QStringLiteral("Descargas/steam_latest.deb"), 80 * mb, false, 'a', QDate(2025, 1, 15));
  // Copies of the same files.
  for (const auto& [first, second, seed] :
       {std::tuple{"Imágenes/Vacaciones Asturias 2024/IMG_20240815_193245_HDR.jpg",
                   "Descargas/IMG_20240815_193245_HDR (1).jpg", 'p'},
        std::tuple{"Documentos/Contrato de alquiler firmado - Calle de la Princesa 25, 3º B.pdf",
                   "Descargas/Contrato de alquiler firmado - Calle de la Princesa 25, 3º B (copia).pdf", 'q'},
        std::tuple{"Música/Rosalía - Despechá (Extended Mix).mp3", "Descargas/Rosalía - Despechá (Extended Mix).mp3",
                   'r'}}) {
    put(home, QString::fromUtf8(first), 1500 * kb, true, seed);
    put(home, QString::fromUtf8(second), 1500 * kb, true, seed);
  }

  // Applications of the user's own, with what they left behind.
  struct App {
    const char* file;
    const char* name;
    const char* image;
    qint64 bytes;
    const char* leftover;
  };
  for (const App& app :
       {App{"code-insiders.desktop", "Visual Studio Code - Insiders", "code-insiders.AppImage", 151 * mb,
            ".config/Code - Insiders"},
        App{"obsidian.desktop", "Obsidian", "Obsidian-1.7.7.AppImage", 118 * mb, ".config/obsidian"},
        App{"kdenlive.desktop", "Kdenlive — Editor de vídeo no lineal", "kdenlive-24.12.0-x86_64.AppImage", 204 * mb,
            ".local/share/kdenlive"},
        App{"balena-etcher.desktop", "balenaEtcher", "balenaEtcher-1.19.25-x64.AppImage", 107 * mb,
            ".config/balena-etcher"},
        App{"lm-studio.desktop", "LM Studio", "LM-Studio-0.3.5-2-x64.AppImage", 486 * mb, ".lmstudio"},
        App{"sincronizador-fotos.desktop", "Sincronizador de fotos de la familia", "sincronizador-fotos-3.12.4.AppImage",
            912 * mb, ".config/sincronizador-fotos"}}) {
    const QString image = home + QStringLiteral("/Aplicaciones/") + QLatin1String(app.image);
    put(home, QStringLiteral("Aplicaciones/") + QLatin1String(app.image), app.bytes, false);
    text(home, QStringLiteral(".local/share/applications/") + QLatin1String(app.file),
         "[Desktop Entry]\nType=Application\nName=" + QByteArray(app.name) + "\nExec=\"" + image.toUtf8() +
             "\" %U\nIcon=" + QByteArray(app.file).replace(".desktop", "") + "\nCategories=Utility;\n");
    put(home, QLatin1String(app.leftover) + QStringLiteral("/Local Storage/leveldb/000003.log"), 300 * kb);
  }

  // What starts with the session: a sync client, and an updater that hides.
  text(home, QStringLiteral(".local/share/.wk/updater"), "#!/bin/sh\n");
  QFile::setPermissions(home + QStringLiteral("/.local/share/.wk/updater"), QFile::ReadOwner | QFile::ExeOwner);
  const auto autostart = [&](const char* file, const QByteArray& name, const QByteArray& exec) {
    text(home, QStringLiteral(".config/autostart/") + QLatin1String(file),
         "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\n");
  };
  autostart("nextcloud.desktop", "Nextcloud Desktop Sync Client", "/usr/bin/nextcloud --background");
  autostart("com.weknow.updater.desktop", "com.weknow.updater",
            "\"" + home.toUtf8() + "/.local/share/.wk/updater\" --silent --interval=3600");
  autostart("hp-systray.desktop", "Bandeja del sistema de impresoras HP (HPLIP)", "/opt/hp/bin/hp-systray -x");
  // Names as a Spanish desktop gives them, from programs it cannot vouch for.
  text(home, QStringLiteral(".local/share/.drivers/driver-updater"), "#!/bin/sh\n");
  autostart("driver-updater.desktop", "Actualizador automático de controladores",
            "\"" + home.toUtf8() + "/.local/share/.drivers/driver-updater\" --tray");
  text(home, QStringLiteral(".local/share/.docsync/docsync"), "#!/bin/sh\n");
  autostart("docsync.desktop", "Sincronizador de documentos de la oficina",
            "\"" + home.toUtf8() + "/.local/share/.docsync/docsync\" --background");
  // And programs installed for the whole machine.
  autostart("update-assistant.desktop", "Asistente de actualizaciones del sistema",
            "/usr/libexec/update-assistant --autostart");
  autostart("fotosync.desktop", "Sincronizador de fotos familiar", "/opt/fotosync/bin/fotosync --background");
}

// Cleanings of the last weeks, as the application records them.
void addHistory(kit::AppModel& model) {
  struct Row {
    int daysAgo;
    std::uint64_t bytes;
    std::int64_t removed;
    QStringList rules;
  };
  const QDateTime now = kit::WallClock::now();
  for (const Row& row : {Row{2, 1'847'000'000, 4211, {"system.user_caches", "browser.chrome"}},
                         Row{9, 312'500'000, 96, {"trash.user"}},
                         Row{23, 6'204'000'000, 18044, {"system.user_caches", "dev.npm_cache", "dev.cargo_cache"}},
                         Row{44, 2'950'000'000, 1520, {"ai.huggingface"}},
                         Row{47, 734'000'000, 2875, {"system.user_caches"}}}) {
    kit::CleanupRecord record = kit::CleanupRecord::make(row.bytes, row.removed, row.rules);
    record.date = now.addSecs(-static_cast<qint64>(row.daysAgo) * 86400);
    model.container().insert(std::move(record));
  }
  model.container().save();
}

// The defences and the grants of the samples, the login items' risks as the
// real audit reads them in the home, and the home's applications judged as
// the audit judges them without a package index.
class HomeProtection : public kit::ProtectionSystem {
 public:
  explicit HomeProtection(QString home) : home_(std::move(home)) {}
  std::vector<kit::SecurityItem> defences() override { return kit::SampleProtection::security(); }
  std::vector<std::vector<kit::StartupRisk>> risks(const std::vector<kit::StartupItem>& items) override {
    std::vector<std::vector<kit::StartupRisk>> out;
    for (const auto& item : items)
      out.push_back(kit::StartupAudit::risks(item, [](const QString&) { return true; }, home_));
    return out;
  }
  kit::AppAudit::ScanResult apps() override {
    return kit::AppAudit::scan({home_ + QStringLiteral("/.local/share/applications")}, kit::AppAudit::suffix(),
                               [](const QString& path) { return kit::AppAudit::issue(path, nullptr); });
  }
  kit::PrivacyGrants::Grants grants() override { return kit::SampleProtection::grants(); }

 private:
  QString home_;
};

// The apps page's list column is as wide at every size, and the longest
// name of the home's applications shows whole in its row.
void checkAppsList(QWidget& window, const QString& shot, QStringList& broken) {
  const auto* page = window.findChild<apps::AppsResults*>();
  if (!page) {
    broken << shot + QStringLiteral(": no apps page");
    return;
  }
  const int width = page->column()->parentWidget()->width();
  if (width != apps::AppsResults::listWidth)
    broken << shot + QStringLiteral(": the list column is %1 px wide").arg(width);
  const QString name = QStringLiteral("Sincronizador de fotos de la familia");
  bool whole = false;
  for (const auto& [index, row] : page->column()->rowsInView())
    for (const PaintedText& text : paintedTexts(*row)) whole |= text.text == name;
  if (!whole) broken << shot + QStringLiteral(": \"%1\" not whole in its row").arg(name);
}

TEST(RealHomeCheck, ThePagesOfARealHomesResultsAreWholeAtBothSizes) {
  const auto restoreZone = qScopeGuard([zone = qgetenv("TZ"), had = qEnvironmentVariableIsSet("TZ")] {
    if (had)
      qputenv("TZ", zone);
    else
      qunsetenv("TZ");
  });
  qputenv("TZ", "UTC");
  GrabSetup setup(GrabSetup::Engine::built);
  makeLivedInHome(setup.home());
  // A date whose chart starts on a wide label ("20 oct").
  kit::WallClock::Fixed clock(QDateTime(QDate(2025, 12, 14), QTime(18, 0), QTimeZone::utc()));
  QStringList broken;
  {
    ShellRig rig(setup);
    kit::AppModel& model = rig.model();
    shell::MainWindow& window = *rig.mainWindow();
    grab::grab(window, QStringLiteral("real-home"));
    const QSize full = window.size();
    addHistory(model);
    model.protection().setSystem(std::make_shared<HomeProtection>(setup.home()));
    model.protection().setPublishPause(0);

    model.session().scan();
    model.spaceMap().scan();
    model.clutter().scan();
    model.apps().scan();
    model.protection().scan();
    model.cloud().scan();
    model.automation().load();
    model.maintenance().analyze();
    ASSERT_TRUE(grab::waitFor(
        [&] {
          return model.session().phase().is(kit::CleanupPhase::Kind::results) &&
                 model.spaceMap().phase().is(kit::SpaceMapPhaseKind::ready) &&
                 model.clutter().phase().is(kit::ClutterPhaseKind::ready) &&
                 model.apps().phase().is(kit::AppsPhaseKind::ready) &&
                 model.protection().phase().is(kit::ProtectionPhaseKind::ready) &&
                 model.cloud().phase().is(kit::CloudPhaseKind::ready) &&
                 model.automation().phase().is(kit::AutomationPhaseKind::ready) &&
                 model.maintenance().phase().is(kit::MaintenancePhaseKind::ready);
        },
        60000));

    // The pages hold what the home holds, not an empty list.
    ASSERT_TRUE(model.session().report());
    const auto caches = model.session().report()->rule(QStringLiteral("system.user_caches"));
    ASSERT_TRUE(caches);
    EXPECT_GT(caches->bytes, 0u);
    ASSERT_TRUE(model.clutter().large());
    EXPECT_GE(model.clutter().large()->files.size(), 4u);
    ASSERT_TRUE(model.clutter().duplicates());
    EXPECT_EQ(model.clutter().duplicates()->groups.size(), 3u);
    ASSERT_TRUE(model.apps().report());
    EXPECT_GE(model.apps().report()->apps.size(), 5u);
    EXPECT_FALSE(model.protection().risky().empty());
    EXPECT_GE(model.maintenance().startup().size(), 7u);

    using kit::AutomationTab;
    using kit::ClutterTab;
    const std::vector<std::pair<QString, std::function<void()>>> pages{
        {QStringLiteral("tuneup-results"), [&] { model.setModule(Module::tuneup); }},
        {QStringLiteral("cleanup-results"), [&] { model.review(kit::RuleCategory::systemJunk); }},
        {QStringLiteral("cleanup-trash"), [&] { model.review(kit::RuleCategory::trash); }},
        {QStringLiteral("spacemap-results"),
         [&] {
           model.spaceMap().setSelection({});
           model.setModule(Module::spacemap);
         }},
        {QStringLiteral("spacemap-ticked"),
         [&] {
           // The list's header then tells what is ticked as well.
           const std::vector<kit::LensNode> children = model.spaceMap().current()->children;
           for (std::size_t i = 0; i < std::min<std::size_t>(3, children.size()); ++i)
             model.spaceMap().toggle(children[i]);
         }},
        {QStringLiteral("clutter-large"),
         [&] {
           model.setModule(Module::clutter);
           model.clutter().setTab(ClutterTab::large);
         }},
        {QStringLiteral("clutter-duplicates"), [&] { model.clutter().setTab(ClutterTab::duplicates); }},
        {QStringLiteral("apps-results"), [&] { model.setModule(Module::apps); }},
        {QStringLiteral("protection-results"), [&] { model.setModule(Module::protection); }},
        {QStringLiteral("speed-results"), [&] { model.setModule(Module::speed); }},
        {QStringLiteral("speed-login-items"),
         [&] {
           // Scrolled to its end, where the login items are.
           auto* list = window.page()->findChild<speed::SpeedResults*>()->findChild<QScrollArea*>();
           list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
         }},
        {QStringLiteral("cloud-results"), [&] { model.setModule(Module::cloud); }},
        {QStringLiteral("automation-recommended"),
         [&] {
           model.setModule(Module::automation);
           model.automation().setTab(AutomationTab::recommended);
         }},
        {QStringLiteral("automation-settings"), [&] { model.automation().setTab(AutomationTab::settings); }},
        {QStringLiteral("automation-gamemode"), [&] { model.automation().setTab(AutomationTab::gameMode); }},
        {QStringLiteral("automation-lighten"), [&] { model.automation().setTab(AutomationTab::lighten); }},
        {QStringLiteral("automation-backups"), [&] { model.automation().setTab(AutomationTab::backups); }},
        {QStringLiteral("activity"), [&] { model.setModule(Module::activity); }},
    };
    // Every page reached at each size in turn, as a user reaches it there
    // (a page may place anew on a resize what it does not on a change of
    // state): the default size, the least, and the least width only, which
    // leaves a page taller for its width.
    const QSize least = shell::MainWindow::minimumWindowSize;
    for (const QSize size : {full, least, QSize(least.width(), full.height())}) {
      window.resize(size);
      settle();
      for (const auto& [name, show] : pages) {
        show();
        // The module page holds the busy stage a moment before the results.
        ASSERT_TRUE(grab::waitFor([&] {
          const shell::ModulePage* page = window.page();
          return page && page->module() == model.module() &&
                 (model.module() == Module::activity ||
                  page->shown() == kit::PageStage::stage(model, model.module()));
        })) << name.toStdString();
        settle();
        const QString shot = QStringLiteral("real-home-%1-%2x%3").arg(name).arg(size.width()).arg(size.height());
        grab::grab(window, shot);
        for (const LayoutFault& fault : layoutFaults(window)) broken << shot + QStringLiteral(": ") + describe(fault);
        if (name == QStringLiteral("apps-results")) checkAppsList(window, shot, broken);
      }
    }
  }
  EXPECT_TRUE(broken.isEmpty()) << "pages not whole:\n" << broken.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace sorvel::devtools
