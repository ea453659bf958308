#pragma once
// One screen of the screen-cleaning mode: black, with the tools artwork at
// half strength, the title and the way out. Three seconds after it comes on
// screen they dim to 0.08 over 1.2 s (once); a click brings them back at
// once, to stay.
#include <QLabel>
#include <QWidget>

#include "ui/design/motion.h"

namespace sorvel::tools {

class ScreenCleaningView : public QWidget {
  Q_OBJECT
 public:
  explicit ScreenCleaningView(bool locked, QWidget* parent = nullptr);

  // The hint for the keyboard locked, or for Esc alone.
  void setLocked(bool locked);
  bool locked() const { return locked_; }
  QString hint() const { return hint_->text(); }
  // The opacity of the artwork, title and hint now.
  double hintOpacity() const { return opacity_.value(); }

  static constexpr double dimmed = 0.08;
  static constexpr double artOpacity = 0.5;
  static constexpr double fadeDelay = 3.0;
  static constexpr double fadeSeconds = 1.2;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void opacityChanged();

  bool locked_;
  bool faded_ = false;  // the fade has been started
  QWidget* art_;
  QWidget* content_;
  QLabel* hint_;
  design::AnimatedValue opacity_;
};

}  // namespace sorvel::tools
