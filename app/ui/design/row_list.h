#pragma once
// A short list of rows known by their keys (the login items of a card), with
// the line that stands in their place while there are none and the notice
// under them, whose changes move on one spring and never jump:
//
// - A row whose key is new comes in from the leading edge, fading in, while
//   its place opens; a row whose key went goes out to the leading edge,
//   fading out, where it stood, while its place closes. On its way a row is
//   drawn whole over whatever stands between it and its page, spinner and
//   all (travel_layer.h): neither the list's end closing over it, nor its
//   card, nor the scrolled view it is in (but across its height) cut it. The rows below glide
//   with its place, and the list's height with them, on the same spring from
//   the first frame to the last. Under reduced motion (or where the list's
//   rows do not slide) the rows only fade; their places still open and
//   close.
// - A row whose key stays is kept as it is: its owner updates it in place
//   (`row(key)`), so a row never flashes back to an older look.
// - A row that goes out while it holds the keyboard focus hands it first to
//   the control of the next row that stays, else of the nearest one before
//   it, else to the list's heading, else near the list (leaving_focus.h); a
//   row made again hands it to the row made in its place. A row going out
//   is no stop of Tab's.
// - The empty line (an all-clear line) takes the place the last row leaves:
//   the list's height eases from the row's to the line's as the row goes,
//   and once the row is out of sight the line fades in.
// - The notice changes only once no row is going out: its old text fades
//   with the leaving rows, the new one fades in after them; its place eases
//   to the new text's height from the moment it changes, on the same spring,
//   so that what lies below moves one way.
//
// - In a scrolled view, while the list grows shorter, the view keeps on the
//   same spring too: where it must scroll back (it showed the content's end,
//   which comes up), it goes from where it stood to where it will rest over
//   the whole way, the content keeping the room it needs meanwhile, instead
//   of being dragged back at the pace of the list's end.
//
// - Home and End (with or without Ctrl) pressed on a row take the keyboard
//   focus to the first and the last listed row that offers a control
//   (row_focus.h).
//
// The list places its rows by hand, across its whole width, one under the
// other `spacing` apart, each as tall as its height for that width, and the
// notice the given gap under them. Its height follows its width.
//
// Main thread only.
#include <QPointer>
#include <QScrollArea>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "ui/design/busy_link.h"
#include "ui/design/motion.h"

namespace sorvel::design {

class NoticeLine;

class RowList : public QWidget {
  Q_OBJECT
 public:
  // Where a row is on its way in or out. A row goes arriving → resting →
  // leaving (in sight, fading) → closing (out of sight, its place still
  // closing) → gone (its place closed, the row deleted).
  enum class Step { arriving, resting, leaving, closing, gone };
  // A leaving row drawn fainter than this is out of sight.
  static constexpr double outOfSight = 0.01;

  RowList(int spacing, const Animation& animation, QWidget* parent = nullptr);
  ~RowList() override;

  // Lists the rows of `keys`, in this order. A key not listed yet gets the
  // row `make(i)` builds for `keys[i]` (named after its key); a listed row
  // whose key went goes out where it stood. With `animate` rows come in and
  // go out on the spring; without it (a first build, a list not shown) they
  // stand in place or go at once.
  void follow(const QStringList& keys, const std::function<QWidget*(int index)>& make, bool animate);
  // Puts `widget` in the place of the listed row of `key` (whose item
  // changed), as it stands; the old row is deleted.
  void renew(const QString& key, QWidget* widget);
  // Lists the rows of `items` as `follow` does, each known by `keyOf(item)`
  // and made by `make(item)`; a listed row whose item changed since the last
  // call (`shown` keeps the items as listed) is made again in its place, and
  // a row's `BusyLink`, where it has one, shows busy while `busy(item)`.
  template <class Item, class KeyOf, class Make, class Busy>
  void followItems(const std::vector<Item>& items, std::map<QString, Item>& shown, KeyOf keyOf, Make make, Busy busy,
                   bool animate) {
    QStringList keys;
    for (const Item& item : items) keys << keyOf(item);
    follow(keys, [&](int i) { return make(items[static_cast<std::size_t>(i)]); }, animate);
    std::map<QString, Item> listed;
    for (const Item& item : items) {
      const QString key = keyOf(item);
      const auto before = shown.find(key);
      if (before != shown.end() && before->second != item) renew(key, make(item));
      if (auto* link = row(key)->template findChild<BusyLink*>()) link->setBusy(busy(item));
      listed.emplace(key, item);
    }
    shown = std::move(listed);
  }
  // The row of `key` while it is listed (not while it goes out), or none.
  QWidget* row(const QString& key) const;
  // Every row in order, those going out included.
  QList<QWidget*> rows() const;
  std::optional<Step> step(const QWidget* row) const;
  // Whether a row is going out in sight: the notice and the empty line
  // wait for it.
  bool leaving() const;

