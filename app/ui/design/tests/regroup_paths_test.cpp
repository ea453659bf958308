// The ways of a grid's items from one arrangement to another: for every
// change of columns and of order a grid of up to a dozen items can make,
// no two items meet at any progress (read exactly between steps of a
// hundredth, along which each item moves in a straight line), each stays
// within the room of the two arrangements, starts in its old place, ends
// in its new one, and, but for orders shuffled at random, is never made
// smaller than a third of its size.
#include "ui/design/regroup_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <optional>
#include <random>
#include <string>

namespace sorvel::design {
namespace {

// `order` (the items by position) in `columns` columns of a grid `width`
// wide, cells `height` tall, `gap` apart.
struct Arrangement {
  std::vector<GridSpot> spots;  // per item
  std::vector<QRectF> places;   // per item
  double height = 0;
};

Arrangement arrange(const std::vector<int>& order, int columns, double width, double height, double gap) {
  const double cell = (width + gap) / columns - gap;
  Arrangement out;
  out.spots.resize(order.size());
  out.places.resize(order.size());
  for (std::size_t position = 0; position < order.size(); ++position) {
    const int row = static_cast<int>(position) / columns, column = static_cast<int>(position) % columns;
    const auto item = static_cast<std::size_t>(order[position]);
    out.spots[item] = {row, column};
    out.places[item] = QRectF(column * (cell + gap), row * (height + gap), cell, height);
    out.height = std::max(out.height, out.places[item].bottom());
  }
  return out;
}

// Where the interval of `t` in [0, 1] at which the linear a + b·t is below
// zero (open), if any.
std::optional<std::pair<double, double>> below(double a, double b) {
  constexpr double tiny = 1e-9;
  if (std::abs(b) < tiny) return a < -tiny ? std::optional(std::pair(0.0, 1.0)) : std::nullopt;
  const double root = -a / b;
  const std::pair<double, double> out =
      b > 0 ? std::pair(0.0, std::min(1.0, root)) : std::pair(std::max(0.0, root), 1.0);
  if (out.second - out.first <= tiny) return std::nullopt;
  return out;
}

// Whether two rectangles that move in straight lines from `a0`, `b0` to
// `a1`, `b1` overlap (more than touch) at some moment between.
bool meet(const QRectF& a0, const QRectF& a1, const QRectF& b0, const QRectF& b1) {
  std::pair<double, double> when(0, 1);
  // p.lead − (q.lead + q.size) < 0, for each pair of edges.
  const auto gap = [](double p0, double p1, double q0, double qs0, double q1, double qs1) {
    return below(p0 - q0 - qs0, (p1 - q1 - qs1) - (p0 - q0 - qs0));
  };
  for (const auto& interval :
       {gap(a0.x(), a1.x(), b0.x(), b0.width(), b1.x(), b1.width()),
        gap(b0.x(), b1.x(), a0.x(), a0.width(), a1.x(), a1.width()),
        gap(a0.y(), a1.y(), b0.y(), b0.height(), b1.y(), b1.height()),
        gap(b0.y(), b1.y(), a0.y(), a0.height(), a1.y(), a1.height())}) {
    if (!interval) return false;
    when = {std::max(when.first, interval->first), std::min(when.second, interval->second)};
    if (when.second - when.first <= 1e-9) return false;
  }
  return true;
}

// Checks the ways from `from` to `to`, on which no item is made smaller
// than `least` of its size; `what` names the change.
void expectSoundWays(const Arrangement& from, const Arrangement& to, double width, const std::string& what,
                     double least = 1.0 / 3) {
  SCOPED_TRACE(what);
  const RegroupPaths paths(from.spots, to.spots, from.places, to.places, 4);
  const std::size_t n = from.places.size();
  const QRectF room(0, 0, width, std::max(from.height, to.height));
  EXPECT_GE(paths.least(from.places, to.places), least);
  std::vector<QRectF> before = paths.at(0, from.places, to.places);
  for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(before[i], from.places[i]) << "item " << i << " starts elsewhere";
  for (int step = 1; step <= 100; ++step) {
    const std::vector<QRectF> now = paths.at(step / 100.0, from.places, to.places);
    for (std::size_t i = 0; i < n; ++i) {
      ASSERT_TRUE(room.adjusted(-1e-9, -1e-9, 1e-9, 1e-9).contains(now[i])) << "item " << i << " out of the room";
      ASSERT_GT(now[i].width(), 0);
      ASSERT_GT(now[i].height(), 0);
      for (std::size_t j = i + 1; j < n; ++j)
        ASSERT_FALSE(meet(before[i], now[i], before[j], now[j]))
            << "items " << i << " and " << j << " meet before " << step << "/100";
    }
    before = now;
  }
  for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(before[i], to.places[i]) << "item " << i << " ends elsewhere";
}

std::vector<int> inOrder(int n) {
  std::vector<int> order(static_cast<std::size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  return order;
}

// The number of columns changes (a resize): the order stays.
TEST(RegroupPaths, OtherColumnsKeepEveryItemApart) {
  for (int n = 1; n <= 13; ++n)
    for (int a = 1; a <= 5; ++a)
      for (int b = 1; b <= 5; ++b) {
        if (a == b) continue;
        // Cells of tiles (wide) and of application rows (much wider than tall).
        for (const double height : {200.0, 28.0}) {
          const Arrangement from = arrange(inOrder(n), a, 900, height, 16);
          const Arrangement to = arrange(inOrder(n), b, 900, height, 16);
          expectSoundWays(from, to, 900,
                          std::to_string(n) + " items, " + std::to_string(a) + " → " + std::to_string(b) +
                              " columns, cells " + std::to_string(static_cast<int>(height)) + " tall");
          if (HasFatalFailure()) return;
        }
      }
}

// One item taken elsewhere in the order (a star), in the same columns, and
// orders shuffled at random with a change of columns.
TEST(RegroupPaths, OtherOrdersKeepEveryItemApart) {
  for (int n = 2; n <= 10; ++n)
    for (int columns = 1; columns <= 4; ++columns)
      for (int j = 0; j < n; ++j)
        for (int k = 0; k < n; ++k) {
          if (j == k) continue;
          std::vector<int> order = inOrder(n);
          const int moved = order[static_cast<std::size_t>(j)];
          order.erase(order.begin() + j);
          order.insert(order.begin() + k, moved);
          expectSoundWays(arrange(inOrder(n), columns, 900, 200, 16), arrange(order, columns, 900, 200, 16), 900,
                          std::to_string(n) + " items in " + std::to_string(columns) + " columns, " +
                              std::to_string(j) + " → " + std::to_string(k));
          if (HasFatalFailure()) return;
        }
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    const int n = 2 + static_cast<int>(random() % 11);
    const int a = 1 + static_cast<int>(random() % 4), b = 1 + static_cast<int>(random() % 4);
    std::vector<int> order = inOrder(n);
    std::shuffle(order.begin(), order.end(), random);
    expectSoundWays(arrange(inOrder(n), a, 900, 120, 16), arrange(order, b, 900, 120, 16), 900,
                    "shuffle " + std::to_string(round), 0);
    if (HasFatalFailure()) return;
  }
}

// An item that keeps its place, where nothing passes it, stays still and
// whole, also in a row where others trade places; the ways are the same at
// any width the places are given at.
TEST(RegroupPaths, WhatKeepsItsPlaceStaysStill) {
  struct Case {
    const char* name;
    int a, b;                // the two items that trade places
    std::vector<int> still;  // those that stay
  };
  for (const Case& c : {Case{"the last row's two", 6, 7, {0, 1, 2, 3, 4, 5}},
                        Case{"the first two of a row", 0, 1, {2, 3, 4, 5, 6, 7}},
                        // The middle one makes way for them.
                        Case{"the first and the last of a row", 3, 5, {0, 1, 2, 6, 7}}}) {
    SCOPED_TRACE(c.name);
    std::vector<int> order = inOrder(8);
    std::swap(order[static_cast<std::size_t>(c.a)], order[static_cast<std::size_t>(c.b)]);
    const Arrangement from = arrange(inOrder(8), 3, 900, 200, 16), to = arrange(order, 3, 900, 200, 16);
    const RegroupPaths paths(from.spots, to.spots, from.places, to.places, 8);
    for (int step = 0; step <= 20; ++step) {
      const std::vector<QRectF> now = paths.at(step / 20.0, from.places, to.places);
      for (int i : c.still) EXPECT_EQ(now[static_cast<std::size_t>(i)], from.places[static_cast<std::size_t>(i)]) << i;
    }
    const Arrangement narrowFrom = arrange(inOrder(8), 3, 600, 200, 16), narrowTo = arrange(order, 3, 600, 200, 16);
    EXPECT_EQ(paths.at(0.5, narrowFrom.places, narrowTo.places).size(), 8u);
    EXPECT_NEAR(paths.least(narrowFrom.places, narrowTo.places), paths.least(from.places, to.places), 1e-9);
  }
}

}  // namespace
}  // namespace sorvel::design
