#pragma once
// The automation module's results: the machine card beside the five tab
// pills, the chosen tab below them, and under it the notice of the last small action.
// Choosing a pill only sets the session's tab; a tab change asks the engine
// for nothing. Each change of tab replaces the tab's view:
// the new one fades in rising 8 px while the old one fades out sinking 8 px.
// The notice of an undo or of a login item switched fades in on a spring;
// every other notice shows, and every notice goes, at once.
//
// The tabs: recommended tweaks, all settings, game mode (its own widget),
// lightening and backups.
#include <QPointer>
#include <QWidget>

#include "kit/automation/automation_session.h"

namespace sorvel::kit {
class ModelContextProvider;
}

namespace sorvel::design {
class NoticeLine;
template <typename T>
class SegmentedPills;
}  // namespace sorvel::design

namespace sorvel::automation {

class MachineCard;

class AutomationResults : public QWidget {
  Q_OBJECT
 public:
  // `recorder` writes the history records of removals; it may be null.
  AutomationResults(kit::AutomationSession& session, kit::GameWatcher& watcher, kit::ModelContextProvider* recorder,
                    QWidget* parent = nullptr);

  MachineCard* machineCard() const { return card_; }
  design::SegmentedPills<kit::AutomationTab>* pills() const { return pills_; }
  // The pills' titles, in order.
  const QStringList& pillTitles() const { return titles_; }
  // The view of the tab shown now.
  QWidget* tabView() const { return view_; }
  kit::AutomationTab shownTab() const { return shown_; }
  // Present while the session has a notice.
  design::NoticeLine* notice() const { return notice_; }
  bool showsNotice() const;

  static constexpr int spacing = 16;
  // How far a tab's view travels as it comes and goes.
  static constexpr double tabTravel = 8;

 private:
  class TabArea;
  QWidget* makeTab(kit::AutomationTab tab);
  void followTab();
  void followTitles();
  void followNotice();
  // Tab takes what the page shows in the order it is seen: the machine
  // card, the pills, then the tab's view.
  void followSeenOrder();

  kit::AutomationSession& session_;
  kit::GameWatcher& watcher_;
  kit::ModelContextProvider* recorder_;
  QWidget* firstRow_;
  MachineCard* card_;
  design::SegmentedPills<kit::AutomationTab>* pills_ = nullptr;
  QStringList titles_;
  TabArea* area_;
  QPointer<QWidget> view_;
  kit::AutomationTab shown_;
  design::NoticeLine* notice_;
};

}  // namespace sorvel::automation
