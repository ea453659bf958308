#pragma once
// The onboarding card over the main window while the app model has one: a
// stand-in with the step's name and a button that goes on, until the
// onboarding's own cards exist.
#include <QLabel>
#include <QWidget>

namespace sorvel::kit {
class AppModel;
}

namespace sorvel::shell {

class OnboardingCard : public QWidget {
  Q_OBJECT
 public:
  OnboardingCard(kit::AppModel& model, QWidget* parent);
  // Shows or hides the card as the model says.
  void sync();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  kit::AppModel& model_;
  QWidget* card_;
  QLabel* title_;
};

}  // namespace sorvel::shell
