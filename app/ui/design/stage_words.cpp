/*
 * Builds the word columns a module stage shows before, during and after a job, together with the
 * free functions that compose their Spanish sentences from counts and reports. Each widget stacks
 * labels, tiles and notices in a vertical box and hands the parts to staggerIn with rising
 * indices, so they enter in reading order. ProgressWords owns two privately drawn lines,
 * StatusLine and FoundLine, and updates them and an optional progress bar through its setters.
 * DoneWords instead keeps a reference to a cleanup session and rebuilds all its children whenever
 * the session's clean report changes.
 */
#include "ui/design/stage_words.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

#include "kit/core/byte_format.h"
#include "kit/core/run_switches.h"
#include "ui/design/choreography.h"
#include "ui/design/hero_row.h"
#include "ui/design/icon_tile.h"
#include "ui/design/kit_type.h"
#include "ui/design/live_clock.h"
#include "ui/design/notice_line.h"

namespace sorvel::design {

namespace {

// The width cap of the text column, shared by the subtitle, the notice and the status line.
constexpr double wordsWidth = 420;
// Icon tile side and the gap after it; everyModulesLeast() adds both to the width of a feature's
// text.
constexpr int featureTile = 36, featureGap = 12;

// A skipped rule whose reason starts with this prefix names, after it, what has to be closed.
const QString skippedPrefix = QStringLiteral("app_running:");

}  // namespace

QString doneCaption(std::int64_t removed) {
  // Only exactly 1 takes the singular; 0 reads "0 elementos".
  const QString count =
      removed == 1 ? QStringLiteral("1 elemento") : QString::number(removed) + QStringLiteral(" elementos");
  return count + QStringLiteral(" menos. Tu Mac está más ligero.");
}

QStringList skippedLines(const std::optional<kit::CleanReport>& report) {
  QStringList lines;
  // No report gives no lines.
  if (!report) return lines;
  // A rule that was not skipped, or was skipped for another reason, adds nothing. The rest of the
  // reason after the prefix is inserted unchanged between "Cierra " and " para limpiar su parte.".
  for (const kit::RuleOutcome& rule : report->rules)
    if (rule.skipped && rule.skipped->startsWith(skippedPrefix))
      lines << QStringLiteral("Cierra ") + rule.skipped->mid(skippedPrefix.size()) +
                   QStringLiteral(" para limpiar su parte.");
  return lines;
}

std::optional<QString> cleanFailureNotice(const std::optional<kit::CleanReport>& report) {
  // No report or no failures gives no notice, so the caller adds no line.
  if (!report || report->failures.empty()) return std::nullopt;
  const auto n = report->failures.size();
  if (n == 1) return QStringLiteral("1 elemento no se pudo borrar: estaba en uso o sin permiso.");
  return QString::number(n) + QStringLiteral(" elementos no se pudieron borrar: estaban en uso o sin permiso.");
}

std::optional<QString> moduleFailureNotice(std::int64_t failures, const std::optional<QString>& failureText) {
  // A count of zero or below gives no notice, even when a text is given.
  if (failures < 1) return std::nullopt;
  // A given text takes the place of the count sentence.
  if (failureText) return failureText;
  if (failures == 1) return QStringLiteral("1 elemento no se pudo mover: estaba en uso o sin permiso.");
  return QString::number(failures) + QStringLiteral(" elementos no se pudieron mover: estaban en uso o sin permiso.");
}

// IntroWords

IntroWords::IntroWords(kit::Module module, std::optional<QString> notice, QWidget* parent) : QWidget(parent) {
  // The module's colours tint each feature's icon tile.
  const WorldColors& w = world(module);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(24);
  column->setAlignment(Qt::AlignLeft);

  auto* heading = new QVBoxLayout;
  heading->setSpacing(12);
  QLabel* title = kitLabel(kit::modules::title(module), KitType::display, Ink::textPrimary, this);
  // The snapshot run's layout probe finds the title by these names.
  title->setObjectName(QStringLiteral("intro-title"));
  title->setProperty("probeArea", QStringLiteral("page"));
  title->setProperty("probeEdge", QStringLiteral("lead"));
  // The title enters first at index 0, the subtitle at 1, and the features from 2 on.
  staggerIn(title, 0);
  heading->addWidget(title, 0, Qt::AlignLeft);
  QLabel* subtitle = kitLabel(kit::modules::subtitle(module), KitType::body, Ink::textSecondary, this);
  subtitle->setWordWrap(true);
  // Caps the subtitle at the words' width, so its lines wrap there.
  subtitle->setMaximumWidth(static_cast<int>(wordsWidth));
  staggerIn(subtitle, 1);
  // No alignment flag: an aligned item gets its size hint, not its height
  // for the width it is given, and a wrapped text would be cut off.
  heading->addWidget(subtitle);
  column->addLayout(heading);

  auto* features = new QVBoxLayout;
  features->setSpacing(16);
  int n = 0;
  // One row per feature: tile and label centred vertically, with a stretch holding them to the
  // left.
  for (const kit::ModuleFeature& feature : kit::modules::features(module)) {
    auto* row = new QWidget(this);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(featureGap);
    line->addWidget(new IconTile(KitIcon::feature(feature.symbol), w, featureTile, row), 0, Qt::AlignVCenter);
    line->addWidget(kitLabel(feature.text, KitType::headline, Ink::textPrimary, row), 0, Qt::AlignVCenter);
    line->addStretch(1);
    // n + 2 continues the sequence after the title and the subtitle.
    staggerIn(row, n + 2);
    features->addWidget(row);
    ++n;
  }
  column->addLayout(features);

  // The notice gets no staggerIn, so it takes no part in the entrance sequence.
  if (notice) {
    auto* line = new NoticeLine(*notice, Ink::danger, this);
    line->setMaximumWidth(static_cast<int>(wordsWidth));
    column->addWidget(line, 0, Qt::AlignLeft);
  }
}

QSize IntroWords::minimumSizeHint() const {
  QSize least = QWidget::minimumSizeHint();
  // Raises the layout's own minimum to the widest need of all modules, so every module's words
  // claim one width.
  least.setWidth(std::max(least.width(), everyModulesLeast()));
  return least;
}

int IntroWords::everyModulesLeast() {
  // Measured once, on labels made as the words make theirs.
  static const int least = [] {
    // The lambda runs only on the first call; later calls return the cached width.
    int widest = 0;
    const auto width = [](const QString& text, KitType type) {
      // Each probe label is deleted as soon as it has been measured.
      const std::unique_ptr<QLabel> label(kitLabel(text, type, Ink::textPrimary));
      return label->minimumSizeHint().width();
    };
    for (const kit::Module module : kit::modules::allCases) {
      // Tools and activity show their screens at once, never these words.
      if (module == kit::Module::tools || module == kit::Module::activity) continue;
      widest = std::max(widest, width(kit::modules::title(module), KitType::display));
      // A feature row needs tile + gap + text: a 200 px text gives 36 + 12 + 200 = 248.
      for (const kit::ModuleFeature& feature : kit::modules::features(module))
        widest = std::max(widest, featureTile + featureGap + width(feature.text, KitType::headline));
    }
    return widest;
  }();
  return least;
}

// ProgressWords

// The status: one line, elided in the middle within 420 px, a new text
// cross-fading with the old over 0.2 s. The line keeps one width whatever
// its text, all the words' width up to 420 px, so every text, longer or
// shorter than the first, is cut only where that width ends, and the old
// and new texts fade centred in one place.
class ProgressWords::StatusLine : public QWidget, public KitAccessible {
 public:
  // fade_ starts at 1, so the first text shows fully with no cross-fade.
  StatusLine(const QString& text, QWidget* parent) : QWidget(parent), text_(text), fade_(1, [this] { update(); }) {
    installKitAccessibility();
    setAttribute(Qt::WA_TranslucentBackground);
  }
  void setText(const QString& text) {
    // The same text neither fades nor is announced again.
    if (text == text_) return;
    previous_ = text_;
    text_ = text;
    // When hidden or with reduced motion, the new text shows fully at once; otherwise the fade
    // restarts at 0, where the old text is at full opacity.
    if (LiveClock::reduceMotion() || !isVisible()) {
      fade_.jumpTo(1);
    } else {
      fade_.jumpTo(0);
      fade_.animateTo(1, Motion::easeOut(0.2));
    }
    announceChange(this);
    update();
  }
  QString shown() const {
    // Elides within the smaller of 420 px and the current width, the same room paintEvent uses, so
    // the result matches what is drawn.
    return elidedText(text_, kitFont(KitType::body), std::min(wordsWidth, 1.0 * width()), Qt::ElideMiddle);
  }
  QSize sizeHint() const override {
    // Always asks for 420 px whatever the text, so every text keeps the same width in the layout;
    // the height is one body line.
    return {static_cast<int>(wordsWidth), static_cast<int>(std::ceil(KitText(text_, KitType::body).height()))};
  }
  // Cut in its middle, the line fits any width.
  QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }
  QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
  QString accessibleText() const override { return text_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(kitFont(KitType::body));
    p.setPen(Ink::textSecondary);
    // f is the new text's opacity and the old text fades as 1 - f: at f = 0.25 the old shows at
    // 0.75.
    const double f = fade_.value();
    const double room = std::min(wordsWidth, 1.0 * width());
    auto draw = [&](const QString& text, double opacity) {
      // Fully transparent text is skipped, so once f reaches 1 the old text is not drawn at all.
      if (opacity <= 0) return;
      p.setOpacity(opacity);
      // In the text's own direction (a path of a Hebrew name reads as one).
      p.setLayoutDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
      p.drawText(QRectF(0, 0, width(), height()), Qt::AlignCenter | Qt::TextSingleLine,
                 elidedText(text, p.font(), room, Qt::ElideMiddle));
    };
    if (f < 1) draw(previous_, 1 - f);
    draw(text_, f);
  }

