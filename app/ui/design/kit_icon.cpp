#include "ui/design/kit_icon.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "ui/design/tokens.h"

namespace sorvel::design {

namespace {

// A glyph: a codepoint of the icon font, or our own SVG drawn in `currentColor`.
struct Glyph {
  char16_t codepoint = 0;
  const char* svg = nullptr;
};

// A four-pointed star with concave sides.
constexpr const char* sparkleSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">)"
    R"(<path fill="currentColor" d="M12 1.5C12.7 8 16 11.3 22.5 12C16 12.7 12.7 16 12 22.5)"
    R"(C11.3 16 8 12.7 1.5 12C8 11.3 11.3 8 12 1.5Z"/></svg>)";

const std::unordered_map<QString, Glyph>& table() {
  static const std::unordered_map<QString, Glyph> glyphs{
      // Modules.
      {"sparkles", {0xe65f}},                          // auto_awesome
      {"trash", {0xe872}},                             // delete
      {"shield.lefthalf.filled", {0xe32a}},            // security
      {"gauge.with.dots.needle.67percent", {0xe9e4}},  // speed
      {"gearshape.2", {0xe8b8}},                       // settings
      {"square.grid.2x2", {0xe9b0}},                   // grid_view
      {"doc.on.doc", {0xe14d}},                        // content_copy
      {"circle.hexagongrid", {0xe6dd}},                // bubble_chart
      {"cloud", {0xe2bd}},                             // cloud
      {"wrench.and.screwdriver", {0xf10b}},            // handyman
      {"chart.line.uptrend.xyaxis", {0xe6e1}},         // show_chart
      // Rule categories.
      {"internaldrive", {0xe1db}},  // storage
      {"globe", {0xe894}},          // language
      {"hammer", {0xea59}},         // hardware
      {"cpu", {0xe30d}},            // developer_board
      // Marks.
      {"checkmark", {0xe5ca}},                      // check
      {"exclamationmark.triangle.fill", {0xe002}},  // warning
      {"lock.fill", {0xe897}},                      // lock
      {"chevron.right", {0xe5cc}},                  // chevron_right
      {"sparkle", {0, sparkleSvg}},
      {"arrow.up.forward", {0xf1e1}},  // north_east
      {"checkmark.seal", {0xef76}},    // verified
      // Features of the module introductions.
      {"heart.text.square", {0xeaa2}},           // monitor_heart
      {"archivebox", {0xe149}},                  // archive
      {"checkmark.shield", {0xe8e8}},            // verified_user
      {"power", {0xe8ac}},                       // power_settings_new
      {"hand.raised", {0xe764}},                 // back_hand
      {"memorychip", {0xe322}},                  // memory
      {"wand.and.stars", {0xe663}},              // auto_fix_high
      {"slider.horizontal.3", {0xe429}},         // tune
      {"clock.arrow.circlepath", {0xe889}},      // history
      {"xmark.bin", {0xe92b}},                   // delete_forever
      {"arrow.down.circle", {0xf181}},           // arrow_circle_down
      {"shippingbox", {0xe1a1}},                 // inventory_2
      {"photo.on.rectangle", {0xe413}},          // photo_library
      {"folder", {0xe2c7}},                      // folder
      {"eye", {0xe8f4}},                         // visibility
      {"icloud", {0xe2c2}},                      // cloud_queue
      {"externaldrive.badge.icloud", {0xeb5a}},  // cloud_sync
      {"arrow.down.to.line", {0xf090}},          // download
      {"display", {0xef5b}},                     // monitor
      {"star", {0xe83a}},                        // star_border
      {"chart.bar", {0xe26b}},                   // bar_chart
      {"shield", {0xe9e0}},                      // shield
      // The protection page's cards and marks.
      {"app.badge.checkmark", {0xe5c3}},  // apps
      {"questionmark.circle", {0xe8fd}},  // help_outline
      // The cloud page.
      {"square.stack.3d.up", {0xe53b}},  // layers
      {"info.circle", {0xe88f}},         // info_outline
      {"magnifyingglass", {0xe8b6}},     // search
      // A file whose type has no icon.
      {"doc", {0xe873}},  // description
      // The menu-bar widget.
      {"gearshape", {0xe8b8}},                // settings
      {"chevron.left", {0xe5cb}},             // chevron_left
      {"wifi", {0xe63e}},                     // wifi
      {"externaldrive", {0xe1e0}},            // usb
      {"powerplug", {0xe63c}},                // power
      {"battery.75percent", {0xe1a5}},        // battery_std
      {"battery.100percent.bolt", {0xe1a3}},  // battery_charging_full
      {"laptopcomputer", {0xe31e}},           // laptop
      // The automation page: machine, tweak categories, rows and backups.
      {"desktopcomputer", {0xe30c}},              // desktop_windows
      {"speedometer", {0xe9e4}},                  // speed
      {"gamecontroller", {0xea28}},               // sports_esports
      {"gamecontroller.fill", {0xea28}},          // sports_esports
      {"moon.zzz", {0xef44}},                     // bedtime
      {"xmark.app", {0xf230}},                    // disabled_by_default
      {"network", {0xeb2f}},                      // lan
      {"macwindow", {0xe069}},                    // web_asset
      {"bolt", {0xea0b}},                         // bolt
      {"minus", {0xe15b}},                        // remove
      {"arrow.uturn.backward", {0xe166}},         // undo
      {"camera.aperture", {0xe3af}},              // camera
      {"square.stack.3d.down.right", {0xe3e0}},   // filter_none
      {"lock", {0xe899}},                         // lock_outline
      // The settings tabs.
      {"lock.shield", {0xe32a}},  // security
      // The speed and tools pages.
      {"textformat", {0xe165}},  // text_format
      {"star.fill", {0xe838}},   // star
  };
  return glyphs;
}

