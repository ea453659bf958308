// The pages that show what a scan found, with what a real home gives them
// instead of the samples: the built engine scans a home made under /tmp as
// a Linux desktop's looks after a few years (the caches of browsers and
// tools, long file and application names, big downloads, copies of the same
// photo, login items, a history of cleanings, a machine with a long system
// name), and each page that shows a result is shown in the main window at
// its default size and at its least, and at its least width only, where it
// must be whole (ui/devtools/layout_check.h); the apps page's list column
// stays 380 px wide with a long application name whole in it, and the
// uninstall's words list every application of the home, more lines than
// the page holds at its least size, the last one reachable. The defences
// and the privacy grants, which a home does not hold, are the samples'.
//
// The home's names are what real machines hold: names of 60 letters
// without a space, Hebrew, Arabic and mixed names (applications, files in
// the Trash, big files and their copies, a folder, login items, running
// applications), and the computer is called by a host name of 63 letters,
// then by a long name with spaces and accents. The notices that name a
// login item (Velocidad's, Protección's, Automatización's) name the one of
// 60 letters. Wherever a page shows one of them, it shows it whole (in a
// text that wraps, perhaps broken across its lines) or cut at its end with
// "…", between whole letters, never its end without its start; and
// Actividad's two rows of cards keep their halves whatever the computer's
// name.
//
// What runs is the test's own: desktop applications with long names (four,
// then twelve) are programs it starts, which game mode's desktop sees as the
// kernel shows them, and the apps page's detail pane shows what the engine
// finds in a Mac's applications folder of the test's, one of them running
// (a long name, a version, leftovers) and the system's own with long
// versions. Beside wholeness, the check asks that the apps pane shows the
// name and version line it has room for at the top of its room, that the
// machine card's lines reach the spacer before the pills, that the space
// map's centre words stay in the chart's hole, and that the protection
// page's application icons are pictures.
//
// With SORVEL_GRAB_DIR set, every page is written there as
// real-home-<page>-<width>x<height>.png.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QLineF>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QScopeGuard>
#include <QTextBoundaryFinder>
#include <QTimeZone>

#include "kit/core/computer_name.h"
#include "kit/core/history.h"
#include "kit/core/wall_clock.h"
#include "kit/protection/protection_audit.h"
#include "kit/protection/protection_session.h"
#include "kit/shell/page_stage.h"
#include "kit/speed/maintenance_session.h"
#include "ui/activity/activity_screen.h"
#include "ui/activity/freed_card.h"
#include "ui/activity/recommendations_card.h"
#include "ui/apps/apps_results.h"
#include "ui/automation/automation_parts.h"
#include "ui/automation/automation_results.h"
#include "ui/automation/game_mode_tab.h"
#include "ui/automation/machine_card.h"
#include "ui/design/controls.h"
#include "ui/design/line_text.h"
#include "ui/design/notice_line.h"
#include "ui/design/segmented_pills.h"
#include "ui/design/tests/seen_text.h"
#include "ui/devtools/layout_check.h"
#include "ui/devtools/painted_text.h"
#include "ui/protection/protection_cards.h"
#include "ui/protection/protection_results.h"
#include "ui/shell/main_window.h"
#include "ui/shell/module_page.h"
#include "ui/spacemap/center_label.h"
#include "ui/spacemap/sunburst.h"
#include "ui/speed/speed_results.h"
#include "ui/tests/grab/grab.h"

namespace sorvel::devtools {
namespace {

using grab::GrabSetup;
using grab::settle;
using grab::ShellRig;
using kit::Module;

// Names a machine gives, as the home below holds them.
const QString oneWordApp = QStringLiteral("AdministradorDeFacturasYGastosDomesticosDeLaFamiliaGarciaLop");
const QString hebrewApp = QStringLiteral(u"מנהל ההוצאות המשפחתי והחשבונות של הבית");
const QString arabicApp = QStringLiteral(u"مدير المستندات والملفات الشخصية للعائلة");
const QString oneWordFile = QStringLiteral("InformeTrimestralDeGastosDelDepartamentoDeContabilidadGenera.pdf");
const QString hebrewFile = QStringLiteral(u"דוח הוצאות רבעוני 2024 גרסה 071 ד.docx");
const QString arabicFile = QStringLiteral(u"تقرير المصروفات الشهرية للعائلة والمنزل.pdf");
const QString mixedFolder = QStringLiteral(u"Documentos de Word مستندات العمل");
const QString oneWordFolder = QStringLiteral("MaquinasVirtualesDeLaOficinaParaProbarSistemasOperativosNuevo");
const QString oneWordSubfolder = QStringLiteral("CopiasDeSeguridadDeLasMaquinasVirtualesAntesDeActualizarlasYa");
const QString oneWordVideo = QStringLiteral("GrabacionDeLaReunionAnualDeLaComunidadDeVecinosDelEdificioSur.mkv");
const QString hebrewPhoto = QStringLiteral(u"חופשה משפחתית באילת עם סבא וסבתא.jpg");
const QString oneWordLogin = QStringLiteral("SincronizadorAutomaticoDeCopiasDeSeguridadDelEstudioFotograf");
const QString arabicLogin = QStringLiteral(u"مزامنة الصور العائلية تلقائيا مع السحابة");
// The computer's: a host name of 63 letters, and the name a desktop's
// settings give it.
const QString longHostName = QStringLiteral("portatil-de-maria-jose-fernandez-villaverde-estudio-fotografia1");
const QString spacedComputerName =
    QStringLiteral(u"Portátil de María José Fernández-Villaverde — Estudio de fotografía");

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
  // Names of 60 letters without a space, and right-to-left ones.
  for (const auto& [name, seed] : {std::pair{oneWordFile, 'u'}, std::pair{hebrewFile, 'v'}, std::pair{arabicFile, 'w'}})
    put(home, QStringLiteral(".local/share/Trash/files/") + name, 900 * kb, true, seed);

