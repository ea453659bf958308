/*
 * Records where named widgets sit inside their top-level window, but only when the environment
 * enables collection. Each added widget gets a Watcher child that filters events on the widget and
 * every ancestor and measures again on move, resize, show, hide or reparent. Each measurement is
 * written as a Probe into one process-wide Store keyed by kind and name. The Store emits changed
 * only when its contents differ, and notifier exposes that signal. probes and records read the
 * Store in key order. clear empties the Store and forgets the cached flag, so the next collecting
 * call reads the environment again.
 */
#include "ui/shell/layout_probes.h"

#include <QEvent>
#include <QMap>
#include <QPointer>

namespace sorvel::shell::LayoutProbes {
namespace {

std::optional<bool>& enabledFlag() {
  // Stays unset until the first collecting call caches the environment's answer.
  static std::optional<bool> flag;
  return flag;
}

class Store : public QObject {
  Q_OBJECT
 public:
  struct Held {
    kit::LayoutFile::Probe probe;
    const QObject* owner = nullptr;
  };

  void update(const kit::LayoutFile::Probe& probe, const QObject* owner) {
    const QString key = kit::LayoutFile::key(probe.kind, probe.name);
    auto it = held_.find(key);
    // An identical probe from the same owner is skipped, so changed fires only on real changes; a
    // new owner under the same key replaces the old one.
    if (it != held_.end() && it->probe == probe && it->owner == owner) return;
    held_.insert(key, {probe, owner});
    emit changed();
  }
  void remove(kit::LayoutFile::Kind kind, const QString& name, const QObject* owner) {
    const QString key = kit::LayoutFile::key(kind, name);
    auto it = held_.find(key);
    // Only the current owner may remove an entry. A Watcher that hides or dies after another one
    // took over its key leaves the newer entry in place.
    if (it == held_.end() || it->owner != owner) return;
    held_.erase(it);
    emit changed();
  }
  void clear() {
    held_.clear();
    emit changed();
  }
  const QMap<QString, Held>& held() const { return held_; }

 signals:
  void changed();

 private:
  QMap<QString, Held> held_;
};

Store& store() {
  // Allocated once and never destroyed with the statics, so Watcher destructors that run late
  // still find it.
  static Store* s = new Store;
  return *s;
}

// Measures one widget for as long as it lives, watching it and its ancestors.
class Watcher : public QObject {
 public:
  Watcher(QWidget* widget, kit::LayoutFile::Kind kind, QString name, QString area, std::optional<QString> edge,
          int inset)
      : QObject(widget), widget_(widget), kind_(kind), name_(std::move(name)), area_(std::move(area)),
        edge_(std::move(edge)), inset_(inset) {
    watchChain();
    measure();
  }
  ~Watcher() override { store().remove(kind_, name_, this); }

  // Always returns false: the filter only observes. Ancestors are watched because position is
  // mapped to the window, so a parent moved 10 px right shifts the widget's x by 10 with no Move
  // on the widget itself.
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::ParentChange:
        watchChain();  // the ancestors changed
        measure();
        break;
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::Hide:
        measure();
        break;
      default: break;
    }
    return false;
  }

 private:
  void watchChain() {
    // Ancestors deleted since the last call read as null in their QPointer and are skipped.
    for (QObject* o : watched_)
      if (o) o->removeEventFilter(this);
    watched_.clear();
    for (QWidget* w = widget_; w; w = w->parentWidget()) {
      w->installEventFilter(this);
      watched_.push_back(w);
    }
  }

  void measure() {
    // A hidden or deleted widget has no place, so its entry is removed instead of being left
    // stale.
    if (!widget_ || !widget_->isVisible()) {
      store().remove(kind_, name_, this);
      return;
    }
    // Example: a widget at (5,5) inside a parent at (100,40) in the window is stored at (105,45).
    const QPoint origin = widget_->mapTo(widget_->window(), QPoint(0, 0));
    kit::LayoutFile::Probe p;
    p.kind = kind_;
    p.name = name_;
    p.area = area_;
    p.edge = edge_;
    p.inset = inset_;
    p.x = origin.x();
    p.y = origin.y();
    p.width = widget_->width();
    p.height = widget_->height();
    store().update(p, this);
  }

  QPointer<QWidget> widget_;
  std::vector<QPointer<QObject>> watched_;
  kit::LayoutFile::Kind kind_;
  QString name_;
  QString area_;
  std::optional<QString> edge_;
  int inset_;
};

void add(QWidget* widget, kit::LayoutFile::Kind kind, const QString& name, const QString& area,
         const std::optional<QString>& edge, int inset) {
  // When not collecting, or for a null widget, nothing is watched at all.
  if (!collecting() || !widget) return;
  new Watcher(widget, kind, name, area, edge, inset);
}

}  // namespace

bool collecting() {
  auto& flag = enabledFlag();
  // Enabled if APP_SNAPSHOT is set to any value, or APP_GRID is exactly "1".
  if (!flag) flag = qEnvironmentVariableIsSet("APP_SNAPSHOT") || qEnvironmentVariable("APP_GRID") == QLatin1String("1");
  return *flag;
}

void gridArea(QWidget* widget, const QString& name, int inset) {
  // An area is its own area and has no edge.
  add(widget, kit::LayoutFile::Kind::area, name, name, std::nullopt, inset);
}

void gridProbe(QWidget* widget, const QString& name, const QString& area, const std::optional<QString>& edge) {
  add(widget, kit::LayoutFile::Kind::probe, name, area, edge, 0);
}

std::vector<Probe> probes() {
  std::vector<Probe> out;
  for (const Store::Held& h : store().held()) {
    const auto& p = h.probe;
    out.push_back({p.name, p.kind == kit::LayoutFile::Kind::area ? Kind::area : Kind::probe, static_cast<int>(p.inset),
                   QRect(static_cast<int>(p.x), static_cast<int>(p.y), static_cast<int>(p.width),
                         static_cast<int>(p.height))});
  }
  return out;
}

std::vector<kit::LayoutFile::Probe> records() {
  std::vector<kit::LayoutFile::Probe> out;
  for (const Store::Held& h : store().held()) out.push_back(h.probe);
  return out;
}

QObject* notifier() { return &store(); }

void clear() {
  store().clear();
  // Existing Watchers keep running, so their next event writes their entries back into the Store.
  enabledFlag().reset();
}

}  // namespace sorvel::shell::LayoutProbes

#include "layout_probes.moc"
