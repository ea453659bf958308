#pragma once
// The small tab picker: a row of text pills inside one capsule, the chosen
// pill marked by a lighter capsule that slides from pill to pill.
//
// `SegmentedPills<T>` picks a value of any type with `==`. It holds the
// chosen value and nothing else: a tap writes the pill's value through the
// owner's `write` callback (also when that pill is already chosen), and the
// owner tells it of changes made elsewhere with `setSelection`. A value that
// matches no pill chooses none, and no lighter capsule shows.
//
// Sizes: each pill is its label (label style, never cut) with 12 px either
// side, 32 px high; 4 px between pills and 4 px of capsule around the row.
// The widget's size is fixed at that; a larger frame centres the row.
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "ui/design/controls.h"
#include "ui/design/motion.h"

namespace sorvel::design {

// One pill: a plain button whose hit area is its capsule. The chosen one
// says so to assistive technology (selected); the others say nothing more.
class SegmentedPill : public KitButton {
  Q_OBJECT
 public:
  explicit SegmentedPill(const QString& title, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  bool chosen() const { return chosen_; }
  void setChosen(bool chosen);
  bool accessibleSelected() const override { return chosen_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;

 private:
  bool chosen_ = false;
};

// The widget without its value type: the pills by index, the capsule and
// the sliding background.
class SegmentedPillsView : public QWidget {
  Q_OBJECT
 public:
  int count() const { return static_cast<int>(pills_.size()); }
  SegmentedPill* pill(int index) const { return pills_.at(static_cast<size_t>(index)); }
  // The chosen pill, or -1.
  int chosenIndex() const { return chosen_; }
  // New titles for the pills, in place: a pill keeps the keyboard focus and
  // its Tab order where its title changes (a count in it). Another number
  // of titles makes the pills anew.
  void setTitles(const QStringList& titles);
  // Where the lighter capsule is drawn now; empty when no pill is chosen.
  QRectF backgroundRect() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  // The titles' baseline, from the widget's top at its size hint's height:
  // where a row aligned on the first text baseline lines them up.
  static double baseline();

  static constexpr double pillHeight = 32;
  static constexpr double pillPadding = 12;
  static constexpr double spacing = 4;
  static constexpr double inset = 4;
  // The slide of the lighter capsule.
  static const Animation slide;

 protected:
  SegmentedPillsView(const QStringList& titles, QWidget* parent);
  // Marks pill `index` (-1: none) chosen; the lighter capsule slides there
  // from the pill chosen before, or appears there when none was.
  void choose(int index);
  virtual void tapped(int index) = 0;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QRectF rowRect() const;
  void place();
  void makePills(const QStringList& titles);

  std::vector<SegmentedPill*> pills_;
  int chosen_ = -1;
  AnimatedValue left_;
  AnimatedValue right_;
};

template <typename T>
class SegmentedPills final : public SegmentedPillsView {
 public:
  using Item = std::pair<T, QString>;

  // `items` in display order, their values unique; `selection` the bound
  // value now; `write` sets the bound value when a pill is tapped.
  SegmentedPills(std::vector<Item> items, T selection, std::function<void(const T&)> write,
                 QWidget* parent = nullptr)
      : SegmentedPillsView(titles(items), parent),
        items_(std::move(items)),
        selection_(std::move(selection)),
        write_(std::move(write)) {
    choose(indexOf(selection_));
  }

  const T& selection() const { return selection_; }
  // The pills' values and titles changed (a count in a title): the pills
  // take them in place, the bound value stays.
  void setItems(std::vector<Item> items) {
    items_ = std::move(items);
    setTitles(titles(items_));
    choose(indexOf(selection_));
  }
  // The bound value changed elsewhere.
  void setSelection(const T& value) {
    selection_ = value;
    choose(indexOf(selection_));
  }

 protected:
  void tapped(int index) override {
    setSelection(items_.at(static_cast<size_t>(index)).first);
    if (write_) write_(selection_);
  }

 private:
  static QStringList titles(const std::vector<Item>& items) {
    QStringList list;
    for (const Item& item : items) list << item.second;
    return list;
  }
  int indexOf(const T& value) const {
    for (size_t i = 0; i < items_.size(); ++i)
      if (items_[i].first == value) return static_cast<int>(i);
    return -1;
  }

  std::vector<Item> items_;
  T selection_;
  std::function<void(const T&)> write_;
};

}  // namespace sorvel::design