  // Big files, only as long as they are.
  put(home, QStringLiteral("Descargas/ubuntu-24.04.1-desktop-amd64.iso"), 6 * gb, false, 'a', QDate(2024, 10, 12));
  put(home, QStringLiteral("Máquinas virtuales/Windows 11 Enterprise Evaluation (24H2).vdi"), 24 * gb, false, 'a',
      QDate(2023, 3, 2));
  put(home, QStringLiteral("Vídeos/Grabación de pantalla desde 2025-11-03 18-42-17.webm"), 1400 * mb, false, 'a',
      QDate(2025, 11, 3));
  put(home, QStringLiteral("Documentos/Copia de seguridad del móvil - Samsung Galaxy S21 (junio de 2024).tar.gz"),
      3200 * mb, false, 'a', QDate(2024, 6, 30));
  put(home, QStringLiteral("Descargas/steam_latest.deb"), 80 * mb, false, 'a', QDate(2025, 1, 15));
  put(home, oneWordFolder + QStringLiteral("/Windows Server 2025.vdi"), 30 * gb, false, 'a', QDate(2024, 2, 9));
  // The biggest folders on disk, so the space map opens one and lists both.
  put(home, oneWordFolder + QLatin1Char('/') + oneWordSubfolder + QStringLiteral("/notas de la instalación.log"),
      16 * mb, true, 'x');
  put(home, mixedFolder + QStringLiteral(u"/ملاحظات الاجتماع.txt"), 12 * mb, true, 'y');
  put(home, QStringLiteral("Vídeos/") + oneWordVideo, 2100 * mb, false, 'a', QDate(2025, 5, 17));
  put(home, mixedFolder + QStringLiteral(u"/تقرير المشروع النهائي للعميل.pdf"), 1100 * mb, false, 'a',
      QDate(2025, 2, 3));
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
  for (const auto& [first, second, seed] :
       {std::tuple{QStringLiteral("Imágenes/") + hebrewPhoto, QStringLiteral("Descargas/") + hebrewPhoto, 's'},
        std::tuple{mixedFolder + QLatin1Char('/') + oneWordFile, QStringLiteral("Documentos/") + oneWordFile, 't'}}) {
    put(home, first, 1500 * kb, true, seed);
    put(home, second, 1500 * kb, true, seed);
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
  const std::tuple<const char*, QString, const char*, qint64> namedApps[] = {
      {"facturas", oneWordApp, "facturas-2.4.1-x86_64.AppImage", 140 * mb},
      {"hotsaot", hebrewApp, "hotsaot-1.0.3.AppImage", 96 * mb},
      {"mustanadat", arabicApp, "mustanadat-5.2.0.AppImage", 233 * mb},
  };
  for (const auto& [file, name, imageName, bytes] : namedApps) {
    const QString image = home + QStringLiteral("/Aplicaciones/") + QLatin1String(imageName);
    put(home, QStringLiteral("Aplicaciones/") + QLatin1String(imageName), bytes, false);
    text(home, QStringLiteral(".local/share/applications/") + QLatin1String(file) + QStringLiteral(".desktop"),
         "[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\nExec=\"" + image.toUtf8() +
             "\" %U\nCategories=Office;\n");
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
  autostart("copias-estudio.desktop", oneWordLogin.toUtf8(), "/opt/copias-estudio/bin/copias-estudio --tray");
  autostart("mozamana.desktop", arabicLogin.toUtf8(), "/usr/bin/mozamana --hidden");
}

// The machine the engine describes under the home: a long system name.
void describeMachine(const QString& home) {
  text(home, QStringLiteral(".sorvel/machine.json"),
       R"json({"platform": "linux", "os_name": "Debian GNU/Linux 12 (bookworm)", "model": "ThinkPad T14 Gen 4",
           "chassis": "laptop", "has_battery": true, "cpu_vendor": "intel",
           "cpu_name": "13th Gen Intel(R) Core(TM) i7-1365U", "cores": 10, "threads": 12,
           "gpus": [{"vendor": "intel", "name": ""}], "memory_bytes": 25232474112, "boot_disk": "unknown"})json");
}

// Programs the test runs, each a copy of sleep at the path it is given, as
// a desktop application's program runs; every one is ended when it goes.
class RunningPrograms {
 public:
  RunningPrograms() = default;
  RunningPrograms(const RunningPrograms&) = delete;
  RunningPrograms& operator=(const RunningPrograms&) = delete;
  ~RunningPrograms() {
    for (auto& [path, program] : programs_) stop(*program);
  }

