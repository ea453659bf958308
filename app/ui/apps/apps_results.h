#pragma once
// The applications page: the list of installed applications with the bytes
// picked for uninstalling (the figure rolls to each new pick) and a search
// field, the detail pane of the
// focused application with its sizes and its leftovers, and, after an
// uninstall, the words of each application's outcome. Reads the apps
// session and changes only its picks, chosen leftovers, focus and query;
// the action orb and the confirmation uninstall.
#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStackedLayout>
#include <QWidget>
#include <functional>

#include "kit/apps/apps_session.h"
#include "ui/design/accessibility.h"
#include "ui/design/controls.h"
#include "ui/design/figures.h"
#include "ui/design/line_text.h"
#include "ui/design/motion.h"
#include "ui/design/scrolling.h"
#include "ui/design/virtual_column.h"

namespace sorvel::kit {
class AppModel;
}

namespace sorvel::apps {

// What the page asks of the world outside the session.
struct AppsActions {
  // Asks the running application to quit politely; `then` runs once on the
  // main thread when it has gone or the wait is over.
  std::function<void(const kit::AppInfo& app, std::function<void()> then)> quit;

  // The application's: what the app closer is asked to quit for it (its
  // own matches by name, the processes of the application's program).
  static AppsActions of(kit::AppModel& model);
};

// One application of the list: its tick, then a button (icon, name, badge
// and size) that focuses it, shown in the pane, on a click, Space or Return.
// Shown for another app, the row, its tick and its button are named after
// it, and a reader is told (its button also when it is, or no longer is,
// the app shown in the pane).
class AppRow : public QWidget, public design::KitAccessible {
  Q_OBJECT
 public:
  explicit AppRow(kit::AppsSession& session, QWidget* parent = nullptr);
  void setApp(const kit::AppInfo& app);
  const kit::AppInfo& app() const { return app_; }
  design::RoundCheckbox* checkbox() const { return checkbox_; }
  design::KitButton* button() const { return button_; }
  bool hovering() const { return hovering_; }
  QAccessible::Role accessibleRole() const override { return QAccessible::ListItem; }
  bool accessibleSelected() const override;

  // The second line: system, running, no version, or the version.
  static QString badge(const kit::AppInfo& app);

  static constexpr int height = 48;
  static constexpr double padding = 8, spacing = 12, radius = 12, iconSize = 32;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  // A click on the row's edge around the tick shows the app, as one on its
  // label does.
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  kit::AppsSession& session_;
  kit::AppInfo app_;
  bool toldSelected_ = false;  // whether a reader was last told it shows the pane's app
  bool hovering_ = false;
  design::AnimatedValue hover_{0, [this] { update(); }};  // 0 at rest, 1 hovered
  design::RoundCheckbox* checkbox_;
  design::KitButton* button_;
};

// The focused application: its header (with "Cerrar <name>" while it runs
// and the session says the app closer reaches it), its three sizes, and its
// leftovers to tick.
class AppDetail : public QWidget {
  Q_OBJECT
 public:
  AppDetail(kit::AppsSession& session, const AppsActions& actions, const kit::AppInfo& app, QWidget* parent = nullptr);
  const kit::AppInfo& app() const { return app_; }
  // "Cerrar <name>", while the pane offers it.
  design::LinkButton* closeButton() const;
  // The figures "App", "Restos" and "Se libera".
  const std::vector<design::CountingBytes*>& stats() const { return stats_; }
  const std::vector<design::RoundCheckbox*>& leftoverBoxes() const { return boxes_; }
  QWidget* icon() const { return icon_; }
  design::LineText* name() const { return name_; }
  design::LineText* subtitle() const { return subtitle_; }

  // "Versión <v> · <bundle id>", the parts present.
  static QString subtitleText(const kit::AppInfo& app);

  // Arranges the pane for `width`, what the page leaves it: the close link
  // beside the name while the header's row holds both whole, else under
  // the name's version line; the figures on one line while it holds them,
  // else on as many as they need.
  void fitTo(int width);

  static constexpr int padding = 24, spacing = 16, radius = 28, iconSize = 72;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();
  // Puts the close link where the header's row holds it for an `inner`
  // width; true when it moved.
  bool placeLink(int inner);
  // The figures' line `index`, made when it is not there yet.
  QHBoxLayout* figureLine(std::size_t index);

  kit::AppsSession& session_;
  kit::AppInfo app_;
  QWidget* icon_;
  QHBoxLayout* header_;
  QWidget* names_;           // the name, its version line, and the link under them
  QVBoxLayout* lines_;
  QSpacerItem* linkGap_;     // over the link when it is under the name
  bool linkUnder_ = false;
  QVBoxLayout* figures_;
  std::vector<QHBoxLayout*> figureLines_;
  std::vector<QWidget*> statBoxes_;      // each figure with its label
  std::vector<std::size_t> statLines_;  // the line each stands on
  design::LinkButton* close_ = nullptr;
  design::LineText* name_;
  design::LineText* subtitle_;
  std::vector<design::CountingBytes*> stats_;
  std::vector<design::RoundCheckbox*> boxes_;
};

class AppsResults : public QWidget {
  Q_OBJECT
 public:
  AppsResults(kit::AppsSession& session, AppsActions actions, QWidget* parent = nullptr);
  QLabel* title() const { return title_; }
  QLabel* summary() const { return summary_; }
  QLineEdit* search() const { return search_; }
  design::VirtualColumn* column() const { return column_; }
  AppDetail* detail() const { return detail_; }

  // The list column is always 380 wide; the pane takes the rest, and
  // arranges itself for it (`AppDetail::fitTo`).
  static constexpr int spacing = 24, listWidth = 380;

  // "<size> para desinstalar" and "<n> apps · <total> en total".
  static QString titleText(std::uint64_t bytes);
  static QString summaryText(const std::optional<kit::AppsReport>& report);

 private:
  void refresh();
  void fitDetail();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  kit::AppsSession& session_;
  AppsActions actions_;
  QWidget* list_;
  QLabel* title_;
  design::RollingFigure* picked_;
  QLabel* summary_;
  QLineEdit* search_;
  design::VirtualColumn* column_;
  QPointer<AppDetail> detail_;
  std::vector<kit::AppInfo> apps_;
};

// The words after an uninstall: what it freed, and a line per application
// in the order they were run, under the figure; where the page has no room
// for every line, they scroll and the figure stays whole.
class AppsDone : public QWidget {
  Q_OBJECT
 public:
  explicit AppsDone(kit::AppsSession& session, QWidget* parent = nullptr);
  design::BigNumber* figure() const { return figure_; }
  // Each line's name and words labels.
  const std::vector<std::pair<design::LineText*, QLabel*>>& lines() const { return outcomeLines_; }
  // The column of lines, which scrolls where the page is short of room.
  design::FittingColumn* lineColumn() const { return lines_; }

  static std::uint64_t freedBytes(const kit::AppsSession& session);

 private:
  design::BigNumber* figure_;
  design::FittingColumn* lines_;
  std::vector<std::pair<design::LineText*, QLabel*>> outcomeLines_;
};

}  // namespace sorvel::apps
