#pragma once
// The program's artwork: one picture per module and three topics, found as
// "art/<name>.png" in the resources folder beside the executable and drawn
// as a small icon (`ArtIcon`) or as the large animated hero of a stage, a
// result page or a card (`HeroArt`).
//
// The hero bobs (6 s) and tilts (9.6 s) over a floor glow and a halo; while
// work runs, three rings pulse outwards and seven dots orbit on a flattened
// path; when work is done, sixteen sparks fly out and fade within 1.4 s. It
// enters once, springing from 0.86 and transparent to full size. A missing
// module picture falls back to the drawn prism (hero), which then stands
// for the picture: fitted into the same square, glow and all, at every size
// and in every mode; or to the icon tile (icon). A missing topic picture
// draws nothing.
//
// The hero's clock is the shared live clock: at most thirty frames a second,
// frozen while its window is inactive, at rest (t = 0) with motion reduced.
//
// Pictures are read once each, on the main thread when asked for, or ahead
// on a worker (`ArtCache::preload`): `ArtCache` keeps every picture it could
// load for the rest of the run and tries a missing one again at the next
// request.
#include <QImage>
#include <QPointF>
#include <QPolygonF>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <map>
#include <optional>
#include <vector>

#include "kit/core/module.h"
#include "ui/design/accessibility.h"
#include "ui/design/motion.h"
#include "ui/design/tokens.h"

namespace sorvel::design {

class LiveClock;

class Art {
 public:
  enum class Topic { device, diskAccess, notifications };
  static Art module(kit::Module module) { return Art(module); }
  static Art topic(Topic topic) { return Art(topic); }

  std::optional<kit::Module> module() const { return module_; }
  // "cleanup", "device", "disk-access", …: the picture is art/<name>.png.
  QString imageName() const;
  bool operator==(const Art&) const = default;