  // Rows come and go fading only, without moving sideways (a card that
  // joins or leaves a page's column); they slide by default.
  void setSlides(bool slides) { slides_ = slides; }
  // The list's named heading (its card's title), where the focus goes when
  // no row is left with a control to take it.
  void setHeading(QWidget* heading) { heading_ = heading; }

  // The line shown while no row is listed (the list owns it). It fades in
  // through `drawAt` (its strength, 0 … 1) when given, else through an
  // effect over it.
  void setEmptyLine(QWidget* line, std::function<void(double strength)> drawAt = {});
  // The notice line under the rows, `gap` below them (the list owns it; it
  // shows while there is a notice).
  void setNotice(NoticeLine* line, int gap);
  // The notice to show, or none; see the top of this file. With `animate`
  // it changes on the spring, else at once.
  void showNotice(const std::optional<QString>& text, bool animate);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Entry;
  enum class NoticeStep { steady, waiting, fadingIn };

  Entry* entryOf(const QWidget* row) const;
  static bool isListed(const Entry& entry);
  void handFocusOn(const Entry& entry);
  void start(Entry& entry, double to, bool animate);
  void stepped(Entry* entry);
  // The rows' share of the height (the empty line's room included) at
  // `width`, as they stand or, with `resting`, once they rest.
  double rowsHeight(int width, bool resting = false) const;
  // The height the list heads for at `width`, once everything rests.
  int restingHeight(int width) const;
  // The scrolled view it is in keeps on the spring as it shrinks (see the
  // top of this file): from the list's height `before` a change.
  void holdView(int before);
  void followView();
  double noticeRoom(int width) const;
  int noticeRoomFor(const std::optional<QString>& text, int width) const;
  // The strongest leaving row, as drawn (0 when none is in sight).
  double leavingStrength() const;
  // The widest of what the list shows, each at `size` (its hint or least).
  int widest(QSize (QWidget::*size)() const) const;
  void place();
  void lookAt(Entry& entry);
  void followEmptyLine(bool animate);
  void drawEmptyLine();
  void followNotice();
  void drawNotice();

  int spacing_;
  Animation animation_;
  std::vector<std::unique_ptr<Entry>> entries_;
  bool slides_ = true;
  QPointer<QWidget> heading_;

  QPointer<QWidget> empty_;
  std::function<void(double)> drawEmpty_;
  AnimatedValue emptyIn_;  // the empty line's strength as it fades in

  // The scrolled view while it follows the list: where it stood and where it
  // will rest, the list's height then and once it rests, and the least
  // height its content had of its own.
  struct ViewHold {
    QPointer<QScrollArea> view;
    int from = 0, to = 0;
    int heightFrom = 0, heightTo = 0;
    int contentLeast = 0;
  };
  std::optional<ViewHold> hold_;

  QPointer<NoticeLine> notice_;
  int noticeGap_ = 0;
  std::optional<QString> noticeWanted_;
  std::optional<QString> noticeShown_;
  NoticeStep noticeStep_ = NoticeStep::steady;
  int noticeFrom_ = 0;         // the notice's room when it last changed
  AnimatedValue noticePlace_;  // 0 … 1 from that room to the wanted text's
  AnimatedValue noticeIn_;     // the shown text's strength as it fades in
};

}  // namespace sorvel::design
