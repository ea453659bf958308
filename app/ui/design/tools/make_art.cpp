// Draws the application's fourteen artwork pictures (one per module and the
// device, disk-access and notification topics) into a folder:
//
//   sorvel_make_art <folder>
//
// Each is a 512 px glossy pebble in the module's (or the device's) colours
// with its symbol in white, on a clear background. The pictures shipped in
// app/resources/art were made with it.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cstdio>

#include "ui/design/drawing.h"
#include "ui/design/kit_icon.h"
#include "ui/design/tokens.h"

namespace {

using namespace sorvel;
using namespace sorvel::design;

QColor alpha(QColor c, double a) {
  c.setAlphaF(static_cast<float>(a));
  return c;
}

QPainterPath bell(const QRectF& box) {
  // A bell: a rounded dome flaring to a rim, and its clapper.
  const double w = box.width(), h = box.height(), x = box.left(), y = box.top();
  QPainterPath p;
  p.moveTo(x + 0.5 * w, y + 0.05 * h);
  p.cubicTo(x + 0.78 * w, y + 0.05 * h, x + 0.8 * w, y + 0.35 * h, x + 0.8 * w, y + 0.5 * h);
  p.cubicTo(x + 0.8 * w, y + 0.66 * h, x + 0.9 * w, y + 0.72 * h, x + 0.95 * w, y + 0.78 * h);
  p.lineTo(x + 0.05 * w, y + 0.78 * h);
  p.cubicTo(x + 0.1 * w, y + 0.72 * h, x + 0.2 * w, y + 0.66 * h, x + 0.2 * w, y + 0.5 * h);
  p.cubicTo(x + 0.2 * w, y + 0.35 * h, x + 0.22 * w, y + 0.05 * h, x + 0.5 * w, y + 0.05 * h);
  p.closeSubpath();
  p.addEllipse(QPointF(x + 0.5 * w, y + 0.87 * h), 0.1 * w, 0.08 * h);
  return p;
}

QImage picture(const WorldColors& w, const QString& symbol, bool drawBell) {
  constexpr int side = 512;
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF c(256, 240);
  // Floor shadow.
  QPainterPath floor;
  floor.addEllipse(QPointF(256, 452), 150, 26);
  paintBlurredShape(p, floor, alpha(w.to, 0.55), 24, QPointF(0, 0));
  // A tilted ring behind the pebble.
  p.save();
  p.translate(c);
  p.rotate(-18);
  p.setPen(QPen(alpha(w.glow, 0.55), 6));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QPointF(0, 0), 228, 78);
  p.restore();
  // The pebble: a sphere lit from the top left.
  QPainterPath pebble;
  pebble.addEllipse(c, 172, 172);
  paintBlurredShape(p, pebble, alpha(w.to, 0.6), 30, QPointF(0, 18));
  QRadialGradient body(c + QPointF(-70, -80), 300);
  body.setColorAt(0, w.glow);
  body.setColorAt(0.45, w.from);
  body.setColorAt(1, w.to);
  p.fillPath(pebble, body);
  // Gloss and rim.
  QLinearGradient gloss(QPointF(c.x(), c.y() - 172), c);
  gloss.setColorAt(0, white(0.42));
  gloss.setColorAt(1, white(0));
  QPainterPath cap;
  cap.addEllipse(QPointF(c.x(), c.y() - 70), 130, 96);
  p.fillPath(cap.intersected(pebble), gloss);
  p.setPen(QPen(white(0.4), 2));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(c, 171, 171);
  // The ring's front half passes over the pebble.
  p.save();
  p.translate(c);
  p.rotate(-18);
  p.setPen(QPen(alpha(w.glow, 0.85), 6));
  p.drawArc(QRectF(-228, -78, 456, 156), 180 * 16, 180 * 16);
  p.restore();
  // The symbol, with a soft shadow.
  const QRectF box(c.x() - 110, c.y() - 110, 220, 220);
  if (drawBell) {
    const QPainterPath shape = bell(box.adjusted(30, 30, -30, -30));
    paintBlurredShape(p, shape, alpha(w.to, 0.7), 14, QPointF(0, 8));
    p.fillPath(shape, Qt::white);
  } else {
    QImage shade(220, 220, QImage::Format_ARGB32_Premultiplied);
    shade.fill(Qt::transparent);
    {
      QPainter s(&shade);
      paintGlyph(s, QRectF(0, 0, 220, 220), symbol, 150, QFont::Normal, alpha(w.to, 0.7));
    }
    gaussianBlur(shade, 14);
    p.drawImage(box.topLeft() + QPointF(0, 8), shade);
    paintGlyph(p, box, symbol, 150, QFont::Normal, Qt::white);
  }
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: sorvel_make_art <folder>\n");
    return 2;
  }
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  if (!folder.mkpath(QStringLiteral("."))) {
    std::fprintf(stderr, "cannot make %s\n", argv[1]);
    return 1;
  }
  struct Piece {
    QString name;
    WorldColors world;
    QString symbol;
    bool bell = false;
  };
  std::vector<Piece> pieces;
  for (kit::Module m : kit::modules::allCases)
    pieces.push_back({kit::modules::rawValue(m), world(m), KitIcon::module(m).symbol()});
  pieces.push_back({QStringLiteral("device"), WorldPalette::apps, QStringLiteral("display")});
  pieces.push_back({QStringLiteral("disk-access"), WorldPalette::protection, QStringLiteral("internaldrive")});
  pieces.push_back({QStringLiteral("notifications"), WorldPalette::clutter, QString(), true});
  for (const Piece& piece : pieces) {
    const QString path = folder.filePath(piece.name + QStringLiteral(".png"));
    if (!picture(piece.world, piece.symbol, piece.bell).save(path)) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      return 1;
    }
  }
  return 0;
}
