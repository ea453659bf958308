/*
 * Lays out a row's visible parts side by side at even widths, with any part's minimum width taking
 * precedence over its even share. `shares` does the width split; `setGeometry` places each visible
 * part at its share and at the row's full height, left to right with `spacing()` between.
 * `sizeHint` and `minimumSize` add up the parts' hints or minimums through `whole`, and
 * `heightForWidth` measures the tallest part at the widths `shares` gives. Empty items take no
 * width and no spacing.
 */
#include "ui/design/even_row.h"

#include <algorithm>

namespace sorvel::design {

std::vector<int> EvenRow::shares(int width) const {
  std::vector<int> out(items().size(), 0);
  std::vector<std::size_t> open;
  for (std::size_t i = 0; i < items().size(); ++i)
    if (!items()[i]->isEmpty()) open.push_back(i);
  // Spacing counts only between visible parts. For example, width 300, spacing 10 and three parts
  // with minimums 150, 20 and 20 leave 280: the first share of 93 fixes the first part at 150, the
  // room drops to 130 and the next share is 65, which both others fit in, so the parts end at 150,
  // 65 and 65.
  int room = width - spacing() * std::max(0, static_cast<int>(open.size()) - 1);
  // Parts whose least is more than an even share take their least; the
  // others share what is left, over again until none does.
  for (bool settled = false; !settled && !open.empty();) {
    settled = true;
    // Negative room, when the fixed minimums overflow the row, gives the rest a share of zero.
    const int share = std::max(0, room) / static_cast<int>(open.size());
    for (auto it = open.begin(); it != open.end();) {
      const int least = items()[*it]->minimumSize().width();
      if (least > share) {
        out[*it] = least;
        room -= least;
        it = open.erase(it);
        settled = false;
      } else {
        ++it;
      }
    }
  }
  // The last part takes what an even split leaves over.
  const int left = std::max(0, room);
  // The integer remainder goes to the last open part, so the shares add up exactly to the room:
  // 130 over three gives 43, 43 and 44.
  for (std::size_t k = 0; k < open.size(); ++k)
    out[open[k]] =
        left / static_cast<int>(open.size()) + (k + 1 == open.size() ? left % static_cast<int>(open.size()) : 0);
  return out;
}

int EvenRow::height(const std::vector<int>& widths, bool least) const {
  int tallest = 0;
  for (std::size_t i = 0; i < items().size(); ++i) {
    QLayoutItem* item = items()[i];
    if (item->isEmpty()) continue;
    // Parts without height-for-width ignore `widths` and report their minimum or hinted height.
    const int h = item->hasHeightForWidth() ? item->heightForWidth(widths[i])
                                            : (least ? item->minimumSize() : item->sizeHint()).height();
    tallest = std::max(tallest, h);
  }
  return tallest;
}

QSize EvenRow::sizeHint() const { return whole(false); }

QSize EvenRow::minimumSize() const { return whole(true); }

QSize EvenRow::whole(bool least) const {
  std::vector<int> widths;
  int width = 0, parts = 0;
  for (QLayoutItem* item : items()) {
    widths.push_back(item->isEmpty() ? 0 : (least ? item->minimumSize() : item->sizeHint()).width());
    width += widths.back();
    parts += item->isEmpty() ? 0 : 1;
  }
  return {width + spacing() * std::max(0, parts - 1), height(widths, least)};
}

bool EvenRow::hasHeightForWidth() const {
  return std::any_of(items().begin(), items().end(), [](QLayoutItem* item) { return item->hasHeightForWidth(); });
}

int EvenRow::heightForWidth(int width) const { return height(shares(width), false); }

void EvenRow::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  const std::vector<int> widths = shares(rect.width());
  int x = rect.x();
  for (std::size_t i = 0; i < items().size(); ++i) {
    if (items()[i]->isEmpty()) continue;
    // Every visible part gets the row's whole height.
    items()[i]->setGeometry(QRect(x, rect.y(), widths[i], rect.height()));
    x += widths[i] + spacing();
  }
}

}  // namespace sorvel::design

#include "moc_even_row.cpp"
