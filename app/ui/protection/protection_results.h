#pragma once
// The protection module's results: the module's artwork (done with nothing
// to review, idle otherwise) beside a column of
// the summary header (score ring and number, title, subtitle) over the four
// cards, which scroll under the header. The page reads the protection
// session and follows its changes; it keeps no state of its own.
#include <QLabel>
#include <QScrollArea>
#include <QWidget>

#include <optional>

#include "kit/protection/protection_session.h"
#include "ui/design/figures.h"
#include "ui/design/hero_art.h"
#include "ui/design/hero_row.h"
#include "ui/design/score_ring.h"
#include "ui/protection/protection_cards.h"

namespace sorvel::protection {

// The score ring with the score as a whole number, the title by the count
// of things to review, and what the check covered. The ring always eases
// to a new score; the number rolls to it when a removal changed it, and
// changes at once otherwise.
class ProtectionHeader : public QWidget {
  Q_OBJECT
 public:
  explicit ProtectionHeader(kit::ProtectionSession& session, QWidget* parent = nullptr);
  void refresh();

  // "Tu Mac está bien protegido", "1 cosa que revisar", "N cosas que revisar".
  static QString title(int warnings);
  // The score × 100, halves away from zero.
  static int scoreNumber(double score);
  // The room the header keeps around its ring for the ring's glow, on the
  // sides where the ring meets its edges.
  static QMargins glowRoom();

  design::ScoreRing* ring() const { return ring_; }
  QString number() const { return number_->text(); }
  QString titleText() const { return title_->text(); }
  QString subtitle() const { return subtitle_->text(); }

 private:
  kit::ProtectionSession& session_;
  design::ScoreRing* ring_;
  QLabel* number_;
  design::RollingFigure* score_;
  // The number shown before the last change of the score, until the
  // session says whether a removal made it.
  std::optional<double> changedFrom_;
  QLabel* title_;
  QLabel* subtitle_;
};

class ProtectionResults : public QWidget {
  Q_OBJECT
 public:
  ProtectionResults(kit::ProtectionSession& session, ProtectionActions actions, QWidget* parent = nullptr);

  ProtectionHeader* header() const { return header_; }
  DefensesCard* defenses() const { return defenses_; }
  StartupCard* startup() const { return startup_; }
  AppsCard* apps() const { return apps_; }
  PermissionsCard* permissions() const { return permissions_; }
  design::HeroArt* art() const { return art_; }
  QScrollArea* scroller() const { return scroller_; }

 private:
  // Done with nothing to review, else idle.
  design::HeroArt::Mode mode() const;
  void refresh();

  kit::ProtectionSession& session_;
  design::HeroArt* art_;
  design::HeroRow* row_;
  ProtectionHeader* header_;
  QScrollArea* scroller_;
  DefensesCard* defenses_;
  StartupCard* startup_;
  AppsCard* apps_;
  PermissionsCard* permissions_;
};

}  // namespace sorvel::protection