 private:
  QString text_;
  QString previous_;
  AnimatedValue fade_;
};

// The bytes found so far and "encontrados hasta ahora" on one baseline,
// read as one element; a new total rolls over 0.35 s.
class ProgressWords::FoundLine : public QWidget, public KitAccessible {
 public:
  // The animated value holds the byte count as a double and repaints on each step.
  FoundLine(std::uint64_t bytes, QWidget* parent) : QWidget(parent), value_(static_cast<double>(bytes), [this] {
    update();
  }) {
    installKitAccessibility();
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  void setBytes(std::uint64_t bytes) {
    // Jumps when hidden or with reduced motion; otherwise rolls from the value shown now to the
    // new total.
    if (LiveClock::reduceMotion() || !isVisible())
      value_.jumpTo(static_cast<double>(bytes));
    else
      value_.animateTo(static_cast<double>(bytes), Motion::easeOut(0.35));
    // Announces on every call, even when the total has not changed.
    announceChange(this);
  }
  // Reads the animated value, so while rolling it gives the in-between totals.
  QString figure() const { return kit::ByteFormat::string(figureBytes(value_.value())); }
  static QString words() { return QStringLiteral("encontrados hasta ahora"); }
  QSize sizeHint() const override {
    // The width fits a sample figure in the title style, an 8 px gap and the words; the height
    // spans the larger ascent plus the larger descent of the two styles.
    const KitText widest(QStringLiteral("88,8 MB"), KitType::title, true), rest(words(), KitType::body);
    const double ascent = std::max(widest.ascent(), rest.ascent());
    const double descent = std::max(widest.descent(), rest.descent());
    return {static_cast<int>(std::ceil(widest.width() + 8 + rest.width())), static_cast<int>(std::ceil(ascent + descent))};
  }
  QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
  QString accessibleText() const override { return figure() + QLatin1Char(' ') + words(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KitText number(figure(), KitType::title, true), rest(words(), KitType::body);
    const KitText widest(QStringLiteral("88,8 MB"), KitType::title, true);
    // Both texts share one baseline at the larger ascent, the same one sizeHint counts, so the
    // taller style is not cut at the top.
    const double baseline = std::max(widest.ascent(), rest.ascent());
    // Centred in its width as the number's own width changes.
    const double x = (width() - number.width() - 8 - rest.width()) / 2;
    p.setPen(Ink::textPrimary);
    number.draw(p, QPointF(x, baseline));
    p.setPen(Ink::textSecondary);
    rest.draw(p, QPointF(x + number.width() + 8, baseline));
  }

 private:
  AnimatedValue value_;
};

ProgressWords::ProgressWords(const WorldColors& world, const QString& title, const QString& status,
                             std::optional<double> progress, std::optional<std::uint64_t> found, QWidget* parent)
    : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  // Centres the column's contents in the widget.
  column->setAlignment(Qt::AlignCenter);
  QLabel* heading = kitLabel(title, KitType::display, Ink::textPrimary, this);
  heading->setAlignment(Qt::AlignCenter);
  heading->setWordWrap(true);
  staggerIn(heading, 0);
  column->addWidget(heading, 0, Qt::AlignHCenter);
  status_ = new StatusLine(status, this);
  // A Preferred width lets the layout narrow the status below 420 px, where it elides; the height
  // stays one line.
  status_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  staggerIn(status_, 1);
  column->addWidget(status_, 0, Qt::AlignHCenter);
  // The bar and the found line are optional; their pointers stay null when absent, and setProgress
  // and setFound then do nothing.
  if (progress) {
    column->addSpacing(8);
    bar_ = new WorldProgressBar(*progress, world, this);
    bar_->setFixedWidth(360);
    staggerIn(bar_, 2);
    column->addWidget(bar_, 0, Qt::AlignHCenter);
  }
  if (found) {
    column->addSpacing(4);
    found_ = new FoundLine(*found, this);
    // Index 3 is used even without a bar, which leaves a gap in the sequence.
    staggerIn(found_, 3);
    column->addWidget(found_, 0, Qt::AlignHCenter);
  }
}

// status_ is always created in the constructor, so these calls never meet null.
void ProgressWords::setStatus(const QString& status) { status_->setText(status); }
QString ProgressWords::shownStatus() const { return status_->shown(); }
QRect ProgressWords::statusGeometry() const { return status_->geometry(); }
void ProgressWords::setProgress(double progress) {
  if (bar_) bar_->setValue(progress);
}
void ProgressWords::setFound(std::uint64_t bytes) {
  if (found_) found_->setBytes(bytes);
}

// DoneWords

DoneWords::DoneWords(const kit::CleanupSession& session, QWidget* parent)
    : QWidget(parent), session_(session), layout_(new QVBoxLayout(this)) {
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(16);
  layout_->setAlignment(Qt::AlignLeft);
  // Builds once from the current report, then again on every change to the report.
  rebuild();
  // session_ is a reference, so the session must outlive this widget for rebuild to read it.
  connect(&session, &kit::CleanupSession::cleanReportChanged, this, &DoneWords::rebuild);
}

void DoneWords::rebuild() {
  // Empties the layout, deleting each widget and its item; spacing items have no widget, and
  // deleting a null pointer does nothing.
  while (QLayoutItem* item = layout_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const std::optional<kit::CleanReport>& report = session_.cleanReport();
  // Without a report, the figure shows 0 bytes and "0 elementos menos".
  auto* figure = new BigNumber(report ? report->freedBytes : 0, QStringLiteral("Liberaste"),
                               doneCaption(report ? report->removed : 0), true, this);
  staggerIn(figure, 0);
  layout_->addWidget(figure, 0, Qt::AlignLeft);
  int n = 0;
  for (const QString& line : skippedLines(report)) {
    auto* notice = new NoticeLine(line, Ink::warning, this);
    // Skipped lines enter from index 1 upward, while the failure notice always takes 3, however
    // many lines came before it.
    staggerIn(notice, n + 1);
    layout_->addWidget(notice, 0, Qt::AlignLeft);
    ++n;
  }
  if (const auto failed = cleanFailureNotice(report)) {
    auto* notice = new NoticeLine(*failed, Ink::warning, this);
    staggerIn(notice, 3);
    layout_->addWidget(notice, 0, Qt::AlignLeft);
  }
  // New words of a shown block show at once, not at the next turn of the
  // event loop.
  if (isVisible())
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) child->show();
}

// ModuleDoneWords

ModuleDoneWords::ModuleDoneWords(std::uint64_t freed, const QString& caption, std::int64_t failures,
                                 std::optional<QString> failureText, QWidget* parent)
    : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  column->setAlignment(Qt::AlignLeft);
  // The same figure as in DoneWords but with the caller's caption; a failure notice, if any,
  // enters second.
  auto* figure = new BigNumber(freed, QStringLiteral("Liberaste"), caption, true, this);
  staggerIn(figure, 0);
  column->addWidget(figure, 0, Qt::AlignLeft);
  if (const auto notice = moduleFailureNotice(failures, failureText)) {
    auto* line = new NoticeLine(*notice, Ink::warning, this);
    staggerIn(line, 1);
    column->addWidget(line, 0, Qt::AlignLeft);
  }
}

}  // namespace sorvel::design

#include "moc_stage_words.cpp"
