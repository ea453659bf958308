#pragma once
// Where the keyboard focus goes when what holds it leaves.
//
// Qt moves the focus on by itself when the widget holding it is hidden,
// disabled or taken from its parent: to the next widget that takes Tab,
// and every scroll area on the way scrolls to it. A list that is replacing
// its rows would then be scrolled half-way through the change, and a list
// that makes its rows as they come into view would build rows into a
// layout it is emptying; anywhere else the page jumps under the user, and
// a widget that is deleted takes the focus with it.
//
// So what leaves hands the focus first to a place that stays (the next
// row that stays, else the one before it), set directly: nothing scrolls
// to it, and Tab goes on from there. Every list of the kit does this for
// its rows (retire, the row list's leaving rows, the scrolling columns, the
// transitions that take content away); a page calls it only for a control
// it hides or moves itself while its row stays.
//
// The focus is told to a screen reader wherever it comes, so it is only
// ever handed to something a reader names: a control, a heading, a text;
// never to a container that holds them (a list, a card, a page's area),
// which a reader hears as nothing, not even on the way.
//
// Main thread only.
#include <QStackedLayout>
#include <QWidget>
#include <vector>

namespace sorvel::design {

// Whether `widget`, or a widget inside it, holds its window's keyboard
// focus (the window need not be active).
bool holdsFocus(const QWidget* widget);

// Content on its way out (a page, a stage, a tab's view fading away, until
// it is deleted): no focus is handed into it any more, and Tab does not
// stop in it. The transitions that take content away mark it.
void markLeaving(QWidget* content);
// Content marked on its way out that stays after all (a row listed again
// while it was going out).
void markStaying(QWidget* content);
// Whether `widget` is inside content on its way out.
bool isLeaving(const QWidget* widget);

// When `leaving` (or a widget inside it) holds the focus, gives it to
// `stays` where a reader names it; without `stays`, or with one that is not
// shown, on its way out or without a name (what holds `leaving`), to the
// place near `leaving` (`placeNear`). Call it before `leaving` is hidden,
// disabled, reparented or deleted.
void handFocus(QWidget* leaving, QWidget* stays);

// Whether a screen reader names `widget` where the focus comes to it.
bool readerNames(QWidget* widget);

// The place a reader names nearest to `leaving`, which goes: in the
// nearest widget around it that has one, the control after it in the order
// Tab goes (the next row of its list, the card's next control), else the
// one before it, else its title (`arrivalPlace`); each shown, named and not
// inside `leaving` nor on its way out. None when nothing around it has one.
QWidget* placeNear(QWidget* leaving);

// Whether Tab stops on `widget` now: it takes Tab, shows, is enabled and
// is not on its way out.
// With `within` (`widget` or a widget around it), whether it would once
// `within` shows: it takes Tab, is enabled and is not hidden inside
// `within` (a row not made yet, a page still to come in).
bool takesTab(const QWidget* widget, const QWidget* within = nullptr);

// Every control inside `row` that Tab stops on now (`takesTab`), in the
// order of its children.
std::vector<QWidget*> focusPlaces(QWidget* row);

// Where a row takes the focus: the first of its `focusPlaces`, else the row
// itself.
QWidget* focusPlace(QWidget* row);

// Where the focus goes from a row that leaves its list, so that a screen
// reader lands on something it can name: the first control of the next row
// that stays (the row itself where it is a control), else of the nearest
// row before it that has one, else `heading`
// (the list's named heading). `staying` are the rows that stay, in order,
// the leaving one having stood before `staying[at]` (`at` may be their
// count). None when there is no such place.
QWidget* neighbourPlace(const std::vector<QWidget*>& staying, std::size_t at, QWidget* heading);

// Where the focus goes in content that comes in where it waits: the first
// control inside `content` that takes Tab, in the order Tab goes (as Qt
// gives the focus to a page of a stack), else its title (the first heading
// shown in it, else the first text it shows), so that a screen reader lands
// on something it can name; content on its way out inside it is passed
// over. None when it shows no text either.
QWidget* arrivalPlace(QWidget* content);

// Content that comes in where other content went out: when the focus waits
// on the widget that holds `content` (the one that went out found nothing
// named to hand it to, see `handFocus`, or a click left it there), it goes
// to `content`'s arrival place.
void takeWaitingFocus(QWidget* content);

// Shows `page` in `stack`. Where the page that goes held the focus, it
// goes in one move to the new page's first control, else to its title
// (`arrivalPlace`), else to the place near the page that goes; where the
// new page itself holds it (Qt gave it there), to its first control or
// title.
void showStackPage(QStackedLayout* stack, QWidget* page);

// For a scrolling list's `focusNextPrevChild`: when Qt is moving the focus
// on because the widget holding it inside `list` is being hidden or
// disabled, the focus goes to the place near it (`placeNear`: another
// control of its row, else the next row's), nothing scrolls, and this
// answers true. A real Tab or Backtab answers false and the list moves on
// as usual.
bool keepFocusInList(QWidget* list);

}  // namespace sorvel::design