  // Starts the program at `path`, unless it runs; its process id.
  std::int32_t start(const QString& path) {
    auto& program = programs_[path];
    if (!program) {
      QDir().mkpath(QFileInfo(path).path());
      if (!QFileInfo::exists(path)) {
        EXPECT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), path)) << path.toStdString();
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
      }
      program = std::make_unique<QProcess>();
      program->start(path, {QStringLiteral("600")});
      EXPECT_TRUE(program->waitForStarted()) << path.toStdString();
    }
    return static_cast<std::int32_t>(program->processId());
  }
  void end(const QString& path) {
    if (const auto it = programs_.find(path); it != programs_.end()) {
      stop(*it->second);
      programs_.erase(it);
    }
  }

 private:
  static void stop(QProcess& program) {
    program.kill();
    program.waitForFinished();
  }
  std::map<QString, std::unique_ptr<QProcess>> programs_;
};

// Desktop applications with long names (among them one of 60 letters
// without a space, an Arabic and a Hebrew one), as a user keeps them open: each an
// entry of game mode's desktop and a program the test runs, which that
// desktop sees in its /proc as the kernel shows a program started outside
// any desktop unit. `show(n)` leaves the first n running.
class DesktopApps {
 public:
  DesktopApps(kit::testing::OwnMachine& machine, QString programs) : machine_(machine), programs_(std::move(programs)) {
    for (const auto& [file, name] : apps) {
      const QString program = programs_ + QLatin1Char('/') + QLatin1String(file);
      // Some name an icon of the desktop's theme, as most do.
      const QByteArray icon = std::strlen(file) % 2 ? "Icon=" + QByteArray(file) + "\n" : QByteArray();
      machine_.entry(QLatin1String(file) + QStringLiteral(".desktop"),
                     "[Desktop Entry]\nType=Application\nName=" + QByteArray(name) + "\nExec=" + program.toUtf8() +
                         " %U\n" + icon);
    }
  }

  void show(std::size_t count) {
    for (std::size_t i = 0; i < std::size(apps); ++i) {
      const QString program = programs_ + QLatin1Char('/') + QLatin1String(apps[i].first);
      if (i < count) {
        if (pids_.contains(program)) continue;
        const std::int32_t pid = running_.start(program);
        pids_.insert(program, pid);
        machine_.process(pid, static_cast<int>(QCoreApplication::applicationPid()), kit::testing::FakeProc::me, "/",
                         program);
      } else if (pids_.contains(program)) {
        machine_.gone(pids_.take(program));
        running_.end(program);
      }
    }
  }

  static constexpr std::pair<const char*, const char*> apps[] = {
      {"gestor-copias", "Gestor de copias de seguridad familiares"},
      {"recetas-abuela", "Organizador de recetas de cocina de la abuela"},
      {"emisoras", "ReproductorDePodcastsYEmisorasDeRadioDeTodoElMundoSinConexio"},
      {"mouharrir", "محرر الصور والفيديو العائلي المتقدم"},
      {"partituras-coro", "Editor de partituras para el coro parroquial"},
      {"hipotecas", "Calculadora de hipotecas y préstamos personales"},
      {"correo-oficina", "Cliente de correo electrónico de la oficina"},
      {"planos-3d", "Visor de planos de arquitectura en tres dimensiones"},
      {"orech", "עורך המסמכים והמצגות של המשרד"},
      {"traductor", "Traductor de documentos técnicos sin conexión"},
      {"turnos", "Planificador de turnos del centro de salud"},
      {"fotos-familia", "Sincronizador de fotos de la familia"},
  };

 private:
  kit::testing::OwnMachine& machine_;
  QString programs_;
  RunningPrograms running_;
  QHash<QString, std::int32_t> pids_;
};

