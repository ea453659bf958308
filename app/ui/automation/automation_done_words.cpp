/*
 * Builds the panel shown once an apply has finished, using the words the kit derives from the
 * session's report. A top block holds the headline and a wrapping restore-point line. An info-icon
 * reboot note and a warning notice for failures follow only when the words carry them, and a
 * closing line comes last. Each block goes into one vertical column with staggerIn indexes 0 to 3
 * in that order, so the indexes keep their places even when optional blocks are absent. The
 * headline text is rewritten from a RollingFigure whose target is the applied count.
 */
#include "ui/automation/automation_done_words.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "kit/automation/automation_words.h"
#include "ui/automation/automation_parts.h"
#include "ui/design/choreography.h"
#include "ui/design/figures.h"
#include "ui/design/kit_icon.h"
#include "ui/design/notice_line.h"
#include "ui/design/tokens.h"

namespace sorvel::automation {

namespace Ink = design::Ink;
using design::KitType;

AutomationDoneWords::AutomationDoneWords(const kit::AutomationSession& session, QWidget* parent) : QWidget(parent) {
  const kit::AutomationWords::DoneWords words = kit::AutomationWords::doneWords(session.report());
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  column->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  auto* top = new QWidget(this);
  auto* topColumn = new QVBoxLayout(top);
  topColumn->setContentsMargins(0, 0, 0, 0);
  topColumn->setSpacing(4);
  headline_ = textLabel(words.headline, KitType::display, Ink::textPrimary, top);
  // Turns the figure's current, possibly fractional value into headline text: negatives clamp to 0
  // and the rest round to nearest, so 2.6 reads as 3 and -0.2 as 0.
  const auto headline = [](double applied) {
    return kit::AutomationWords::appliedHeadline(static_cast<std::size_t>(std::lround(std::max(0.0, applied))));
  };
  // The callback reads the value back through applied_, so the headline follows the figure as it
  // moves toward the report's applied count.
  applied_ = new design::RollingFigure(headline_, double(kit::AutomationWords::appliedCount(session.report())),
                                       [this, headline] { headline_->setText(headline(applied_->value())); });
  applied_->tellAs(headline);
  applied_->countUpOnShow(design::Motion::countUp);

  restorePoint_ = textLabel(words.restorePoint, KitType::body, Ink::textSecondary, top, true);
  topColumn->addWidget(headline_);
  topColumn->addWidget(restorePoint_);
  column->addWidget(top);
  design::staggerIn(top, 0);

  // When the words carry no note or failure line, rebootNote_ and failureLine_ keep their null
  // defaults, which is what the accessors then return.
  if (words.rebootNote) {
    auto* note = new QWidget(this);
    auto* row = new QHBoxLayout(note);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* icon =
        new design::KitIconView(design::KitIcon::feature(QStringLiteral("info.circle")), 10, QFont::Normal, note);
    icon->setColor(Ink::textSecondary);
    rebootNote_ = textLabel(*words.rebootNote, KitType::meta, Ink::textSecondary, note);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    row->addWidget(rebootNote_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    column->addWidget(note);
    design::staggerIn(note, 1);
  }
  if (words.failureLine) {
    failureLine_ = new design::NoticeLine(*words.failureLine, Ink::warning, this);
    column->addWidget(failureLine_, 0, Qt::AlignLeft);
    design::staggerIn(failureLine_, 2);
  }
  auto* closing = textLabel(kit::AutomationWords::doneClosing, KitType::meta, Ink::textTertiary, this);
  column->addWidget(closing);
  design::staggerIn(closing, 3);
}

}  // namespace sorvel::automation

#include "moc_automation_done_words.cpp"
