#pragma once
// The strip of cloud providers above the file list: one card for all of
// them ("Todas") and one for each of the report's first four providers.
// Choosing a card filters the list (the session's `provider`), never the
// figure nor what is freed.
#include <QWidget>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "kit/cloud/cloud_session.h"
#include "ui/design/controls.h"
#include "ui/design/figures.h"
#include "ui/design/motion.h"

namespace sorvel::cloud {

// A card button: the symbol on a tile, the name, the bytes and one detail
// line, on the card surface. Checked while selected (assistive technology
// reads it as selected); a click only reports itself. The surface eases to
// its hovered look, and turns to its selected look, or back, on the strip's
// spring; new bytes roll from the figure shown to the new one. Each change
// shows at once when motion is reduced, or for a card not shown.
class ProviderCard : public design::KitButton {
  Q_OBJECT
 public:
  ProviderCard(QString name, QString symbol, std::uint64_t bytes, QString detail, bool selected,
               QWidget* parent = nullptr);
  void setBytes(std::uint64_t bytes);
  void setDetail(QString detail);
  void setSelected(bool selected);
  bool selected() const { return isChecked(); }
  std::uint64_t bytes() const { return bytes_; }
  // The figure drawn now (it rolls to new bytes).
  QString figureText() const;
  // How far the surface has come to the selected look: 0 resting, 1 selected.
  double selectedLook() const { return selectedLook_.value(); }
  const QString& name() const { return name_; }
  const QString& symbol() const { return symbol_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  QString accessibleText() const override;
  design::FocusRing focusRing() const override { return {QRectF(rect()), radius}; }

  static constexpr double padding = 12;
  static constexpr double radius = 18;
  static constexpr double tileSize = 28;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void nextCheckState() override {}  // the strip decides what is selected
  void lookChanged() override;

 private:
  QString name_;
  QString symbol_;
  std::uint64_t bytes_;
  QString detail_;
  design::RollingFigure* figure_;
  design::AnimatedValue selectedLook_;
  design::AnimatedValue hover_{0, [this] { update(); }};  // 0 at rest, 1 hovered
};

class ProviderStrip : public QWidget {
  Q_OBJECT
 public:
  explicit ProviderStrip(kit::CloudSession& session, QWidget* parent = nullptr);
  // "Todas" first, then the providers' cards.
  const std::vector<ProviderCard*>& cards() const { return cards_; }

  static constexpr int spacing = 12;
  static constexpr std::size_t maxProviderCards = 4;
  // How the strip follows a change of the chosen provider.
  static const design::Animation choice;

  // "1 nube", "<n> nubes" (plain digits).
  static QString cloudCount(std::size_t providers);

 private:
  void refresh();

  // A card's identity: its provider's root and name ("Todas" has none). A
  // card stays while its provider does, so its figures change in place.
  using CardKey = std::optional<std::pair<QString, QString>>;

  kit::CloudSession& session_;
  std::optional<std::vector<kit::CloudSummary>> shown_;  // the summaries the cards show
  std::vector<ProviderCard*> cards_;
  std::vector<CardKey> keys_;  // beside `cards_`
};

}  // namespace sorvel::cloud