// A Mac's applications, under a home of their own, for the apps page's
// detail pane: one running, with a long name, a version and what it left in
// the Library (one leftover matched by its name only), and applications of
// the system with long versions.
void makeMacApps(const QString& home, RunningPrograms& running) {
  constexpr qint64 kb = 1024;
  const auto bundle = [&](const QString& folder, const QString& name, const QByteArray& id, const QByteArray& version) {
    const QString contents = folder + QLatin1Char('/') + name + QStringLiteral(".app/Contents");
    text(home, contents + QStringLiteral("/Info.plist"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>\n"
         "<key>CFBundleIdentifier</key><string>" + id + "</string>\n"
         "<key>CFBundleShortVersionString</key><string>" + version + "</string>\n</dict></plist>\n");
    return home + QLatin1Char('/') + contents;
  };
  const QString gestor = QStringLiteral("Gestor de copias de seguridad familiares");
  running.start(bundle(QStringLiteral("Applications"), gestor, "org.familia.GestorCopias", "4.12.0 (2025.11.03)") +
                QStringLiteral("/MacOS/gestor-copias"));
  put(home, QStringLiteral("Library/Application Support/org.familia.GestorCopias/Copias/indice.db"), 900 * kb);
  put(home, QStringLiteral("Library/Caches/org.familia.GestorCopias/miniaturas.bin"), 400 * kb);
  put(home, QStringLiteral("Library/Application Support/") + gestor + QStringLiteral("/ajustes.json"), 4 * kb);
  for (const auto& [name, id, version] :
       {std::tuple{"Openbox", "com.apple.openbox", "3.6.1-10+deb12u1"},
        std::tuple{"ImageMagick", "com.apple.imagemagick", "8:6.9.11.60+dfsg-1.6+deb12u1"},
        std::tuple{"Vim", "com.apple.vim", "2:9.0.1378-2+deb12u2"}})
    bundle(QStringLiteral("Applications/Utilities"), QLatin1String(name), id, version);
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
// the audit judges them on a machine whose packages ship none of them.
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
    const auto packages = kit::PackageIndex::of({});
    return kit::AppAudit::scan({home_ + QStringLiteral("/.local/share/applications")}, kit::AppAudit::suffix(),
                               [&](const QString& path) { return kit::AppAudit::issue(path, packages.get()); });
  }
  kit::PrivacyGrants::Grants grants() override { return kit::SampleProtection::grants(); }

 private:
  QString home_;
};

// The notices that name a login item, each as the sessions word it, all
// naming the one called by 60 letters without a space: its removal refused
// in Velocidad and in Protección (its entry gone from the folder a moment:
// the engine does not find it, and it stays listed), and its switch turned
// off in Automatización (it stays listed, off).
void sayLoginItemsName(const QString& home, kit::AppModel& model) {
  const auto named = [](const kit::StartupItem& item) { return item.name == oneWordLogin; };
  const auto& startup = model.maintenance().startup();
  const auto item = std::find_if(startup.begin(), startup.end(), named);
  const auto& risky = model.protection().risky();
  const auto risk = std::find_if(risky.begin(), risky.end(), [&](const auto& r) { return named(r.item); });
  const auto& switches = model.automation().startupItems();
  const auto switched = std::find_if(switches.begin(), switches.end(), named);
  ASSERT_TRUE(item != startup.end() && risk != risky.end() && switched != switches.end());
  const QString entry = home + QStringLiteral("/.config/autostart/copias-estudio.desktop");
  ASSERT_TRUE(QFile::rename(entry, entry + QStringLiteral(".aside")));
  model.maintenance().removeStartup(*item);
  model.protection().remove(*risk);
  const bool refused = grab::waitFor([&] { return model.maintenance().startupNotice() && model.protection().notice(); });
  ASSERT_TRUE(QFile::rename(entry + QStringLiteral(".aside"), entry));
  ASSERT_TRUE(refused);
  model.automation().toggleStartup(*switched, false);
  ASSERT_TRUE(grab::waitFor([&] { return model.automation().notice().has_value(); }));
  for (const std::optional<QString>& notice :
       {model.maintenance().startupNotice(), model.protection().notice(), model.automation().notice()})
    EXPECT_TRUE(notice->contains(oneWordLogin)) << notice->toStdString();
}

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
    for (const PaintedText& text : paintedTexts(*static_cast<apps::AppRow*>(row)->button())) whole |= text.text == name;
  if (!whole) broken << shot + QStringLiteral(": \"%1\" not whole in its row").arg(name);
}

// The detail pane of the focused application stands at the top of its
// room, and shows the name and the version line each at least begun: a
// line with no room is cut at its end, never left out.
void checkAppsPane(QWidget& window, const QString& shot, QStringList& broken) {
  const auto* page = window.findChild<apps::AppsResults*>();
  const apps::AppDetail* pane = page ? page->detail() : nullptr;
  if (!pane) {
    broken << shot + QStringLiteral(": no detail pane");
    return;
  }
  if (const int top = pane->icon()->mapTo(pane, QPoint()).y(); top != apps::AppDetail::padding)
    broken << shot + QStringLiteral(": the pane's icon stands %1 px below its top, not %2").arg(top).arg(apps::AppDetail::padding);
  // A running application's close link stands in the header, beside the icon.
  if (const design::LinkButton* close = pane->closeButton()) {
    const QRect icon(pane->icon()->mapTo(pane, QPoint()), pane->icon()->size());
    const int middle = close->mapTo(pane, close->rect().center()).y();
    if (middle < icon.top() || middle > icon.bottom())
      broken << shot + QStringLiteral(": the close link stands outside the header, at %1").arg(middle);
  }
  for (const design::LineText* line : {pane->name(), pane->subtitle()}) {
    const QString shown = line->isVisible() ? line->shownText() : QString();
    if (!line->text().isEmpty() && (shown.isEmpty() || shown.front() != line->text().front()))
      broken << shot + QStringLiteral(": \"%1\" shown as \"%2\"").arg(line->text(), shown);
  }
}

