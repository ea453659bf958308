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
// card's controls before the right card's, as the tab is read; Home and End
// take it to the journal's first and last entry.
#include <QWidget>
#include <vector>

#include "kit/automation/automation_session.h"
#include "ui/automation/automation_parts.h"
#include "ui/design/keyed_rows.h"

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
  design::PillButton* undoAll() const;
  design::PillButton* createNow() const { return create_; }
  design::SmallSpinner* createSpinner() const { return createSpinner_; }

  static const QString emptyJournal;
  static const QString journalNote;
  static const QString noPoints;
  static const QString pointsNote;

 private:
  void rebuildJournal();
  void rebuildPoints();
  void followWork();

  kit::AutomationSession& session_;
  TitledCard* journal_;
  TitledCard* points_;
  QWidget* emptyJournal_;
  QWidget* entries_;  // the entries' rows, one under the other
  design::PillButton* undoAll_;
  QWidget* undoAllRow_;
  // The journal's rows by entry, in order, each with what it shows.
  struct JournalRow {
    design::KeyedRow shown;
    QString look;
  };
  std::vector<JournalRow> journalRows_;
  design::PillButton* create_;
  design::SmallSpinner* createSpinner_;
  QWidget* createRow_;  // the button and its spinner, kept as the points around them are made anew
};

}  // namespace sorvel::automation
