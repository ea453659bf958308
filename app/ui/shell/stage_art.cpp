#include "ui/shell/stage_art.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QVBoxLayout>
#include <cmath>

#include "kit/app_model.h"
#include "kit/byte_format.h"
#include "ui/design/drawing.h"
#include "ui/design/kit_icon.h"
#include "ui/design/kit_type.h"

namespace sorvel::shell {
namespace {

QLabel* label(const QString& text, design::KitType type, const QColor& color, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  design::styleLabel(l, type, color);
  l->setWordWrap(false);
  return l;
}

// A thin progress bar in the module's colours.
class ProgressBar : public QWidget {
 public:
  ProgressBar(const design::WorldColors& world, QWidget* parent) : QWidget(parent), world_(world) {
    setFixedSize(320, 6);
  }
  void setFraction(double f) {
    f = std::clamp(f, 0.0, 1.0);
    if (f == fraction_) return;
    fraction_ = f;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    p.fillPath(design::capsule(r), design::Ink::surfaceSelected);
    if (fraction_ <= 0) return;
    QRectF filled = r;
    filled.setWidth(std::max(r.height(), r.width() * fraction_));
    QLinearGradient g(filled.topLeft(), filled.topRight());
    g.setColorAt(0, world_.from);
    g.setColorAt(1, world_.glow);
    p.fillPath(design::capsule(filled), g);
  }

 private:
  design::WorldColors world_;
  double fraction_ = 0;
};

class IntroWords : public StageWords {
 public:
  IntroWords(kit::Module module, const std::optional<QString>& notice) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(label(kit::modules::title(module), design::KitType::title, design::Ink::textPrimary, this));
    QLabel* sub = label(kit::modules::subtitle(module), design::KitType::body, design::Ink::textSecondary, this);
    sub->setWordWrap(true);
    sub->setMaximumWidth(380);
    column->addWidget(sub);
    column->addSpacing(6);
    for (const kit::ModuleFeature& feature : kit::modules::features(module)) {
      auto* row = new QHBoxLayout;
      row->setSpacing(10);
      auto* glyph = new design::KitIconView(design::KitIcon::feature(feature.symbol), 16, QFont::Medium, this);
      glyph->setColor(design::world(module).glow);
      row->addWidget(glyph);
      row->addWidget(label(feature.text, design::KitType::label, design::Ink::textSecondary, this));
      row->addStretch();
      column->addLayout(row);
    }
    if (notice) {
      QLabel* n = label(*notice, design::KitType::label, design::Ink::warning, this);
      n->setWordWrap(true);
      n->setMaximumWidth(380);
      column->addSpacing(6);
      column->addWidget(n);
    }
  }
};

class ProgressWordsView : public StageWords {
 public:
  ProgressWordsView(const kit::AppModel& model, kit::Module module) : model_(model), module_(module) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->setAlignment(Qt::AlignHCenter);
    title_ = label({}, design::KitType::title, design::Ink::textPrimary, this);
    status_ = label({}, design::KitType::body, design::Ink::textSecondary, this);
    bar_ = new ProgressBar(design::world(module), this);
    found_ = label({}, design::KitType::headline, design::Ink::textPrimary, this);
    foundCaption_ = label(QStringLiteral("encontrados hasta ahora"), design::KitType::meta, design::Ink::textTertiary, this);
    for (QWidget* w : {static_cast<QWidget*>(title_), static_cast<QWidget*>(status_), static_cast<QWidget*>(bar_),
                       static_cast<QWidget*>(found_), static_cast<QWidget*>(foundCaption_)})
      column->addWidget(w, 0, Qt::AlignHCenter);
    refresh();
  }

  void refresh() override {
    const kit::BusyWords words = kit::PageStage::busyWords(model_, module_);
    title_->setText(words.title);
    status_->setText(words.status);
    status_->setVisible(!words.status.isEmpty());
    bar_->setVisible(words.progress.has_value());
    if (words.progress) bar_->setFraction(*words.progress);
    found_->setVisible(words.found.has_value());
    foundCaption_->setVisible(words.found.has_value());
    if (words.found) found_->setText(kit::ByteFormat::string(*words.found));
  }

 private:
  const kit::AppModel& model_;
  kit::Module module_;
  QLabel* title_;
  QLabel* status_;
  ProgressBar* bar_;
  QLabel* found_;
  QLabel* foundCaption_;
};

class OutcomeWordsView : public StageWords {
 public:
  OutcomeWordsView(const kit::OutcomeWords& words) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(label(kit::ByteFormat::string(words.freed), design::KitType::display, design::Ink::textPrimary, this));
    QLabel* caption = label(words.caption, design::KitType::body, design::Ink::textSecondary, this);
    caption->setWordWrap(true);
    caption->setMaximumWidth(380);
    column->addWidget(caption);
    if (words.failures > 0) {
      const QString text = words.failureText.value_or(
          QString::number(words.failures) + QStringLiteral(" elementos no se pudieron mover a la Papelera."));
      QLabel* n = label(text, design::KitType::label, design::Ink::warning, this);
      n->setWordWrap(true);
      n->setMaximumWidth(380);
      column->addWidget(n);
    }
  }
};

}  // namespace

WorldCanvas::WorldCanvas(kit::Module module, QWidget* parent) : QWidget(parent), module_(module) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void WorldCanvas::setModule(kit::Module module) {
  if (module == module_) return;
  module_ = module;
  update();
}