// The uninstall's words show a line per application, and the last one is
// in view once its lines are scrolled to their end.
void checkAppsDone(QWidget& window, const QString& shot, std::size_t count, QStringList& broken) {
  const auto* page = window.findChild<apps::AppsDone*>();
  if (!page || page->lines().size() != count) {
    broken << shot + QStringLiteral(": not a line per uninstalled application");
    return;
  }
  const design::FittingColumn* lines = page->lineColumn();
  if (lines->verticalScrollBar()->value() < lines->verticalScrollBar()->maximum()) return;
  const QWidget* last = page->lines().back().first->parentWidget();
  const QRect shown(last->mapTo(lines->viewport(), QPoint()), last->size());
  if (!lines->viewport()->rect().contains(shown))
    broken << shot + QStringLiteral(": the last line stands at %1, out of the view's %2 px")
                         .arg(shown.top())
                         .arg(lines->viewport()->height());
}

// The machine card's lines reach the row's spacer: a line cut there stops
// short of the pills by the spacings and the spacer's least, and by less
// than the next letter.
void checkMachineCard(QWidget& window, const QString& shot, QStringList& broken) {
  const auto* page = window.findChild<automation::AutomationResults*>();
  if (!page || !page->pills()) return;
  const QRect pills(page->pills()->mapTo(&window, QPoint()), page->pills()->size());
  for (design::LineText* line : {page->machineCard()->title(), page->machineCard()->detail()}) {
    const QRect box(line->mapTo(&window, QPoint()), line->size());
    // Only where the pills stand beside the card.
    if (line->shownText() == line->text() || pills.top() > box.bottom()) continue;
    double end = box.left();
    for (const PaintedText& painted : paintedTexts(*line)) end = std::max(end, box.left() + painted.ink.right());
    // The widest letter of the line's type, with the ellipsis in its place.
    const double letter = QFontMetricsF(line->font()).horizontalAdvance(QStringLiteral("W"));
    const double gap = pills.left() - end;
    const double least = 2 * automation::AutomationResults::spacing + 16;
    if (gap > least + letter)
      broken << shot + QStringLiteral(": \"%1\" cut %2 px before the pills").arg(line->shownText()).arg(gap, 0, 'f', 1);
  }
}

// The space map's centre words lie inside the chart's hole.
void checkCentre(QWidget& window, const QString& shot, QStringList& broken) {
  auto* label = window.findChild<spacemap::CenterLabel*>();
  spacemap::Sunburst* chart = nullptr;
  for (auto* each : window.findChildren<spacemap::Sunburst*>())
    if (each->isVisible() && each->presence() == 1) chart = each;
  if (!label || !chart) return;
  const double radius = kit::SunburstRadii::forSide(chart->chartSide()).inner;
  const QPointF centre = QPointF(chart->mapTo(&window, QPoint())) + chart->chartRect().center();
  const QPointF origin(label->mapTo(&window, QPoint()));
  for (const PaintedText& painted : paintedTexts(*label)) {
    const QRectF ink = painted.ink.translated(origin);
    for (const QPointF corner : {ink.topLeft(), ink.topRight(), ink.bottomLeft(), ink.bottomRight()})
      if (QLineF(centre, corner).length() > radius + 0.5) {
        broken << shot + QStringLiteral(": \"%1\" reaches past the hole (radius %2)").arg(painted.text).arg(radius);
        break;
      }
  }
}

// Each application of the protection page's apps card shows a picture, not
// a plain tile: its icon's square holds more than one colour.
void checkProtectionIcons(QWidget& window, const QImage& picture, const QString& shot, QStringList& broken) {
  const auto* card = window.findChild<protection::AppsCard*>();
  if (!card) return;
  for (QWidget* row : card->findChildren<QWidget*>()) {
    if (row->objectName().isEmpty() || !row->isVisible() || !row->layout()) continue;
    QWidget* icon = row->layout()->itemAt(0)->widget();
    if (!icon) continue;
    const QRect square(icon->mapTo(&window, QPoint()), icon->size());
    if (!picture.rect().contains(square) || !window.rect().contains(square)) continue;
    int spread = 0;
    const QColor first = picture.pixelColor(square.topLeft());
    for (int y = square.top(); y <= square.bottom(); ++y)
      for (int x = square.left(); x <= square.right(); ++x)
        spread = std::max(spread, grab::distance(picture.pixelColor(x, y), first));
    if (spread < 40) broken << shot + QStringLiteral(": %1's icon is a plain square").arg(row->objectName());
  }
}