QString iconFamily() {
  static const QString family = [] {
    const QString name = QStringLiteral("Material Icons");
    if (QFontDatabase::families().contains(name)) return name;
    // Not known to fontconfig (an unusual set-up): load the packaged file.
    const int id = QFontDatabase::addApplicationFont(
        QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"));
    const QStringList loaded = QFontDatabase::applicationFontFamilies(id);
    return loaded.isEmpty() ? name : loaded.first();
  }();
  return family;
}

// The icon font's glyphs fill about five sixths of their em; a symbol drawn
// at a size matches a letter of that size when the em is a little larger.
constexpr double emPerSize = 1.2;

// Extra outline for heavier weights: the icon font has one weight.
double emboldening(QFont::Weight weight, double size) {
  return std::max(0, static_cast<int>(weight) - QFont::Normal) / 300.0 * 0.05 * size;
}

}  // namespace

KitIcon KitIcon::module(kit::Module module) {
  using kit::Module;
  switch (module) {
    case Module::tuneup:
      return KitIcon(QStringLiteral("sparkles"));
    case Module::cleanup:
      return KitIcon(QStringLiteral("trash"));
    case Module::protection:
      return KitIcon(QStringLiteral("shield.lefthalf.filled"));
    case Module::speed:
      return KitIcon(QStringLiteral("gauge.with.dots.needle.67percent"));
    case Module::automation:
      return KitIcon(QStringLiteral("gearshape.2"));
    case Module::apps:
      return KitIcon(QStringLiteral("square.grid.2x2"));
    case Module::clutter:
      return KitIcon(QStringLiteral("doc.on.doc"));
    case Module::spacemap:
      return KitIcon(QStringLiteral("circle.hexagongrid"));
    case Module::cloud:
      return KitIcon(QStringLiteral("cloud"));
    case Module::tools:
      return KitIcon(QStringLiteral("wrench.and.screwdriver"));
    case Module::activity:
      return KitIcon(QStringLiteral("chart.line.uptrend.xyaxis"));
  }
  return KitIcon(QString());
}