 private:
  explicit Art(kit::Module module) : module_(module) {}
  explicit Art(Topic topic) : topic_(topic) {}
  std::optional<kit::Module> module_;
  std::optional<Topic> topic_;
};

namespace ArtCache {
// The picture of that name, or a null image when there is none.
QImage image(const QString& name);
// The folder holding "art/": the executable's folder + "/resources" unless
// set. Setting it forgets every picture kept so far.
QString root();
void setRoot(const QString& root);
// The size of the picture of that name (read from its header when it is
// not kept), or an empty size when there is none.
QSize size(const QString& name);
// The picture of that name brought down smoothly to `pixels`,
// premultiplied, or a null image. A picture not kept yet is read without
// being kept: small icons need no full-sized picture in memory.
QImage scaled(const QString& name, QSize pixels);
// Changes when a picture that was missing is kept, or the folder changes:
// a view that keeps a picture made from the art draws it again then.
qint64 generation();
// Reads the pictures of these names that are not kept yet on a worker
// thread and keeps them once read (on the main thread), so that a page
// shown later finds its picture ready rather than decoding it first.
void preload(const QStringList& names);
}  // namespace ArtCache

// The hero's decorations, as functions of the hero clock t (seconds).
double heroBob(double t);  // sin(2π·t/6)
struct HeroPose {
  double offsetY;  // pixels, negative up
  double degrees;  // clockwise tilt
  double scale;
};
HeroPose heroPose(double t, bool busy);
struct PulseRing {
  double phase;  // 0 … 1
  double diameter;
  double opacity;
};
std::array<PulseRing, 3> pulseRings(double t, double size);
struct Orbiter {
  QPointF offset;  // from the centre
  double diameter;
  bool white;  // else the world's glow
  double opacity;
};
std::array<Orbiter, 7> orbiters(double t, double size);
struct Spark {
  QPointF offset;
  double length;
  double radians;  // the capsule's turn
  bool white;
  double opacity;
};
// The sparks `elapsed` seconds after the work finished; they are gone after
// `sparkSeconds`.
constexpr double sparkSeconds = 1.4;
std::array<Spark, 16> sparks(double elapsed, double size);

// A small picture: the image fitted to size × size and enlarged by 1.25 with
// a glow shadow; else a module's icon tile at 0.86 × size; else nothing.
// The picture is drawn once per widget size and artwork and copied on
// every repaint.
class ArtIcon : public QWidget, public KitAccessible {
  Q_OBJECT
 public:
  ArtIcon(Art art, const WorldColors& world, double size, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QAccessible::Role accessibleRole() const override { return QAccessible::Graphic; }
  bool decorative() const override { return true; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Art art_;
  WorldColors world_;
  double size_;
  QImage picture_;
  qint64 pictureArt_ = 0;  // the artwork the picture was drawn from
};

// The picture an `ArtIcon` of `size` draws, its frame centred in `box`, in
// device pixels at `ratio`; for views that paint artwork among their own
// drawing.
QImage artIconPicture(const Art& art, const WorldColors& world, double size, QSizeF box, double ratio);

// An outline around every pixel of `picture` that holds any ink, widened
// by a few of its pixels, in the picture's pixels: drawn scaled and turned a
// little (smoothly), the picture changes nothing outside it, so a clip to it
// spares the blending of its clear parts. Rows are taken in bands of 16;
// a clear band between inked ones is taken whole.
QPolygonF inkOutline(const QImage& picture);

class HeroArt : public QWidget, public KitAccessible {
  Q_OBJECT
 public:
  enum class Mode { idle, busy, done };
  HeroArt(Art art, const WorldColors& world, Mode mode, double size, QWidget* parent = nullptr);

  void setArt(Art art, const WorldColors& world);
  // A change to done (again) restarts the sparks.
  void setMode(Mode mode);
  void setSize(double size);
  Mode mode() const { return mode_; }
  double artSize() const { return size_; }
  // Draws it all scaled about its centre by `scale`, on its way between two
  // sizes: set at the larger of them and brought down, it never shows a
  // picture enlarged past the size it was made for. 1 at rest. A scale past
  // 1 (a spring that overshoots) grows the size hint with it.
  void setShownScale(double scale);
  double shownScale() const { return shownScale_; }
  // The entrance: scale 0.86 → 1, opacity 0 → 1, blur 12 → 0.
  double entrance() const { return appear_.value(); }
  double entranceScale() const { return 0.86 + 0.14 * appear_.value(); }
  // Wall time the work was last seen finished (none before).
  std::optional<double> doneAt() const { return doneAt_; }
  // The hero clock of the last picture.
  double clockTime() const { return shownTime_; }
  bool moving() const;
  // Redraws on every `step`-th tick of the living clock only (see
  // `LiveClock::setTickStep`) while it merely bobs and tilts (calm ticks
  // unless set); busy rings and flying sparks take every tick.
  void setTickStep(int step);

  // 1.3 × size square, all the hero draws in about its centre; at the least
  // the art's own size, the halo around it being room it may lose (its
  // bleed, see bleed.h).
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  QAccessible::Role accessibleRole() const override { return QAccessible::Graphic; }
  bool decorative() const override { return true; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The art's own square, centred, is its box; the rest its bleed.
  void keepBleed();
  void paintContent(QPainter& painter, double t, double now);
  const QImage& artwork();
  // Where the artwork goes about the hero's centre, unturned.
  QRectF artRect(const QImage& art) const;
  // Paints the moving artwork turned by `pose` to the nearest `turnStep`,
  // from a picture made once per step; false, painting nothing, when the
  // artwork or its size has just changed.
  bool paintTurned(QPainter& painter, const QImage& art, const HeroPose& pose);
  // Ticks fast while something flies, calmly otherwise.
  void followPace();

  Art art_;
  WorldColors world_;
  Mode mode_;
  double size_;
  double shownScale_ = 1;
  LiveClock* clock_;
  int calmStep_;
  AnimatedValue appear_;
  bool appeared_ = false;
  std::optional<double> doneAt_;
  double shownTime_ = 0;
  QImage artwork_;  // the picture, or the prism drawn as one
  QPolygonF artworkInk_;  // its `inkOutline`
  // The tilt's step: a tenth of a degree turns the picture's edge by less
  // than a fifth of a pixel. The tilt's swing takes some thirty steps.
  static constexpr double turnStep = 0.1;
  struct Turned {
    QImage image;
    QPointF at;  // its top left from the art's centre
  };
  struct TurnedKey {
    qint64 art = 0;
    QRectF rect;
    double ratio = 0;
    bool operator==(const TurnedKey&) const = default;
  };
  std::map<int, Turned> turned_;  // by step
  TurnedKey turnedKey_;
  QImage shifted_;  // room for the turned picture of a frame, moved by its bob
  std::vector<uchar> clearRow_;
  bool artworkLoaded_ = false;
};

}  // namespace sorvel::design