// Game mode lists the applications the test runs (their cells are checked
// for wholeness with the rest of the page).
void checkGameModeApps(QWidget& window, const QString& shot, std::size_t count, QStringList& broken) {
  auto* tab = window.findChild<automation::GameModeTab*>();
  if (!tab) {
    broken << shot + QStringLiteral(": no game mode tab");
    return;
  }
  if (tab->listedApps().size() != count)
    broken << shot + QStringLiteral(": %1 applications listed, not %2").arg(tab->listedApps().size()).arg(count);
}

// Every name of the home's and of the machine's that a page may show.
QStringList machineNames() {
  QStringList names{oneWordApp,  hebrewApp,    arabicApp,     oneWordFile,      hebrewFile,
                    arabicFile,  mixedFolder,  oneWordFolder, oneWordSubfolder, oneWordVideo,
                    hebrewPhoto, oneWordLogin, arabicLogin,   longHostName,     spacedComputerName};
  for (const char* name :
       {"Visual Studio Code - Insiders", "Kdenlive — Editor de vídeo no lineal", "Sincronizador de fotos de la familia",
        "Nextcloud Desktop Sync Client", "Bandeja del sistema de impresoras HP (HPLIP)",
        "Actualizador automático de controladores", "Sincronizador de documentos de la oficina",
        "Asistente de actualizaciones del sistema", "Sincronizador de fotos familiar",
        "Gestor de copias de seguridad familiares", "Presupuesto reforma cocina (versión final definitiva 3).xlsx",
        "Windows 11 Enterprise Evaluation (24H2).vdi",
        "Copia de seguridad del móvil - Samsung Galaxy S21 (junio de 2024).tar.gz",
        "Contrato de alquiler firmado - Calle de la Princesa 25, 3º B.pdf"})
    names << QString::fromUtf8(name);
  for (const auto& [file, name] : DesktopApps::apps) names << QString::fromUtf8(name);
  names.removeDuplicates();
  return names;
}

bool atLetterEdge(const QString& text, qsizetype at) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  finder.setPosition(at);
  return finder.isAtBoundary();
}

bool hasRightToLeftLetters(const QString& text) {
  return std::any_of(text.begin(), text.end(),
                     [](QChar c) { return c.direction() == QChar::DirR || c.direction() == QChar::DirAL; });
}

// What a widget shows as text, where it can tell: a kit line's text as cut,
// the lines of a clamped text or a notice read on (a word broken at a
// line's end goes on in the next), a link's, a label's (a label never cuts:
// one without room is cut text to the layout check). Else the runs the
// widget paints, each one script in one font: in the text's own order only
// where it runs left to right.
struct Shown {
  QString text;
  bool inOrder;
};
std::vector<Shown> shownBy(QWidget& widget) {
  using design::testing::readAsOne;
  using design::testing::withoutCutMarks;
  if (auto* line = qobject_cast<design::LineText*>(&widget)) return {{withoutCutMarks(line->shownText()), true}};
  if (auto* clamped = qobject_cast<design::ClampedText*>(&widget))
    return {{readAsOne(clamped->shownLines(), clamped->text()), true}};
  if (auto* notice = qobject_cast<design::NoticeLine*>(&widget))
    return {{readAsOne(notice->shownLines(), notice->text()), true}};
  if (auto* link = qobject_cast<design::LinkButton*>(&widget)) return {{withoutCutMarks(link->shownText()), true}};
  if (auto* label = qobject_cast<QLabel*>(&widget)) return {{label->text(), true}};
  std::vector<Shown> out;
  for (const PaintedText& painted : paintedTexts(widget)) out.push_back({withoutCutMarks(painted.text), false});
  return out;
}

// Each name a page shows is whole, or its start cut at its end with "…"
// between whole letters; the end of a name is never shown without its
// start (a cut path shows its last part whole).
void checkNames(QWidget& window, const QString& shot, QStringList& broken) {
  static const QStringList names = machineNames();
  const QChar ellipsis(0x2026);
  for (QWidget* widget : window.findChildren<QWidget*>()) {
    // What a list keeps made out of its view (the rows at its ends) shows nothing.
    if (!widget->isVisibleTo(&window) || widget->width() <= 0 || widget->visibleRegion().isEmpty()) continue;
    for (const Shown& shown : shownBy(*widget)) {
      // Names shown whole first, so that a name that begins as another
      // does is not taken for the other one cut.
      QString rest = shown.text;
      for (const QString& name : names) rest.replace(name, QStringLiteral("\uFFFC"));
      for (const QString& name : names) {
        if (!shown.inOrder && hasRightToLeftLetters(name)) continue;
        // A name begins the text or follows a space, a slash or the like.
        qsizetype at = rest.indexOf(name.left(12));
        while (at > 0 && rest.at(at - 1).isLetterOrNumber()) at = rest.indexOf(name.left(12), at + 1);
        const qsizetype after = rest.lastIndexOf(ellipsis) + 1;
        QString fault;
        if (at >= 0) {
          const QString seen = rest.mid(at);
          const QString kept = seen.chopped(1);
          const bool cut =
              seen.endsWith(ellipsis) && std::any_of(names.begin(), names.end(), [&](const QString& other) {
                return other.startsWith(kept) && atLetterEdge(other, kept.size());
              });
          if (!cut) fault = QStringLiteral("cut as \"%1\"").arg(seen);
        } else if (after > 0 && rest.size() - after >= 4 && name.endsWith(rest.mid(after))) {
          // What follows a cut is the end of the name: its start is gone.
          fault = QStringLiteral("its end without its start: \"%1\"").arg(shown.text);
        }
        if (!fault.isEmpty())
          broken << shot + QStringLiteral(": %1 shows \"%2\" %3")
                               .arg(QString::fromUtf8(widget->metaObject()->className()), name, fault);
      }
    }
  }
}