KitIcon KitIcon::category(kit::RuleCategory category) {
  switch (category) {
    case kit::RuleCategory::systemJunk:
      return KitIcon(QStringLiteral("internaldrive"));
    case kit::RuleCategory::browser:
      return KitIcon(QStringLiteral("globe"));
    case kit::RuleCategory::developer:
      return KitIcon(QStringLiteral("hammer"));
    case kit::RuleCategory::ai:
      return KitIcon(QStringLiteral("cpu"));
    case kit::RuleCategory::trash:
      return KitIcon(QStringLiteral("trash"));
  }
  return KitIcon(QString());
}

KitIcon KitIcon::feature(QString symbol) { return KitIcon(std::move(symbol)); }

KitIcon KitIcon::mark(Mark mark) {
  switch (mark) {
    case Mark::check:
      return KitIcon(QStringLiteral("checkmark"));
    case Mark::warning:
      return KitIcon(QStringLiteral("exclamationmark.triangle.fill"));
    case Mark::lock:
      return KitIcon(QStringLiteral("lock.fill"));
    case Mark::chevron:
      return KitIcon(QStringLiteral("chevron.right"));
    case Mark::sparkle:
      return KitIcon(QStringLiteral("sparkle"));
    case Mark::external:
      return KitIcon(QStringLiteral("arrow.up.forward"));
    case Mark::done:
      return KitIcon(QStringLiteral("checkmark.seal"));
  }
  return KitIcon(QString());
}

bool hasGlyph(const QString& symbol) { return table().contains(symbol); }

QStringList glyphSymbols() {
  QStringList names;
  for (const auto& [name, glyph] : table()) names << name;
  names.sort();
  return names;
}

void paintGlyph(QPainter& painter, const QRectF& box, const QString& symbol, double size, QFont::Weight weight,
                const QColor& color) {
  auto found = table().find(symbol);
  if (found == table().end() || size <= 0) return;
  const Glyph& glyph = found->second;
  const double em = size * emPerSize;
  const QRectF square(box.center().x() - em / 2, box.center().y() - em / 2, em, em);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  if (glyph.svg) {
    QByteArray svg(glyph.svg);
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(svg);
    painter.setOpacity(painter.opacity() * color.alphaF());
    renderer.render(&painter, square);
  } else {
    QFont font(iconFamily());
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(em))));
    font.setHintingPreference(QFont::PreferNoHinting);
    QPainterPath path;
    // The icon font's em square sits on the baseline: its top at -ascent.
    const QFontMetricsF metrics(font);
    const double glyphWidth = metrics.horizontalAdvance(QChar(glyph.codepoint));
    const double baseline = square.center().y() + (metrics.ascent() - metrics.descent()) / 2;
    path.addText(QPointF(square.center().x() - glyphWidth / 2, baseline), font, QString(QChar(glyph.codepoint)));
    painter.fillPath(path, color);
    if (const double extra = emboldening(weight, size); extra > 0) {
      QPen pen(color, extra);
      pen.setJoinStyle(Qt::RoundJoin);
      painter.strokePath(path, pen);
    }
  }
  painter.restore();
}

KitIconView::KitIconView(KitIcon icon, double size, QFont::Weight weight, QWidget* parent)
    : QWidget(parent), icon_(std::move(icon)), size_(size), weight_(weight), color_(Ink::textPrimary) {
  installKitAccessibility();
  setAttribute(Qt::WA_TranslucentBackground);
}

void KitIconView::setIcon(KitIcon icon) {
  icon_ = std::move(icon);
  update();
}

void KitIconView::setColor(const QColor& color) {
  color_ = color;
  update();
}

QSize KitIconView::sizeHint() const {
  const int side = static_cast<int>(std::ceil(size_ * emPerSize));
  return {side, side};
}

void KitIconView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintGlyph(painter, rect(), icon_.symbol(), size_, weight_, color_);
}

}  // namespace sorvel::design

#include "moc_kit_icon.cpp"
