// The cloud sample: three providers and eight downloaded copies, built as
// values.
#include <QString>

#include <array>
#include <cstdint>

#include "kit/core/wall_clock.h"
#include "kit/samples/samples.h"

namespace sorvel::kit {

CloudReport SampleCloud::report() {
  struct ProviderRow {
    CloudProvider provider;
    std::uint64_t extraBytes;  // local copies too small to be listed
    std::int64_t extraFiles;
    std::int64_t cloudOnlyFiles;
  };
  struct FileRow {
    std::size_t provider;
    QString relativePath;
    std::uint64_t bytes;
    std::int64_t ageDays;
  };

  const QString home = SampleUser::home();
  const std::array<ProviderRow, 3> providers{{
      {{home + QStringLiteral("/Library/Mobile Documents"), QStringLiteral("iCloud Drive")}, 1200000000, 1840, 6310},
      {{home + QStringLiteral("/Library/CloudStorage/GoogleDrive-marta@example.com"), QStringLiteral("Google Drive")},
       640000000,
       420,
       2100},
      {{home + QStringLiteral("/Library/CloudStorage/OneDrive-Personal"), QStringLiteral("OneDrive")},
       310000000,
       96,
       880},
  }};
  // Listed in this order, not by size.
  const std::array<FileRow, 8> files{{
      {0, QStringLiteral("com~apple~CloudDocs/Vídeos/Boda Lucía y Pablo.mov"), 8420000000, 210},
      {1, QStringLiteral("Mi unidad/Proyectos/Render final 4K.mp4"), 4130000000, 32},
      {0, QStringLiteral("com~apple~CloudDocs/Copias/iPhone 2024.zip"), 2960000000, 400},
      {2, QStringLiteral("Documentos/Máquina virtual Windows.vhdx"), 2210000000, 95},
      {1, QStringLiteral("Mi unidad/Fotos/RAW Islandia.dng.zip"), 1480000000, 520},
      {0, QStringLiteral("com~apple~CloudDocs/Música/Sesiones Logic.logicx.zip"), 960000000, 61},
      {2, QStringLiteral("Documentos/Presentación clientes.key"), 412000000, 14},
      {1, QStringLiteral("Mi unidad/Facturas 2023.pdf"), 38000000, 300},
  }};

  const QDateTime now = WallClock::now();
  CloudReport report;
  for (const FileRow& row : files) {
    const CloudProvider& provider = providers[row.provider].provider;
    report.files.push_back(CloudFile{provider.root + QLatin1Char('/') + row.relativePath, row.bytes, provider.root,
                                     now.addSecs(-row.ageDays * 86400)});
  }
  // Each provider holds its listed files plus its smaller, unlisted copies.
  for (const ProviderRow& row : providers) {
    CloudSummary summary{row.provider, row.extraBytes, row.extraFiles, row.cloudOnlyFiles};
    for (const CloudFile& file : report.files) {
      if (file.providerID != row.provider.root) continue;
      summary.localBytes += file.bytes;
      summary.localFiles += 1;
    }
    report.summaries.push_back(summary);
  }
  return report;
}

}  // namespace sorvel::kit
