#include "ui/design/scrolling.h"

#include <QApplication>
#include <QChildEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QWheelEvent>
#include <QResizeEvent>
#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <limits>
#include <vector>

#include "ui/design/drawing.h"
#include "ui/design/leaving_focus.h"
#include "ui/design/row_focus.h"
#include "ui/design/tokens.h"

namespace sorvel::design {

namespace {

constexpr int barExtent = 10;
constexpr int thumbInset = 2;
constexpr int thumbMinimum = 24;

// The kit's bar drawn over the application's style: its own geometry (no
// arrow buttons, the whole bar a groove) serves both painting and clicks.
class ScrollBarStyle : public QProxyStyle {
 public:
  ScrollBarStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    if (metric == PM_ScrollBarExtent) return barExtent;
    if (metric == PM_ScrollBarSliderMin) return thumbMinimum;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }

  QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                       const QWidget* widget) const override {
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar) return QProxyStyle::subControlRect(control, option, part, widget);
    const bool across = bar->orientation == Qt::Horizontal;
    const QRect all = bar->rect;
    const int length = across ? all.width() : all.height();
    const int range = bar->maximum - bar->minimum;
    const int thumb = range <= 0 ? length
                                 : std::clamp(static_cast<int>(static_cast<qint64>(length) * bar->pageStep /
                                                               std::max(1, range + bar->pageStep)),
                                              std::min(thumbMinimum, length), length);
    const int start =
        sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition, length - thumb, bar->upsideDown);
    const auto span = [&](int from, int size) {
      return across ? QRect(all.left() + from, all.top(), size, all.height())
                    : QRect(all.left(), all.top() + from, all.width(), size);
    };
    switch (part) {
      case SC_ScrollBarGroove: return all;
      case SC_ScrollBarSlider: return span(start, thumb);
      case SC_ScrollBarSubPage: return span(0, start);
      case SC_ScrollBarAddPage: return span(start + thumb, length - start - thumb);
      default: return {};  // no arrow buttons, no first and last
    }
  }

  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget) const override {
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar) return QProxyStyle::drawComplexControl(control, option, painter, widget);
    if (bar->maximum <= bar->minimum) return;
    const bool onThumb = bar->activeSubControls & SC_ScrollBarSlider;
    const bool strong = onThumb && (bar->state & (State_MouseOver | State_Sunken));
    QColor thumb = bar->palette.color(QPalette::WindowText);
    thumb.setAlphaF((strong ? Ink::textTertiary : Ink::strokeStrong).alphaF());
    const QRectF shape =
        QRectF(subControlRect(control, option, SC_ScrollBarSlider, widget))
            .adjusted(thumbInset, thumbInset, -thumbInset, -thumbInset);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(capsule(shape), thumb);
    painter->restore();
  }
};

QStyle* scrollBarStyle() {
  static QPointer<QStyle> style;
  if (!style) {
    style = new ScrollBarStyle();
    style->setParent(QCoreApplication::instance());
  }
  return style;
}

}  // namespace

void styleScrollBar(QScrollBar* bar) {
  bar->setStyle(scrollBarStyle());
  bar->setAttribute(Qt::WA_Hover);
}

namespace {

// What a scroll area's helpers share: they read the area again when its
// content's layout changes (`contentChanged`, the events given) and when a
// widget is put into its viewport (a content set later, read once it is in).
// The type of an event is looked at first: while the area is destroyed its
// viewport and content still send events (children removed), and the area,
// half gone, is not to be asked anything then.
class AreaWatch : public QObject {
 public:
  AreaWatch(QScrollArea* area, std::initializer_list<QEvent::Type> contentChanged)
      : QObject(area), area_(area), viewport_(area->viewport()), contentChanged_(contentChanged) {
    viewport_->installEventFilter(this);
    if (QWidget* content = area->widget()) content->installEventFilter(this);
  }

 protected:
  virtual void follow() = 0;

  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type == QEvent::ChildAdded && watched == viewport_) {
      if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child())) {
        child->installEventFilter(this);
        QMetaObject::invokeMethod(this, [this] { follow(); }, Qt::QueuedConnection);
      }
    } else if (std::find(contentChanged_.begin(), contentChanged_.end(), type) != contentChanged_.end() &&
               watched == area_->widget()) {
      follow();
    }
    return false;
  }

  QScrollArea* area_;
  QWidget* viewport_;  // the area's, for its whole life

 private:
  std::vector<QEvent::Type> contentChanged_;
};

