#pragma once
// The backups tab: the two ways back from a change. On the left the
// journal of the tweaks the program changed, each with "Deshacer", and
// "Deshacer todo"; on the right the machine's latest restore points and
// "Crear ahora". The outcome of those actions comes back as the page's
// notice line, not here.
//
// Follows the session: the journal, the listing (the journal's titles), the
// restore points and the work under way. A journal row's relative date is
// written anew each time the tab is built or refreshed. Tab takes the left
// card's controls before the right card's, as the tab is read.
#include <QWidget>
#include <utility>
#include <vector>

#include "kit/automation/automation_session.h"
#include "ui/automation/automation_parts.h"

namespace sorvel::design {
class PillButton;
class SmallSpinner;
}  // namespace sorvel::design

namespace sorvel::automation {

class BackupsView : public QWidget {
  Q_OBJECT
 public:
  explicit BackupsView(kit::AutomationSession& session, QWidget* parent = nullptr);

  TitledCard* journalCard() const { return journal_; }
  TitledCard* pointsCard() const { return points_; }
  // "Deshacer todo", present while the journal has entries.
  design::PillButton* undoAll() const { return undoAll_; }
  design::PillButton* createNow() const { return create_; }
  design::SmallSpinner* createSpinner() const { return createSpinner_; }

  static const QString emptyJournal;
  static const QString journalNote;
  static const QString noPoints;
  static const QString pointsNote;

 private:
  void rebuildJournal();
  // Gives the keyboard focus, held by the row of entry `id` before the
  // journal was built anew (`before`: its entries then), to that entry's
  // row, else to a neighbour's "Deshacer", else to the card's title.
  void focusJournal(const QString& id, const std::vector<QString>& before);
  void rebuildPoints();
  void followWork();

  kit::AutomationSession& session_;
  TitledCard* journal_;
  TitledCard* points_;
  design::PillButton* undoAll_ = nullptr;
  // The journal's rows by entry, in order.
  std::vector<std::pair<QString, QWidget*>> journalRows_;
  design::PillButton* create_;
  design::SmallSpinner* createSpinner_;
};

}  // namespace sorvel::automation
