#pragma once
// The popover's overview: the health header (status word, device line,
// ring), "Leyendo tu Mac…" until the first sample, then the six tiles and
// the tip, and the footer with "Abrir Sorvel", settings and quit.
//
// The page reads the widget model and the cleanup session and asks its
// popover, through signals, to change page or bring up the application.
#include <QWidget>

#include "kit/monitor/widget_model.h"
#include "kit/shell/app_model.h"
#include "ui/widget/widget_parts.h"

namespace sorvel::design {
class LineText;
}

namespace sorvel::widget {

class OverviewPage : public QWidget {
  Q_OBJECT
 public:
  OverviewPage(kit::WidgetModel& widget, kit::AppModel& app, QWidget* parent = nullptr);

  // Reads the model again (a sample, the engine's health, the selection).
  void refresh();

  QWidget* header() const { return header_; }
  // The computer's name and the system, under the status word.
  design::LineText* deviceLine() const { return device_; }
  HealthRing* ring() const { return ring_; }
  QWidget* loading() const { return loading_; }
  std::vector<WidgetTile*> tiles() const { return tiles_; }
  TipCard* tipCard() const { return tip_; }
  QWidget* footer() const { return footer_; }
  TileButton* freeButton() const { return free_; }
  TileButton* ejectButton() const { return eject_; }
  GlyphButton* settingsButton() const { return settings_; }
  GlyphButton* quitButton() const { return quit_; }
  OpenAppButton* openButton() const { return open_; }

 signals:
  void goRequested(kit::WidgetPage page);
  void openAppRequested(kit::Module module, bool scan);
  void settingsRequested();
  void quitRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* makeHeader();
  QWidget* makeTiles();
  QWidget* makeFooter();
  void placeRing();
  void runTip(const kit::WidgetTexts::TipRun& run);

  kit::WidgetModel& widget_;
  kit::AppModel& app_;
  QWidget* header_ = nullptr;
  GlowText* status_ = nullptr;
  design::LineText* device_ = nullptr;
  QWidget* ringSlot_ = nullptr;
  HealthRing* ring_ = nullptr;
  QWidget* loading_ = nullptr;
  QWidget* above_ = nullptr;  // flexible space that centres the column once tiles show
  QWidget* below_ = nullptr;
  QWidget* tilesBox_ = nullptr;
  std::vector<WidgetTile*> tiles_;
  LevelBar* diskBar_ = nullptr;
  TileButton* free_ = nullptr;
  Sparkline* memoryLine_ = nullptr;
  QWidget* batteryFoot_ = nullptr;
  LevelBar* batteryBar_ = nullptr;
  QLabel* batteryHealth_ = nullptr;
  Sparkline* cpuLine_ = nullptr;
  Sparkline* downLine_ = nullptr;
  Sparkline* upLine_ = nullptr;
  QWidget* devicesFoot_ = nullptr;
  LevelBar* devicesBar_ = nullptr;
  TileButton* eject_ = nullptr;
  TipCard* tip_ = nullptr;
  QWidget* footer_ = nullptr;
  OpenAppButton* open_ = nullptr;
  GlyphButton* settings_ = nullptr;
  GlyphButton* quit_ = nullptr;
  bool entered_ = false;
};

}  // namespace sorvel::widget
