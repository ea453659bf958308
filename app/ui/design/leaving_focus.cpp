#include "ui/design/leaving_focus.h"

#include <QAccessible>
#include <QApplication>
#include <algorithm>

namespace sorvel::design {

namespace {

constexpr const char* leavingKey = "sorvelLeaving";

bool shownEnabled(const QWidget* widget) { return widget->isVisible() && widget->isEnabled(); }
bool standsShown(const QWidget* widget) { return shownEnabled(widget) && !isLeaving(widget); }

// `from` or the nearest widget around it that is shown; none when none is.
QWidget* nearestShown(QWidget* from) {
  while (from && !standsShown(from)) from = from->isWindow() ? nullptr : from->parentWidget();
  return from;
}

// The title of `content`: a heading shown in it, else the first text it
// shows, outside `except`; none when it shows no text.
QWidget* titleIn(QWidget* content, const QWidget* except = nullptr) {
  QWidget* firstText = nullptr;
  for (QWidget* inside : content->findChildren<QWidget*>()) {
    if (!inside->isVisible() || isLeaving(inside)) continue;
    if (except && (inside == except || except->isAncestorOf(inside))) continue;
    if (!readerNames(inside)) continue;
    const QAccessible::Role role = QAccessible::queryAccessibleInterface(inside)->role();
    if (role == QAccessible::Heading) return inside;
    if (!firstText && role == QAccessible::StaticText) firstText = inside;
  }
  return firstText;
}

}  // namespace

void markLeaving(QWidget* content) { content->setProperty(leavingKey, true); }
void markStaying(QWidget* content) { content->setProperty(leavingKey, QVariant()); }

bool isLeaving(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget())
    if (w->property(leavingKey).toBool()) return true;
  return false;
}

bool holdsFocus(const QWidget* widget) {
  if (!widget) return false;
  const QWidget* focused = widget->window()->focusWidget();
  return focused && (focused == widget || widget->isAncestorOf(focused));
}

bool readerNames(QWidget* widget) {
  QAccessibleInterface* face = widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
  return face && !face->state().invisible && !face->text(QAccessible::Name).trimmed().isEmpty();
}

QWidget* placeNear(QWidget* leaving) {
  const auto stands = [leaving](QWidget* w) {
    return w != leaving && !leaving->isAncestorOf(w) && takesTab(w) && readerNames(w);
  };
  // The window opens its focus chain: after `leaving` is up to it, before
  // `leaving` back to it.
  QWidget* window = leaving->window();
  for (QWidget* around = leaving->isWindow() ? nullptr : leaving->parentWidget(); around;
       around = around->isWindow() ? nullptr : around->parentWidget()) {
    if (!standsShown(around)) continue;
    for (QWidget* w = leaving->nextInFocusChain(); w && w != leaving && w != window; w = w->nextInFocusChain())
      if (around->isAncestorOf(w) && stands(w)) return w;
    for (QWidget* w = leaving->previousInFocusChain(); w && w != leaving && w != window; w = w->previousInFocusChain())
      if (around->isAncestorOf(w) && stands(w)) return w;
    if (QWidget* title = titleIn(around, leaving)) return title;
  }
  return nullptr;
}

void handFocus(QWidget* leaving, QWidget* stays) {
  if (!holdsFocus(leaving)) return;
  QWidget* place = stays && standsShown(stays) && readerNames(stays) ? stays : placeNear(leaving);
  // Nothing named stays around it (a window of its own): what holds it.
  if (!place) place = stays && standsShown(stays) ? stays : nearestShown(leaving->parentWidget());
  if (place && place != leaving) place->setFocus(Qt::OtherFocusReason);
}

bool takesTab(const QWidget* widget, const QWidget* within) {
  if (!(widget->focusPolicy() & Qt::TabFocus)) return false;
  if (!within) return standsShown(widget);
  return widget->isEnabled() && (widget == within || widget->isVisibleTo(within)) && !isLeaving(widget);
}

std::vector<QWidget*> focusPlaces(QWidget* row) {
  std::vector<QWidget*> places;
  for (QWidget* inside : row->findChildren<QWidget*>())
    if (takesTab(inside)) places.push_back(inside);
  return places;
}

QWidget* focusPlace(QWidget* row) {
  const std::vector<QWidget*> places = focusPlaces(row);
  return places.empty() ? row : places.front();
}

QWidget* neighbourPlace(const std::vector<QWidget*>& staying, std::size_t at, QWidget* heading) {
  // A row that is a control itself (a button across the row) is its own place.
  const auto placeIn = [](QWidget* row) -> QWidget* {
    if (takesTab(row)) return row;
    const std::vector<QWidget*> places = focusPlaces(row);
    return places.empty() ? nullptr : places.front();
  };
  at = std::min(at, staying.size());
  for (std::size_t i = at; i < staying.size(); ++i)
    if (QWidget* place = placeIn(staying[i])) return place;
  for (std::size_t i = at; i-- > 0;)
    if (QWidget* place = placeIn(staying[i])) return place;
  return heading && standsShown(heading) ? heading : nullptr;
}

QWidget* arrivalPlace(QWidget* content) {
  // In the window's order from its start: a page may have put its parts in
  // turn (row_focus.h), ahead of where `content` itself stands.
  QWidget* window = content->window();
  for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain())
    if (w != content && content->isAncestorOf(w) && takesTab(w)) return w;
  // Its title: a heading, else the first text it shows (a stage's words
  // open with their title or their figure).
  return titleIn(content);
}

void takeWaitingFocus(QWidget* content) {
  QWidget* holder = content->parentWidget();
  if (!holder || holder->window()->focusWidget() != holder) return;
  if (QWidget* place = arrivalPlace(content)) place->setFocus(Qt::OtherFocusReason);
}

void showStackPage(QStackedLayout* stack, QWidget* page) {
  QWidget* goes = stack->currentWidget();
  if (goes && goes != page && holdsFocus(goes)) {
    // Qt would hand the focus on as the page that goes hides (to the next
    // control anywhere, scrolling to it), then to the new page itself,
    // which has no name: the page comes in first, beside the other for the
    // moment, and the focus goes straight to its first control or title.
    page->show();
    QWidget* place = arrivalPlace(page);
    if (!place) place = placeNear(goes);
    if (place) place->setFocus(Qt::OtherFocusReason);
  }
  stack->setCurrentWidget(page);
  if (!page->hasFocus()) return;
  if (QWidget* place = arrivalPlace(page)) place->setFocus(Qt::OtherFocusReason);
}

bool keepFocusInList(QWidget* list) {
  QWidget* focused = QApplication::focusWidget();
  if (!focused || !list->isAncestorOf(focused) || shownEnabled(focused)) return false;
  QWidget* place = placeNear(focused);
  if (!place) {
    place = focused->parentWidget();
    while (place != list && !shownEnabled(place)) place = place->parentWidget();
  }
  place->setFocus(Qt::OtherFocusReason);
  return true;
}

}  // namespace sorvel::design