// Keeps a scrolled column at least as wide as its content needs (with the
// room of a bar that may show), read again whenever the content's layout
// changes, it shows, or another content is set.
class ContentWidth : public AreaWatch {
 public:
  explicit ContentWidth(QScrollArea* area) : AreaWatch(area, {QEvent::LayoutRequest, QEvent::Show}) { follow(); }

 private:
  void follow() override {
    QWidget* content = area_->widget();
    if (!content) return;
    int width = std::max(0, content->minimumSizeHint().width());
    if (content->minimumWidth() > 0) width = std::max(width, content->minimumWidth());
    // A bar that shows takes its room from the content.
    if (area_->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
      width += area_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area_->verticalScrollBar());
    const QMargins m = area_->contentsMargins();
    width += m.left() + m.right();
    if (area_->minimumWidth() != width) area_->setMinimumWidth(width);
  }
};

// The keyboard in a clear area. The controls inside it are Tab's stops, and
// one that takes the focus from outside the area otherwise than by a click
// (Tab into it, Shift+Tab wrapping round to it, the focus handed to it) is
// scrolled into view as Qt scrolls the area for Tab among its own controls.
// The area itself is a stop only while some of its content is out of view
// and nothing inside it takes Tab: its keys are then the only way to what
// is hidden. A column's content is a list of rows (the widgets its layout
// holds, in order): Home and End take the focus to its first and last row
// (row_focus.h), or, where no row offers a control, scroll it to that end.
class AreaKeyboard : public AreaWatch {
 public:
  AreaKeyboard(QScrollArea* area, bool column) : AreaWatch(area, {QEvent::LayoutRequest}) {
    for (QScrollBar* bar : {area->verticalScrollBar(), area->horizontalScrollBar()})
      connect(bar, &QScrollBar::rangeChanged, this, &AreaKeyboard::follow);
    connect(qApp, &QApplication::focusChanged, this, &AreaKeyboard::focusChanged);
    if (column) area->installEventFilter(this);
    follow();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // A key no widget inside took comes to the area last.
    if (event->type() == QEvent::KeyPress && watched == area_) {
      if (const std::optional<ListEnd> end = listEndOf(static_cast<QKeyEvent*>(event))) {
        const std::vector<QWidget*> rows = area_->widget() ? layoutRows(area_->widget()) : std::vector<QWidget*>{};
        if (!focusEndRow(rows, *end, area_)) {
          QScrollBar* bar = area_->verticalScrollBar();
          bar->setValue(*end == ListEnd::first ? bar->minimum() : bar->maximum());
        }
        return true;
      }
    }
    return AreaWatch::eventFilter(watched, event);
  }

 private:
  // Chooses whether the area itself is a stop of Tab.
  void follow() override {
    const bool scrolls = area_->verticalScrollBar()->maximum() > 0 || area_->horizontalScrollBar()->maximum() > 0;
    bool controls = false;
    // Its content is looked through only where it scrolls: this runs on every
    // change of the content's layout (each frame of a grid that regroups).
    if (QWidget* content = scrolls ? area_->widget() : nullptr) {
      const QList<QWidget*> inside = content->findChildren<QWidget*>();
      controls = std::any_of(inside.begin(), inside.end(), [content](const QWidget* w) { return takesTab(w, content); });
    }
    const Qt::FocusPolicy policy = scrolls && !controls ? Qt::StrongFocus : Qt::NoFocus;
    if (area_->focusPolicy() != policy) area_->setFocusPolicy(policy);
  }

  void focusChanged(QWidget* old, QWidget* now) {
    // The viewport first: an area closing as it is destroyed (a page that is
    // an area itself) hands the focus on while it is only a widget, and is
    // not asked for its content then.
    if (!now || !viewport_->isAncestorOf(now)) return;
    QWidget* content = area_->widget();
    if (!content || !content->isAncestorOf(now)) return;
    if (old && (old == area_ || area_->isAncestorOf(old))) return;
    if (QGuiApplication::mouseButtons() != Qt::NoButton) return;
    area_->ensureWidgetVisible(now);
  }
};

// `column`: a column of rows, which takes Home and End (a strip does not).
void makeClearArea(QScrollArea* area, Qt::ScrollBarPolicy vertical, bool column) {
  new AreaKeyboard(area, column);
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setVerticalScrollBarPolicy(vertical);
  if (vertical != Qt::ScrollBarAlwaysOff) styleScrollBar(area->verticalScrollBar());
  area->setWidgetResizable(true);
  area->viewport()->setAutoFillBackground(false);
}

}  // namespace

void makeClear(QScrollArea* area, Qt::ScrollBarPolicy vertical) {
  makeClearArea(area, vertical, true);
  new ContentWidth(area);
}

