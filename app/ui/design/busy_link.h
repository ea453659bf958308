#pragma once
// A text-link action whose work can be under way (a login item's "Quitar"):
// while the work runs, the kit's spinner stands in the link's place and
// says "En curso". The place keeps the link's size either way, so what
// stands beside it keeps its width: a text beside it does not wrap anew
// when the link turns into the spinner and back. The spinner holds the
// keyboard focus while it stands in the link's place (a reader hears what
// runs: "Quitar Spotify: en curso"), and gives it back to the link.
#include <QWidget>

namespace sorvel::design {

class LinkButton;
class SmallSpinner;

class BusyLink : public QWidget {
  Q_OBJECT
 public:
  explicit BusyLink(const QString& label, QWidget* parent = nullptr);
  LinkButton* link() const { return link_; }
  SmallSpinner* spinner() const { return spinner_; }
  // The item the action acts on, for assistive technology: the link is
  // named "Quitar Spotify" (it still shows "Quitar"), and so is its work.
  void setItem(const QString& item);
  // Shows the spinner (true) or the link (false) in the place.
  void setBusy(bool busy);
  bool busy() const;

  // The link's, or the spinner's where it is larger.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 signals:
  void clicked();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();

  LinkButton* link_;
  SmallSpinner* spinner_;
};

}  // namespace sorvel::design
