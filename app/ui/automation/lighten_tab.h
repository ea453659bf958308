#pragma once
// The lighten tab: a scrolling column of two cards. The login items, which
// the user switches off or back on; and the optional preinstalled apps,
// which the user ticks and moves to the Trash after a confirmation, or asks
// back. Every value comes from the automation session; every action calls
// one of its lighten actions or sets its `appSelection` or
// `confirmingRemoval`.
//
// Home and End take the keyboard focus to the first and the last row of the
// card it is in (a login item, an app), never to the card's footer button.
//
// The confirmation is a window-modal message box opened while the session
// is `confirmingRemoval`; Escape is "Cancelar", and closing it in any way
// sets `confirmingRemoval` back to false.
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include "kit/automation/automation_session.h"
#include "ui/automation/automation_parts.h"

#include <QMessageBox>

namespace sorvel::kit {
class ModelContextProvider;
}

namespace sorvel::design {
class PillButton;
class SmallSpinner;
}  // namespace sorvel::design

namespace sorvel::automation {

class LightenTab : public QScrollArea {
  Q_OBJECT
 public:
  // `recorder` writes the removal's history record; it may be null.
  LightenTab(kit::AutomationSession& session, kit::ModelContextProvider* recorder, QWidget* parent = nullptr);

  TitledCard* startupCard() const { return startup_; }
  TitledCard* appsCard() const { return apps_; }
  // The apps card's footer button; null while there are no apps.
  design::PillButton* removeButton() const { return remove_; }
  design::SmallSpinner* removeSpinner() const { return removeSpinner_; }
  // The removal confirmation while it is open.
  QMessageBox* confirmation() const { return box_; }

  static const QString noLoginItems;
  static const QString loginFootnote;
  static const QString noApps;
  static const QString removalMessage;

 private:
  void rebuildStartup();
  void rebuildApps();
  void followConfirmation();

  kit::AutomationSession& session_;
  kit::ModelContextProvider* recorder_;
  TitledCard* startup_;
  TitledCard* apps_;
  design::PillButton* remove_ = nullptr;
  design::SmallSpinner* removeSpinner_ = nullptr;
  QPointer<QMessageBox> box_;
};

}  // namespace sorvel::automation