namespace {

// Turns every turn of a wheel over a strip into its sideways scroll: a
// mouse has only the one wheel, and its vertical turn would otherwise go to
// the strip's vertical bar, which has nowhere to go. Shift is dropped, so a
// notch moves the strip by lines, not by a whole strip.
class StripWheel : public QObject {
 public:
  explicit StripWheel(QScrollArea* area) : QObject(area), area_(area) { area->viewport()->installEventFilter(this); }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::Wheel) return false;
    auto* wheel = static_cast<QWheelEvent*>(event);
    const QPoint angle = wheel->angleDelta();
    // A turn down and a swipe to the right both go on towards the end.
    const int turn = std::abs(angle.x()) > std::abs(angle.y()) ? angle.x() : angle.y();
    if (turn == 0) return false;
    QWheelEvent along(wheel->position(), wheel->globalPosition(), QPoint(), QPoint(0, turn), wheel->buttons(),
                      wheel->modifiers() & ~Qt::ShiftModifier, wheel->phase(), wheel->inverted(), wheel->source());
    along.setAccepted(false);
    QCoreApplication::sendEvent(area_->horizontalScrollBar(), &along);
    // At an end the bar stays and leaves the turn to what holds the strip.
    return along.isAccepted();
  }

 private:
  QScrollArea* area_;
};

}  // namespace

void makeClearStrip(QScrollArea* area) {
  makeClearArea(area, Qt::ScrollBarAlwaysOff, false);
  new StripWheel(area);
}

void setClearWidget(QScrollArea* area, QWidget* content) {
  area->setWidget(content);
  content->setAutoFillBackground(false);
}

QScrollArea* cardColumn(QWidget* parent, int spacing, QVBoxLayout*& cards) {
  auto* area = new QScrollArea(parent);
  makeClear(area);
  auto* content = new QWidget();
  cards = new QVBoxLayout(content);
  cards->setContentsMargins(0, 0, 0, 16);
  cards->setSpacing(spacing);
  cards->addStretch(1);
  setClearWidget(area, content);
  return area;
}

FittingColumn::FittingColumn(int spacing, QWidget* parent)
    : QScrollArea(parent), fit_(std::numeric_limits<int>::max()) {
  makeClear(this);
  auto* content = new QWidget();
  rows_ = new QVBoxLayout(content);
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(spacing);
  follow(content);
}

FittingColumn::FittingColumn(QWidget* content, Qt::ScrollBarPolicy vertical, QWidget* parent)
    : QScrollArea(parent), fit_(std::numeric_limits<int>::max()) {
  makeClear(this, vertical);
  follow(content);
}

void FittingColumn::follow(QWidget* content) {
  setClearWidget(this, content);
  // Rows come and change after the column is laid out: what it asks for
  // then is read again.
  content->installEventFilter(this);
  remeasure();
}

void FittingColumn::setMost(int most) {
  fit_ = kit::FitsContent(most);
  remeasure();
}

void FittingColumn::remeasure() {
  QWidget* content = widget();
  if (!content) return;
  const QMargins m = contentsMargins();
  const int across = width() > 0 ? width() - m.left() - m.right() : content->sizeHint().width();
  const int forWidth = content->hasHeightForWidth() ? content->heightForWidth(across) : -1;
  if (!fit_.measure(forWidth >= 0 ? forWidth : content->sizeHint().height())) return;
  updateGeometry();
  emit heightChanged();
}

QSize FittingColumn::sizeHint() const {
  const QMargins m = contentsMargins();
  const QSize content = widget() ? widget()->sizeHint() : QSize();
  const int height = fit_.frameHeight().value_or(content.height());
  return QSize(content.width(), height).grownBy(m).expandedTo(minimumSizeHint());
}

QSize FittingColumn::minimumSizeHint() const {
  const QMargins m = contentsMargins();
  int first = 0;
  if (const QLayout* column = widget() ? widget()->layout() : nullptr)
    for (int i = 0; i < column->count() && first == 0; ++i)
      if (!column->itemAt(i)->isEmpty()) first = column->itemAt(i)->minimumSize().height();
  if (fit_.frameHeight()) first = std::min(first, *fit_.frameHeight());
  // Its width is kept by its content's least (makeClear).
  return {minimumWidth(), first + m.top() + m.bottom()};
}

bool FittingColumn::eventFilter(QObject* watched, QEvent* event) {
  if (watched == widget() && event->type() == QEvent::LayoutRequest) {
    remeasure();
    updateGeometry();
  }
  return QScrollArea::eventFilter(watched, event);
}

void FittingColumn::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  if (event->oldSize().width() != width()) remeasure();
}

}  // namespace sorvel::design

#include "moc_scrolling.cpp"
