#pragma once
// A list's rows built anew in one step, the keyboard focus kept with its
// item.
//
// A list that shows new facts makes its rows again. Done by hand (the old
// rows go, then the new ones come, the focus given back after) the focus
// passes by whatever holds the rows, which a screen reader cannot name,
// before it lands again: a reader hears two or three things for one change.
// Here the new rows come in first, beside the old ones; where an old row
// holds the focus, the focus moves once, straight to its place among the
// new; then the old rows go, holding nothing.
//
// Its place, the rows known by the keys of the items they show:
// 1. The new row of the same key (the same item): its control a reader
//    names as the one that held the focus was named, else the first control
//    Tab stops on in it (the row itself, where it is one), else what stands
//    in it for an action under way (a spinner that names its work).
// 2. Else, in a list of items (`Gone::toNeighbour`), the row now in the old
//    row's place (the first one from there on that has a control), else the
//    nearest one before it (`neighbourPlace`).
// 3. Else `fallback`: something named that stays (the list's heading, the
//    field beside it), where given.
// 4. Else the place near the old row (leaving_focus.h), as it goes.
//
// Main thread only.
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

namespace sorvel::design {

// A row of a list and the key of the item it shows.
struct KeyedRow {
  QString key;
  QWidget* row = nullptr;
};

// Where the focus goes from an old row whose item has no new row.
enum class Gone {
  toNeighbour,  // the rows are a list: the row now in its place, else the one before it
  toFallback,   // the rows are one item's own (a pane showing one app): another item's row says nothing of it
};

// Where the focus held inside `old` goes among `fresh` (see the top of this
// file); none where no old row holds it, or where no place is found.
QWidget* keptFocusPlace(const std::vector<KeyedRow>& old, const std::vector<KeyedRow>& fresh, QWidget* fallback,
                        Gone gone = Gone::toNeighbour);

// Replaces the rows `old` of a list by `fresh`, which the caller has made,
// put where they stand and shown (the old ones still standing): the focus
// held inside an old row moves once to `keptFocusPlace`, then each old row
// goes by `leave` (by default `retire`, choreography.h). A row in both is
// kept as it is.
void replaceRows(const std::vector<KeyedRow>& old, const std::vector<KeyedRow>& fresh, QWidget* fallback,
                 Gone gone = Gone::toNeighbour, const std::function<void(QWidget* row)>& leave = {});

}  // namespace sorvel::design