void WorldCanvas::paintEvent(QPaintEvent*) {
  const design::WorldColors& w = design::world(module_);
  QPainter p(this);
  QLinearGradient base(0, 0, 0, height());
  base.setColorAt(0, w.canvasTop);
  base.setColorAt(1, w.canvasBottom);
  p.fillRect(rect(), base);
  // A soft light of the world's glow behind the stage.
  const QPointF centre(width() * 0.62, height() * 0.38);
  QRadialGradient light(centre, std::max(width(), height()) * 0.55);
  QColor glow = w.glow;
  glow.setAlphaF(0.16f);
  light.setColorAt(0, glow);
  glow.setAlphaF(0);
  light.setColorAt(1, glow);
  p.fillRect(rect(), light);
  QLinearGradient deep(0, height() * 0.55, 0, height());
  QColor night = design::Ink::canvasDeep;
  night.setAlphaF(0);
  deep.setColorAt(0, night);
  night.setAlphaF(0.55f);
  deep.setColorAt(1, night);
  p.fillRect(rect(), deep);
}

StageWords* makeIntroWords(kit::Module module, std::optional<QString> notice) { return new IntroWords(module, notice); }

StageWords* makeProgressWords(const kit::AppModel& model, kit::Module module) {
  return new ProgressWordsView(model, module);
}

StageWords* makeDoneWords(const kit::AppModel& model) {
  kit::OutcomeWords words;
  if (const auto& report = model.session().cleanReport()) {
    words.freed = report->freedBytes;
    words.caption = QString::number(report->removed) + QStringLiteral(" elementos eliminados.");
    words.failures = static_cast<std::int64_t>(report->failures.size());
  } else {
    words.caption = QStringLiteral("0 elementos eliminados.");
  }
  return new OutcomeWordsView(words);
}

StageWords* makeModuleDoneWords(const kit::OutcomeWords& words) { return new OutcomeWordsView(words); }

StageWords* makeAutomationDoneWords(const kit::AppModel& model) {
  kit::OutcomeWords words;
  if (const auto& report = model.automation().report())
    words.caption = QString::number(report->outcomes.size()) + QStringLiteral(" ajustes revisados.");
  auto* view = new StageWords;
  auto* column = new QVBoxLayout(view);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(label(QStringLiteral("Hecho"), design::KitType::title, design::Ink::textPrimary, view));
  if (!words.caption.isEmpty()) column->addWidget(label(words.caption, design::KitType::body, design::Ink::textSecondary, view));
  return view;
}

ModuleStage::ModuleStage(kit::Module module, kit::StagePhase phase, StageWords* words, QWidget* parent)
    : QWidget(parent), words_(words) {
  auto* hero = new design::HeroPrism(module, std::nullopt, phase == kit::StagePhase::idle, this);
  hero->setFixedSize(heroSize, heroSize);
  QBoxLayout* box = phase == kit::StagePhase::busy ? static_cast<QBoxLayout*>(new QVBoxLayout(this))
                                                   : static_cast<QBoxLayout*>(new QHBoxLayout(this));
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(phase == kit::StagePhase::busy ? 24 : 48);
  box->addStretch();
  box->addWidget(hero, 0, Qt::AlignCenter);
  box->addWidget(words, 0, Qt::AlignCenter);
  box->addStretch();
  words->setParent(this);
}

void paintOrb(QPainter& p, const QRectF& rect, const design::WorldColors& world, const OrbLook& look) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  if (!look.enabled) p.setOpacity(0.45);
  const QPointF c = rect.center();
  const double scale = look.pressed ? 0.96 : (look.hovered ? 1.03 : 1.0);
  const double r = orbDisc / 2 * scale;
  // Glow.
  QRadialGradient glow(c, r * 1.35);
  QColor g = world.glow;
  g.setAlphaF(0.35f);
  glow.setColorAt(0.55, g);
  g.setAlphaF(0);
  glow.setColorAt(1, g);
  p.setPen(Qt::NoPen);
  p.setBrush(glow);
  p.drawEllipse(c, r * 1.35, r * 1.35);
  // Disc.
  QLinearGradient fill(c - QPointF(r, r), c + QPointF(r, r));
  fill.setColorAt(0, world.from);
  fill.setColorAt(1, world.to);
  p.setBrush(fill);
  p.drawEllipse(c, r, r);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(design::white(0.35), 1));
  p.drawEllipse(c, r - 0.5, r - 0.5);
  // Ring.
  if (look.progress) {
    const double rr = orbRing / 2;
    const QRectF ring(c.x() - rr, c.y() - rr, 2 * rr, 2 * rr);
    p.setPen(QPen(design::white(0.18), 4));
    p.drawEllipse(ring);
    p.setPen(QPen(design::white(0.95), 4, Qt::SolidLine, Qt::RoundCap));
    if (*look.progress < 0) {
      p.drawArc(ring, static_cast<int>((90 - look.spin) * 16), static_cast<int>(-0.3 * 360 * 16));
    } else {
      const double f = std::clamp(*look.progress, 0.0, 1.0);
      if (f > 0) p.drawArc(ring, 90 * 16, static_cast<int>(-f * 360 * 16));
    }
  }
  // Label.
  const design::KitText text(look.label, design::KitType::headline);
  p.setPen(design::Ink::textPrimary);
  text.draw(p, QPointF(c.x() - text.width() / 2, c.y() + (text.ascent() - text.descent()) / 2));
  p.restore();
}

}  // namespace sorvel::shell
