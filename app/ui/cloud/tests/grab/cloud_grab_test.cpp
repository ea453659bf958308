// The cloud module in the main window, grabbed offscreen: a scan of a home
// with a canned synced folder through the orb, freeing its old copy, the
// page without any cloud, and the done words.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cstring>

#include "kit/cloud/linux/linux_cloud_fs.h"
#include "kit/core/byte_format.h"
#include "kit/core/history.h"
#include "kit/core/wall_clock.h"
#include "kit/shell/page_stage.h"
#include "ui/shell/main_window.h"
#include "ui/tests/grab/grab.h"

namespace sorvel::grab {
namespace {

using kit::CloudPhaseKind;

// Each test builds a fresh fixture, so every test gets its own home and window.
class CloudGrab : public ::testing::Test {
 protected:
  // Before any test body runs, the constructor switches the model to the cloud module and grabs
  // the idle page, so each test starts on the idle cloud page.
  CloudGrab() {
    setup.stall(QStringLiteral("system"), 5);
    rig.model().setModule(kit::Module::cloud);
    grab(window(), QStringLiteral("cloud-idle"));
  }
  shell::MainWindow& window() { return *rig.mainWindow(); }
  kit::CloudSession& session() { return rig.model().cloud(); }
  bool phaseIs(CloudPhaseKind kind) { return session().phase().is(kind); }

  // A file of `bytes` bytes in the home's Dropbox folder, marked with its
  // cloud `state`, last changed `daysAgo` days ago. False where the file
  // system refuses user attributes.
  bool synced(const QString& name, qint64 bytes, const char* state, int daysAgo) {
    // mkpath leaves an existing folder alone, so several synced() calls share one Dropbox folder.
    const QString folder = setup.home() + "/Library/CloudStorage/Dropbox";
    QDir().mkpath(folder);
    const QString path = folder + "/" + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(QByteArray(bytes, 'v'));
    // The modification time is moved back `daysAgo` days. With 400, Viaje.mov is well over a year
    // old, while Notas.txt at 3 days is recent.
    f.setFileTime(kit::WallClock::now().addDays(-daysAgo), QFileDevice::FileModificationTime);
    f.close();
    // The return value of setxattr decides the result: any non-zero return, such as from a file
    // system without user attributes, makes the caller skip the test. Only strlen(state) bytes are
    // stored, so no terminator is written.
    return ::setxattr(QFile::encodeName(path).constData(), kit::LinuxCloudFs::attribute.constData(), state,
                      std::strlen(state), 0) == 0;
  }

  // Waits until the window says `text` (the page may hold its busy words a moment).
  bool shows(const QString& text) {
    // Each poll runs settle(1) so the event loop can replace the page's busy words before the
    // texts are read again.
    return waitFor([&] {
      settle(1);
      return textsOf(window()).contains(text);
    });
  }

  // The done words' one accessible line: the bytes freed, then `caption`.
  QString doneLine(const QString& caption) {
    // When there are no outcome words, the freed figure counts as 0, so the line is still built
    // rather than failing.
    const auto words = kit::PageStage::outcomeWords(rig.model(), kit::Module::cloud);
    const auto figure = kit::ByteFormat::parts(words ? words->freed : 0);
    // The figure comes from ByteFormat::parts, so the expected line uses the same number and unit
    // formatting as the page.
    return QStringLiteral("Liberaste ") + figure.value + QLatin1Char(' ') + figure.unit + QStringLiteral(", ") + caption;
  }

