#include "ui/devtools/painted_text.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTextItem>
#include <QWidget>
#include <climits>

namespace sorvel::devtools {
namespace {

// Keeps each text item; draws nothing. With every feature claimed, the
// painter passes coordinates untransformed and never emulates, so a text
// item's position is in the painting widget's logical coordinates.
class TextRecorder final : public QPaintEngine {
 public:
  explicit TextRecorder(std::vector<PaintedText>& out) : QPaintEngine(QPaintEngine::AllFeatures), out_(out) {}

  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  void updateState(const QPaintEngineState&) override {}
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
  void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
  void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
  void drawPath(const QPainterPath&) override {}
  void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
  Type type() const override { return QPaintEngine::User; }

  void drawTextItem(const QPointF& at, const QTextItem& item) override {
    const QPainter* painter = this->painter();
    const QRectF ink = QFontMetricsF(item.font()).tightBoundingRect(item.text()).translated(at);
    if (!painter || ink.isEmpty()) return;
    // What takes the widget's painter to the widget; the offset of the
    // widget in what is rendered is not part of it.
    const QTransform toWidget = painter->combinedTransform();
    PaintedText text{item.text(), toWidget.mapRect(ink), std::nullopt};
    if (painter->hasClipping()) text.clip = toWidget.mapRect(painter->clipBoundingRect());
    out_.push_back(std::move(text));
  }

 private:
  std::vector<PaintedText>& out_;
};

class RecordingDevice final : public QPaintDevice {
 public:
  RecordingDevice(QSize size, std::vector<PaintedText>& out) : size_(size), engine_(out) {}
  ~RecordingDevice() override = default;
  QPaintEngine* paintEngine() const override { return &engine_; }

 protected:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth: return size_.width();
      case PdmHeight: return size_.height();
      case PdmWidthMM: return size_.width() * 254 / 960;
      case PdmHeightMM: return size_.height() * 254 / 960;
      case PdmNumColors: return INT_MAX;
      case PdmDepth: return 32;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY: return 96;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
    }
    return 0;
  }

 private:
  QSize size_;
  mutable TextRecorder engine_;
};

}  // namespace

std::vector<PaintedText> paintedTexts(QWidget& widget) {
  std::vector<PaintedText> out;
  RecordingDevice device(widget.size(), out);
  widget.render(&device, QPoint(), QRegion(), QWidget::RenderFlags());
  return out;
}

}  // namespace sorvel::devtools
