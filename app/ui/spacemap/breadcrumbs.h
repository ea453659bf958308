#pragma once
// The row of breadcrumbs above the space map: "Tu carpeta" for the root,
// then each opened folder's name after a chevron; the last one, the folder
// shown, stands out. Pressing a crumb asks to go back to it.
//
// Where the row has no room for every name, the folder shown keeps its
// whole name (cut only where the row is narrower than that name beside the
// least of the others), and the folders above it share what is left, the
// widest cut first, none below a letter and "…". "Tu carpeta" and the
// chevrons are never cut.
#include <QWidget>
#include <vector>

#include "kit/core/module_models.h"
#include "ui/design/controls.h"
#include "ui/design/keyed_rows.h"

namespace sorvel::spacemap {

// One crumb: its title as plain text, a button without a frame. A folder's
// name (`cuttable`) is cut at its end where the row has no room for it.
class Crumb : public design::KitButton {
  Q_OBJECT
 public:
  Crumb(const QString& title, bool last, bool cuttable, QWidget* parent = nullptr);
  bool isLast() const { return last_; }
  bool cuttable() const { return cuttable_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  design::FocusRing focusRing() const override { return design::textRing(QRectF(rect())); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool last_;
  bool cuttable_;
};

// The crumbs and chevrons of the row, laid out as above.
class CrumbRow;

class Breadcrumbs : public QWidget {
  Q_OBJECT
 public:
  static constexpr int spacing = 8;
  static constexpr double chevronSize = 9;
  static inline const QString rootTitle = QStringLiteral("Tu carpeta");

  explicit Breadcrumbs(QWidget* parent = nullptr);
  void setStack(const std::vector<kit::LensNode>& stack);
  // The crumbs, root first.
  QList<Crumb*> crumbs() const;

 signals:
  void go(int position);

 private:
  CrumbRow* row_;
  std::vector<design::KeyedRow> shown_;  // the crumbs, known by their folders' paths
};

}  // namespace sorvel::spacemap