// Actividad's two rows of cards share their width in halves, whatever the
// computer is called, and its name shows at least begun.
void checkActivity(QWidget& window, const QString& shot, QStringList& broken) {
  const auto* page = window.findChild<activity::ActivityScreen*>();
  if (!page) {
    broken << shot + QStringLiteral(": no activity page");
    return;
  }
  const std::pair<const QWidget*, const QWidget*> rows[] = {{page->state(), page->freed()},
                                                            {page->history(), page->recommendations()}};
  for (const auto& [left, right] : rows)
    if (std::abs(left->width() - right->width()) > 1)
      broken << shot +
                    QStringLiteral(": the cards of a row are %1 and %2 px wide").arg(left->width()).arg(right->width());
  const design::LineText* name = page->state()->computerNameLine();
  if (name->shownText().isEmpty() || name->shownText().front() != name->text().front())
    broken << shot + QStringLiteral(": the computer's name shows as \"%1\"").arg(name->shownText());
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
  kit::FixedComputerName computer(longHostName);
  kit::ComputerName* const machineName = &kit::ComputerName::current();
  kit::ComputerName::install(&computer);
  const auto restoreName = qScopeGuard([machineName] { kit::ComputerName::install(machineName); });
  makeLivedInHome(setup.home());
  describeMachine(setup.home());
  RunningPrograms running;
  const QString macHome = setup.root() + QStringLiteral("/mac");
  makeMacApps(macHome, running);
  // A date whose chart starts on a wide label ("20 oct").
  kit::WallClock::Fixed clock(QDateTime(QDate(2025, 12, 14), QTime(18, 0), QTimeZone::utc()));
  QStringList broken;
  {
    ShellRig rig(setup);
    kit::AppModel& model = rig.model();
    shell::MainWindow& window = *rig.mainWindow();
    DesktopApps desktop(rig.machine(), setup.root() + QStringLiteral("/programs"));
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
    EXPECT_EQ(model.clutter().duplicates()->groups.size(), 5u);
    ASSERT_TRUE(model.apps().report());
    EXPECT_GE(model.apps().report()->apps.size(), 5u);
    EXPECT_FALSE(model.protection().risky().empty());
    EXPECT_GE(model.maintenance().startup().size(), 7u);
    sayLoginItemsName(setup.home(), model);
    const kit::AppsReport homeApps = *model.apps().report();
    const std::optional<QString> homeFocus = model.apps().focusedId();
    // The Mac's applications as the engine finds them there.
    const kit::EngineResult<kit::AppsReport> mac =
        kit::EngineClient::bundled(macHome, QStringLiteral("macos")).apps().wait();
    ASSERT_TRUE(mac.value) << (mac.error ? mac.error->description().toStdString() : std::string());
    const auto macApp = [&](const QString& name) {
      for (const kit::AppInfo& app : mac.value->apps)
        if (app.name == name) return app.id;
      ADD_FAILURE() << name.toStdString() << " not found";
      return QString();
    };
    const QString gestor = macApp(QStringLiteral("Gestor de copias de seguridad familiares"));
    for (const kit::AppInfo& app : mac.value->apps) {
      if (app.id == gestor) {
        EXPECT_TRUE(app.isRunning && app.version && !app.leftovers.empty());
      }
    }
    using kit::AutomationTab;
    using kit::ClutterTab;
    const auto showApps = [&](const kit::AppsReport& report, std::optional<QString> focus) {
      model.apps().setReport(report);
      model.apps().setFocusedId(std::move(focus));
      model.apps().setPhase(kit::AppsPhaseKind::ready);
      model.setModule(Module::apps);
    };
    // Every application of the home uninstalled at once, more lines than
    // the page holds at its least size, one refused.
    std::vector<kit::AppsSession::Outcome> uninstalled;
    for (const kit::AppInfo& app : homeApps.apps) {
      kit::UninstallReport report;
      report.status = uninstalled.empty() ? QStringLiteral("refused") : QStringLiteral("removed");
      if (uninstalled.empty()) report.reason = QStringLiteral("running");
      report.freedBytes = app.bytes;
      uninstalled.push_back({app, report});
    }
    ASSERT_GE(uninstalled.size(), 9u);
    const auto gameMode = [&](std::size_t apps) {
      // The tab reads what runs each time it is shown.
      model.automation().setTab(AutomationTab::backups);
      settle();
      desktop.show(apps);
      model.automation().setTab(AutomationTab::gameMode);
      // Listed once its look at what runs has come back.
      ASSERT_TRUE(grab::waitFor([&] {
        const auto* tab = window.findChild<automation::GameModeTab*>();
        return tab && tab->listedApps().size() == apps;
      }));
    };

    // Opens the biggest folder inside the one the map shows, and waits for
    // it to show, `depth` levels down.
    const auto openBiggestFolder = [&](std::size_t depth) {
      for (const kit::LensNode& child : model.spaceMap().current()->children)
        if (child.isDir && !child.isOther()) {
          model.spaceMap().open(child);
          break;
        }
      ASSERT_TRUE(grab::waitFor(
          [&] { return !model.spaceMap().loadingPath() && model.spaceMap().stack().size() == depth; }));
    };

    const std::vector<std::pair<QString, std::function<void()>>> pages{
        {QStringLiteral("tuneup-results"), [&] { model.setModule(Module::tuneup); }},
        {QStringLiteral("cleanup-results"), [&] { model.review(kit::RuleCategory::systemJunk); }},
        {QStringLiteral("cleanup-trash"), [&] { model.review(kit::RuleCategory::trash); }},
        {QStringLiteral("spacemap-results"),
         [&] {
           model.spaceMap().goTo(0);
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
        // Inside the biggest folder, where the centre tells how to go up.
        {QStringLiteral("spacemap-folder"), [&] { openBiggestFolder(2); }},
        // A folder inside that one: two long names in the breadcrumbs.
        {QStringLiteral("spacemap-deeper"), [&] { openBiggestFolder(3); }},
        {QStringLiteral("clutter-large"),
         [&] {
           model.setModule(Module::clutter);
           model.clutter().setTab(ClutterTab::large);
         }},
        {QStringLiteral("clutter-duplicates"), [&] { model.clutter().setTab(ClutterTab::duplicates); }},
        {QStringLiteral("apps-results"), [&] { showApps(homeApps, homeFocus); }},
        {QStringLiteral("apps-running"), [&] { showApps(*mac.value, gestor); }},
        {QStringLiteral("apps-system"), [&] { showApps(*mac.value, macApp(QStringLiteral("ImageMagick"))); }},
        {QStringLiteral("apps-done"),
         [&] {
           model.apps().setOutcomes(uninstalled);
           model.apps().setPhase(kit::AppsPhaseKind::done);
         }},
        {QStringLiteral("apps-done-end"),
         [&] {
           // Its lines scrolled to the last, where the page is short of room.
           QScrollBar* bar = window.page()->findChild<apps::AppsDone*>()->lineColumn()->verticalScrollBar();
           bar->setValue(bar->maximum());
         }},
        {QStringLiteral("protection-results"), [&] { model.setModule(Module::protection); }},
        {QStringLiteral("protection-apps"),
         [&] {
           auto* page = window.page()->findChild<protection::ProtectionResults*>();
           page->scroller()->ensureWidgetVisible(page->apps(), 0, 0);
         }},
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
        {QStringLiteral("automation-gamemode"), [&] { gameMode(4); }},
        {QStringLiteral("automation-gamemode-12"), [&] { gameMode(12); }},
        {QStringLiteral("automation-lighten"), [&] { model.automation().setTab(AutomationTab::lighten); }},
        {QStringLiteral("automation-backups"), [&] { model.automation().setTab(AutomationTab::backups); }},
        {QStringLiteral("activity"),
         [&] {
           computer.set(longHostName);
           model.setModule(Module::activity);
         }},
        {QStringLiteral("activity-named"), [&] { computer.set(spacedComputerName); }},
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
        const QImage picture = grab::grab(window, shot);
        for (const LayoutFault& fault : layoutFaults(window)) broken << shot + QStringLiteral(": ") + describe(fault);
        checkNames(window, shot, broken);
        if (name.startsWith(QStringLiteral("activity"))) checkActivity(window, shot, broken);
        if (name == QStringLiteral("apps-results")) checkAppsList(window, shot, broken);
        if (name.startsWith(QStringLiteral("apps-done")))
          checkAppsDone(window, shot, uninstalled.size(), broken);
        else if (name.startsWith(QStringLiteral("apps-")))
          checkAppsPane(window, shot, broken);
        if (name.startsWith(QStringLiteral("automation-"))) checkMachineCard(window, shot, broken);
        if (name.startsWith(QStringLiteral("spacemap-"))) checkCentre(window, shot, broken);
        if (name == QStringLiteral("protection-apps")) checkProtectionIcons(window, picture, shot, broken);
        if (name.startsWith(QStringLiteral("automation-gamemode")))
          checkGameModeApps(window, shot, name.endsWith(QStringLiteral("-12")) ? 12 : 4, broken);
      }
    }
  }
  EXPECT_TRUE(broken.isEmpty()) << "pages not whole:\n" << broken.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace sorvel::devtools
