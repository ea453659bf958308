#include "ui/design/keyed_rows.h"

#include <QApplication>
#include <algorithm>

#include "ui/design/accessibility.h"
#include "ui/design/choreography.h"
#include "ui/design/leaving_focus.h"
#include "ui/design/row_focus.h"
#include "ui/design/small_spinner.h"

namespace sorvel::design {

namespace {

// The place in `row`, the new row of the item whose old row held the focus
// on a control a reader named `stood`.
QWidget* sameItemPlace(QWidget* row, const QString& stood) {
  if (!row->isVisible()) return nullptr;
  if (!stood.isEmpty()) {
    if (takesTab(row) && readerName(row) == stood) return row;
    for (QWidget* control : focusPlaces(row))
      if (readerName(control) == stood) return control;
  }
  if (QWidget* stop = entryStop(row)) return stop;
  // The action's work under way, which says what runs.
  for (SmallSpinner* spinner : row->findChildren<SmallSpinner*>())
    if (!spinner->decorative() && spinner->isVisible()) return spinner;
  return nullptr;
}

}  // namespace

QWidget* keptFocusPlace(const std::vector<KeyedRow>& old, const std::vector<KeyedRow>& fresh, QWidget* fallback,
                        Gone gone) {
  const auto held = std::find_if(old.begin(), old.end(), [](const KeyedRow& r) { return holdsFocus(r.row); });
  if (held == old.end()) return nullptr;
  const QString stood = readerName(held->row->window()->focusWidget());
  const auto same = std::find_if(fresh.begin(), fresh.end(), [&](const KeyedRow& r) { return r.key == held->key; });
  if (same != fresh.end())
    if (QWidget* place = sameItemPlace(same->row, stood)) return place;
  if (gone == Gone::toNeighbour) {
    std::vector<QWidget*> rows;
    for (const KeyedRow& r : fresh)
      if (r.row->isVisible()) rows.push_back(r.row);
    const auto at = static_cast<std::size_t>(held - old.begin());
    if (QWidget* place = neighbourPlace(rows, at, nullptr)) return place;
  }
  return fallback && fallback->isVisible() && fallback->isEnabled() && readerNames(fallback) ? fallback : nullptr;
}

void replaceRows(const std::vector<KeyedRow>& old, const std::vector<KeyedRow>& fresh, QWidget* fallback, Gone gone,
                 const std::function<void(QWidget*)>& leave) {
  const auto kept = [&](const KeyedRow& r) {
    return std::any_of(fresh.begin(), fresh.end(), [&](const KeyedRow& f) { return f.row == r.row; });
  };
  // The old rows are on their way out: where no place is found among the
  // new ones, the focus goes near them, never into one that goes next.
  for (const KeyedRow& r : old)
    if (!kept(r)) markLeaving(r.row);
  QWidget* place = keptFocusPlace(old, fresh, fallback, gone);
  if (place && place != QApplication::focusWidget()) place->setFocus(Qt::OtherFocusReason);
  for (const KeyedRow& r : old) {
    if (kept(r)) continue;
    if (leave)
      leave(r.row);
    else
      retire(r.row);
  }
}

}  // namespace sorvel::design
