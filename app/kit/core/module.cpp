/*
 * Holds each module's fixed words in one table: raw id, title, subtitle and three introduction
 * features. The `modules` queries are answered from that table. The table is indexed by a module's
 * sidebar position, which is its enum value, so its rows must stay in enum order. Texts are kept
 * as C strings and turned into a QString on each call: raw ids as Latin-1 and shown words as
 * UTF-8, since titles carry accented letters.
 */
#include "kit/core/module.h"

namespace sorvel::kit::modules {

namespace {

// One table row; each feature pair is {symbol name, text}.
struct ModuleWords {
  const char* raw;
  const char* title;
  const char* subtitle;
  std::array<std::array<const char*, 2>, 3> features;
};

// In sidebar order, indexed by position.
constexpr std::array<ModuleWords, 11> words = {{
    {"tuneup",
     "Puesta a punto",
     "Un repaso completo de tu Mac con un solo clic.",
     {{{"trash", "Limpieza de basura"},
       {"heart.text.square", "Salud del sistema"},
       {"internaldrive", "Espacio recuperable"}}}},
    {"cleanup",
     "Limpieza",
     "Encuentra cachés, registros y restos que ya no necesitas.",
     {{{"archivebox", "Cachés y registros"}, {"hammer", "Basura de desarrollo e IA"}, {"trash", "Papelera"}}}},
    {"protection",
     "Protección",
     "Revisa las defensas de macOS, lo que se abre al iniciar y qué apps pueden usar tu cámara, micrófono o "
     "pantalla.",
     {{{"checkmark.shield", "Defensas de macOS"},
       {"power", "Inicio sospechoso"},
       {"hand.raised", "Permisos de apps"}}}},
    {"speed",
     "Velocidad",
     "Controla qué se abre al iniciar y ejecuta tareas de mantenimiento.",
     {{{"power", "Elementos de inicio"}, {"gearshape.2", "Tareas de mantenimiento"}, {"memorychip", "Memoria"}}}},
    {"automation",
     "Automatización",
     "Ajustes que afinan tu Mac a tu medida, con un punto de restauración antes y deshacer siempre a mano.",
     {{{"wand.and.stars", "Recomendados para tu Mac"},
       {"slider.horizontal.3", "Ajustes reversibles"},
       {"clock.arrow.circlepath", "Punto de restauración"}}}},
    {"apps",
     "Aplicaciones",
     "Desinstala apps por completo y mantenlas al día.",
     {{{"xmark.bin", "Desinstalador"}, {"arrow.down.circle", "Actualizaciones"}, {"shippingbox", "Restos de apps"}}}},
    {"clutter",
     "Desorden",
     "Encuentra duplicados, fotos parecidas y archivos grandes olvidados.",
     {{{"doc.on.doc", "Duplicados"}, {"photo.on.rectangle", "Fotos similares"}, {"archivebox", "Grandes y antiguos"}}}},
    {"spacemap",
     "Mapa de espacio",
     "Ve de un vistazo qué ocupa tu disco.",
     {{{"circle.hexagongrid", "Mapa visual"}, {"folder", "Carpetas grandes"}, {"eye", "Archivos ocultos"}}}},
    {"cloud",
     "Nube",
     "Libera el espacio que ocupan en tu Mac iCloud Drive, Google Drive, OneDrive y Dropbox, sin borrar nada de la "
     "nube.",
     {{{"icloud", "iCloud Drive"},
       {"externaldrive.badge.icloud", "Google Drive, OneDrive, Dropbox"},
       {"arrow.down.to.line", "Copias locales"}}}},
    {"tools",
     "Herramientas",
     "Utilidades rápidas para tareas concretas.",
     {{{"globe", "Pestañas del navegador"}, {"display", "Limpieza de pantalla"}, {"star", "Favoritas"}}}},
    {"activity",
     "Actividad",
     "Lo que has liberado y protegido con el tiempo.",
     {{{"chart.bar", "Espacio liberado"}, {"clock.arrow.circlepath", "Historial"}, {"shield", "Protección"}}}},
}};

// Indexes by `position`, so row i must describe the module whose enum value is i; the eleven rows
// match the eleven entries of `allCases`.
const ModuleWords& of(Module m) { return words[static_cast<size_t>(position(m))]; }

}  // namespace

// Raw ids are plain ASCII, so Latin-1 reads them exactly.
QString rawValue(Module m) { return QString::fromLatin1(of(m).raw); }

std::optional<Module> fromRawValue(QStringView raw) {
  // Linear scan over `allCases`, comparing the text against each raw id; the first exact match
  // wins, and an unknown text gives none.
  for (Module m : allCases) {
    if (raw == QLatin1String(of(m).raw)) return m;
  }
  return std::nullopt;
}

QString title(Module m) { return QString::fromUtf8(of(m).title); }

QString subtitle(Module m) { return QString::fromUtf8(of(m).subtitle); }

std::optional<QChar> shortcut(Module m) {
  if (m == Module::activity) return std::nullopt;
  // Keys follow sidebar position: tuneup (0) gets "1" and cloud (8) gets "9". Tools sits at 9 and
  // would give 10, whose first character "1" would clash with tuneup, so it takes "0" instead.
  const int number = m == Module::tools ? 0 : position(m) + 1;
  return QString::number(number).at(0);
}

std::array<ModuleFeature, 3> features(Module m) {
  std::array<ModuleFeature, 3> out;
  // Builds fresh QStrings from the table on each call, the symbol from slot 0 and the text from
  // slot 1.
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = {QString::fromUtf8(of(m).features[i][0]), QString::fromUtf8(of(m).features[i][1])};
  }
  return out;
}

}  // namespace sorvel::kit::modules
