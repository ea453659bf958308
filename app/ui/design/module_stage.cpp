#include "ui/design/module_stage.h"

#include <QResizeEvent>
#include <algorithm>
#include <cmath>

#include "kit/core/run_switches.h"
#include "ui/design/choreography.h"
#include "ui/design/leaving_focus.h"
#include "ui/design/live_clock.h"
#include "ui/design/tokens.h"

namespace sorvel::design {

namespace {
constexpr double busyArt = 200, restArt = 340, busyGap = 24;
}

HeroArt::Mode ModuleStage::artMode(kit::StagePhase phase) {
  switch (phase) {
    case kit::StagePhase::busy:
      return HeroArt::Mode::busy;
    case kit::StagePhase::done:
      return HeroArt::Mode::done;
    default:
      return HeroArt::Mode::idle;
  }
}

double ModuleStage::artSize(kit::StagePhase phase) { return phase == kit::StagePhase::busy ? busyArt : restArt; }

ModuleStage::ModuleStage(kit::Module module, kit::StagePhase phase, QWidget* words, QWidget* parent)
    : QWidget(parent),
      module_(module),
      phase_(phase),
      art_(new HeroArt(Art::module(module), world(module), artMode(phase), artSize(phase), this)),
      words_(words),
      glide_(1, [this] { place(); }) {
  setAttribute(Qt::WA_TranslucentBackground);
  words_->setParent(this);
  art_->lower();
  place();
}

Animation ModuleStage::glideAnimation(bool reduceMotion) {
  return reduceMotion ? Motion::easeInOut(0.15) : Motion::heroGlide;
}

void ModuleStage::setPhase(kit::StagePhase phase, QWidget* words) {
  QWidget* old = words_;
  const bool changed = phase != phase_;
  const bool glides = changed && isVisible() && !kit::RunSwitches::snapshotRequested();
  if (changed) {
    // A glide that is under way sets off again from where the art is now.
    fromCentre_ = shownCentre_;
    fromSize_ = shownSize_;
  }
  phase_ = phase;
  art_->setMode(artMode(phase));
  words_ = words;
  words_->setParent(this);
  words_->show();
  if (glides) {
    glide_.jumpTo(0);
    glide_.animateTo(1, glideAnimation(LiveClock::reduceMotion()));
  } else if (changed) {
    glide_.jumpTo(1);
  }
  place();
  if (changed && isVisible()) {
    // A keyboard user goes on in the new words (their title), not through the stage.
    phaseOut(old, [old] { old->deleteLater(); }, words_);
    phaseIn(words_);
  } else {
    handFocus(old, arrivalPlace(words_));
    old->deleteLater();
  }
}

HeroRow::Placement ModuleStage::restingRow() const {
  return HeroRow::place(rect(), *words_, restArt, QWIDGETSIZE_MAX, Qt::AlignVCenter);
}

double ModuleStage::restingSize() const { return phase_ == kit::StagePhase::busy ? busyArt : restingRow().artSize; }

QSize ModuleStage::minimumSizeHint() const {
  const QSize w = words_->minimumSizeHint().expandedTo(QSize(0, 0));
  if (phase_ == kit::StagePhase::busy)
    return {std::max(w.width(), static_cast<int>(busyArt)), static_cast<int>(busyArt + busyGap) + w.height()};
  return {HeroRow::leastSlot + HeroRow::gap + w.width(),
          std::max(w.height(), static_cast<int>(std::ceil(restArt * HeroRow::leastSlot / HeroRow::slot)))};
}

QSize ModuleStage::sizeHint() const {
  const QSize w = words_->sizeHint();
  if (phase_ == kit::StagePhase::busy)
    return {std::max(w.width(), static_cast<int>(1.3 * busyArt)), static_cast<int>(busyArt + busyGap) + w.height()};
  return {HeroRow::slot + HeroRow::gap + w.width(), std::max(w.height(), static_cast<int>(1.3 * restArt))};
}

void ModuleStage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

void ModuleStage::place() {
  // On its way the art is drawn at the larger of its two sizes and scaled
  // down to the size it has reached, so it never shows enlarged pixels; at
  // rest it is drawn at its own size. It scales its own drawing, rather than
  // being drawn whole into a picture at every frame and that scaled.
  const double g = glide_.value();
  const bool resting = g == 1;
  const double size = restingSize();
  art_->setSize(resting ? size : std::max(fromSize_, size));
  QPointF centre;
  if (phase_ == kit::StagePhase::busy) {
    // A column: the art framed 200 high, 24 below it the words, centred.
    const int wordsHeight = words_->hasHeightForWidth() ? words_->heightForWidth(width()) : words_->sizeHint().height();
    const double total = busyArt + busyGap + wordsHeight;
    const double top = std::max(0.0, (height() - total) / 2);
    centre = {width() / 2.0, top + busyArt / 2};
    words_->setGeometry(0, static_cast<int>(std::lround(top + busyArt + busyGap)), width(), wordsHeight);
  } else {
    // A row, as a hero row places its art and its column.
    const HeroRow::Placement row = restingRow();
    centre = QRectF(row.slot).center();
    words_->setGeometry(row.column);
  }
  shownCentre_ = resting ? centre : fromCentre_ + (centre - fromCentre_) * g;
  shownSize_ = resting ? size : fromSize_ + (size - fromSize_) * g;
  art_->setShownScale(shownSize_ / art_->artSize());
  // The art's widget covers all it draws, centred where its frame goes.
  const int extent = art_->sizeHint().width();
  art_->setGeometry(static_cast<int>(std::lround(shownCentre_.x() - extent / 2.0)),
                    static_cast<int>(std::lround(shownCentre_.y() - extent / 2.0)), extent, extent);
}

}  // namespace sorvel::design

#include "moc_module_stage.cpp"
