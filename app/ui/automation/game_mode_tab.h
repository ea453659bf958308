#pragma once
// The game-mode tab of the automation page: the running-game card (which
// game holds the machine and since when, or what the watcher will do), the
// automatic-mode card and the card of applications to close when a game
// starts. Everything it shows lives in the game watcher; its switches and
// ticks set the watcher's values, which store themselves.
//
// The applications are looked at each time the tab is shown, off the main
// thread (the look may wait seconds for the closer), and listed when the
// look comes back; they do not follow applications starting or quitting
// otherwise. Meanwhile the card shows the last look's, or, before the
// first has come, waits hidden and then enters as the other cards did.
#include <QScrollArea>
#include <vector>

#include "kit/automation/game_watcher.h"

class QLabel;

namespace sorvel::design {
class AdaptiveGrid;
class IconTile;
class PillButton;
class SurfaceFrame;
}  // namespace sorvel::design

namespace sorvel::automation {

class ElidedLine;
class LoginSwitch;
class NamedCheckbox;
class TitledCard;

class GameModeTab : public QScrollArea {
  Q_OBJECT
 public:
  explicit GameModeTab(kit::GameWatcher& watcher, QWidget* parent = nullptr);

  // The running-game card's two lines, whole.
  QString title() const;
  QString subtitle() const;
  // The applications listed now (pids, in their order); none while the
  // first look at them has not come back.
  std::vector<std::int32_t> listedApps() const;
  // The running-game card's first line, as shown.
  ElidedLine* titleLine() const { return title_; }
  // The applications' grid, and its columns now.
  design::AdaptiveGrid* appsGrid() const { return grid_; }
  int columns() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void followWatcher();
  // Lists the watcher's candidates in place of the rows shown.
  void showApps();

  kit::GameWatcher& watcher_;
  QWidget* content_;
  design::SurfaceFrame* sessionCard_;
  design::IconTile* sessionIcon_;
  ElidedLine* title_;
  QLabel* subtitle_;
  design::PillButton* endNow_;
  LoginSwitch* auto_;
  TitledCard* appsCard_;
  QLabel* appsNote_;
  design::AdaptiveGrid* grid_;
  LoginSwitch* reopen_;
  struct Row {
    std::int32_t pid;
    QString key;
    QWidget* row;
    NamedCheckbox* box;
  };
  std::vector<Row> rows_;
};

}  // namespace sorvel::automation