  GrabSetup setup;
  ShellRig rig{setup};
};

TEST_F(CloudGrab, AScanThroughTheOrbListsTheOldCopyTickedAndFreesIt) {
  // The two downloaded files hold 7,000,000 + 6,000,000 = 13,000,000 bytes, shown as "13,0 MB".
  // Remoto.iso has no bytes and is only in the cloud. If any attribute is refused, the whole test
  // is skipped.
  if (!synced("Viaje.mov", 7000000, "downloaded", 400) || !synced("Notas.txt", 6000000, "current", 3) ||
      !synced("Remoto.iso", 0, "not_downloaded", 30))
    GTEST_SKIP() << "user attributes are refused here";
  ASSERT_TRUE(clickText(window(), QStringLiteral("Analizar")));
  ASSERT_TRUE(waitFor([&] { return phaseIs(CloudPhaseKind::ready); }));
  ASSERT_TRUE(shows(QStringLiteral("13,0 MB descargados en total")));
  grab(window(), QStringLiteral("cloud-results"));
  const QStringList texts = textsOf(window());
  for (const char* text :
       {"Todas, 13,0 MB, 1 nube", "Dropbox, 13,0 MB, 1 solo en la nube", "Liberar", "13,0 MB descargados en total"})
    EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text << "\n" << texts.join('\n').toStdString();
  // Only the 400-day-old copy is ticked after the scan; the 3-day-old Notas.txt is left unticked.
  EXPECT_EQ(session().selection(), QSet<QString>{setup.home() + "/Library/CloudStorage/Dropbox/Viaje.mov"});

  ASSERT_TRUE(clickText(window(), QStringLiteral("Liberar")));
  ASSERT_TRUE(waitFor([&] { return phaseIs(CloudPhaseKind::done); }));
  const QString done = doneLine(QStringLiteral("1 archivo sigue en la nube, sin ocupar espacio en tu Mac."));
  ASSERT_TRUE(shows(done));
  grab(window(), QStringLiteral("cloud-done"));
  EXPECT_TRUE(textsOf(window()).contains(done));
  // Freeing writes one history record under the "cloud" rule that counts one removed file.
  const auto records = rig.model().container().records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].ruleIDs, QStringList{"cloud"});
  EXPECT_EQ(records[0].removed, 1);
  struct stat st {};
  // The file must still exist after it is freed: its logical size stays at 7,000,000 bytes while
  // its data blocks go.
  ASSERT_EQ(::stat(QFile::encodeName(setup.home() + "/Library/CloudStorage/Dropbox/Viaje.mov").constData(), &st), 0);
  EXPECT_LE(st.st_blocks, 8);  // no data left; at most the block that holds the attribute
  EXPECT_EQ(st.st_size, 7000000);
}

// No synced file is made here, so the scan finishes ready with the no-cloud words. The summary row
// "Todas, 0 B, 0 nubes" must not appear.
TEST_F(CloudGrab, AHomeWithoutCloudFoldersShowsNoCloudAndOffersToSearchAgain) {
  ASSERT_TRUE(clickText(window(), QStringLiteral("Analizar")));
  ASSERT_TRUE(waitFor([&] { return phaseIs(CloudPhaseKind::ready); }));
  ASSERT_TRUE(shows(QStringLiteral("No hay ninguna nube en este Mac")));
  grab(window(), QStringLiteral("cloud-none"));
  const QStringList texts = textsOf(window());
  EXPECT_TRUE(texts.contains(QStringLiteral("No hay ninguna nube en este Mac")));
  EXPECT_TRUE(texts.contains(QStringLiteral("Volver a buscar")));
  EXPECT_FALSE(texts.contains(QStringLiteral("Todas, 0 B, 0 nubes")));
}

// Each row sets a result directly and jumps to done without scanning. Going by the captions, the
// second list's size is the "sigue en la nube" count and the third list's size is the failure
// count.
TEST_F(CloudGrab, DoneWordsCountFreedFilesAndFailures) {
  const struct {
    kit::CloudEvictResult result;
    const char* caption;
    const char* warning;  // none when null
  } rows[] = {
      {{5000000, {"/a"}, {}}, "1 archivo sigue en la nube, sin ocupar espacio en tu Mac.", nullptr},
      {{5000000, {"/a", "/b"}, {"/c", "/d"}},
       "2 archivos siguen en la nube, sin ocupar espacio en tu Mac.",
       "2 archivos no se pudieron liberar: estaban abiertos o su app de la nube no lo permitió."},
      {{0, {}, {"/c"}},
       "0 archivos siguen en la nube, sin ocupar espacio en tu Mac.",
       "1 archivo no se pudo liberar: estaba abierto o su app de la nube no lo permitió."},
  };
  for (const auto& row : rows) {
    // Returning to idle and settling between rows makes each row's done words come from a fresh
    // done phase, not from the previous row's page.
    session().setPhase(CloudPhaseKind::idle);
    settle();
    session().setResult(row.result);
    session().setPhase(CloudPhaseKind::done);
    const QString done = doneLine(QString::fromUtf8(row.caption));
    ASSERT_TRUE(shows(done)) << done.toStdString() << "\n" << textsOf(window()).join('\n').toStdString();
    grab(window(), QStringLiteral("cloud-done-words"));
    const QStringList texts = textsOf(window());
    EXPECT_TRUE(texts.contains(done)) << row.caption << "\n"
                                                                << texts.join('\n').toStdString();
    // Any text containing "no se pud" counts as a warning, which matches both the singular "pudo"
    // and the plural "pudieron".
    const bool warned =
        std::any_of(texts.begin(), texts.end(), [](const QString& t) { return t.contains("no se pud"); });
    EXPECT_EQ(warned, row.warning != nullptr) << row.caption;
    if (row.warning != nullptr) {
      EXPECT_TRUE(texts.contains(QString::fromUtf8(row.warning)));
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("Hecho")));
  }
}

}  // namespace
}  // namespace sorvel::grab
