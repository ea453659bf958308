#pragma once
// The recommended and settings tabs: tweaks of the engine's catalogue with
// their live state. `RecommendedList` shows the suggested tweaks, where the
// user ticks what the orb applies; `SettingsList` shows every tweak by
// category with a count of those in effect. Both draw `TweakRow`: a check
// box or a state mark, the title with its chips and lock, the description
// (or why the tweak does not fit), and at the end a spinner, "Deshacer" or
// a state word.
//
// The lists follow the session: a new listing builds their rows anew; a
// tick or an undo starting or ending updates the rows in place.
#include <QLabel>
#include <QWidget>

#include "kit/automation/automation_session.h"
#include "kit/automation/automation_words.h"
#include "ui/automation/automation_parts.h"
#include "ui/design/motion.h"
#include "ui/design/virtual_column.h"

namespace sorvel::design {
class LinkButton;
class SmallSpinner;
}  // namespace sorvel::design

namespace sorvel::automation {

class TweakRow : public QWidget {
  Q_OBJECT
 public:
  TweakRow(kit::AutomationSession& session, kit::TweakStatus tweak, QWidget* parent = nullptr);
  const kit::TweakStatus& tweak() const { return tweak_; }
  // Reads the tick and the work under way again.
  void refresh();

  // The check box (selectable tweaks) or the state mark (the others).
  NamedCheckbox* checkbox() const { return checkbox_; }
  StateDot* stateDot() const { return dot_; }
  // What stands at the row's end now: one of these three.
  design::SmallSpinner* spinner() const { return spinner_; }
  design::LinkButton* undoLink() const { return undo_; }
  QLabel* stateWord() const { return word_; }
  bool hovering() const { return hovering_; }

  static constexpr int padding = 12;
  static constexpr double radius = 14;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void setHovering(bool hovering);

  kit::AutomationSession& session_;
  kit::TweakStatus tweak_;
  bool fade_;
  design::AnimatedValue hover_;  // 0 → 1 as the pointer comes over
  NamedCheckbox* checkbox_ = nullptr;
  StateDot* dot_ = nullptr;
  design::SmallSpinner* spinner_;
  design::LinkButton* undo_;
  QLabel* word_;
  bool hovering_ = false;
};

class RecommendedList : public QWidget {
  Q_OBJECT
 public:
  explicit RecommendedList(kit::AutomationSession& session, QWidget* parent = nullptr);
  bool showsEmptyNote() const;
  EmptyNote* emptyNote() const { return empty_; }
  design::VirtualColumn* column() const { return column_; }

  static const QString intro;
  static const QString emptyText;

 private:
  void rebuild();
  void refreshRows();

  kit::AutomationSession& session_;
  EmptyNote* empty_;
  QWidget* list_;
  design::VirtualColumn* column_;
};

class SettingsList : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsList(kit::AutomationSession& session, QWidget* parent = nullptr);
  design::VirtualColumn* column() const { return column_; }

 private:
  void rebuild();
  void refreshRows();

  kit::AutomationSession& session_;
  design::VirtualColumn* column_;
};

// The header over a category's rows: glyph, title and "<a> de <t> aplicados".
QWidget* categoryHeader(const kit::AutomationWords::TweakGroup& group, QWidget* parent);

}  // namespace sorvel::automation
