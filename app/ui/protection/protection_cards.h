#pragma once
// The four cards of the protection page: the system's defences, what opens
// at login, the applications and the sensitive permissions. Each reads the
// protection session and builds its rows anew whenever it changes; the
// actions go to the session (removing a login item) or to the page's
// `ProtectionActions`.
#include <QLabel>
#include <QSet>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

#include "kit/protection/protection_session.h"
#include "ui/design/motion.h"
#include "ui/protection/protection_parts.h"

namespace sorvel::protection {

// "Defensas de macOS": one row per defence; "Abrir Ajustes" on a warning
// whose settings link leads to a page here. Trailing: active (ok) of all, "N de M activas".
class DefensesCard : public ProtectionCard {
  Q_OBJECT
 public:
  DefensesCard(kit::ProtectionSession& session, ProtectionActions actions, QWidget* parent = nullptr);
  void refresh();

 private:
  kit::ProtectionSession& session_;
  ProtectionActions actions_;
};

// "Se abre al iniciar sesión": the risky login items, each with "Quitar"
// (removable), "Mostrar" (has a file) or nothing; a line in place of the
// rows when nothing is risky, or when the login items could not be read;
// the last removal's notice under them. While the card is shown, a row
// whose item joins the list comes in from the leading edge and one whose
// item left (a removal) goes out to it, fading, on the removal's spring.
// When the last row goes, it leaves from where it stood with nothing in its
// place, and the place closes with it to the room of what comes next, so
// the card's height eases and what lies below glides; once the row is out
// of sight the all-clear line takes that place, fading in, with the notice
// that came meanwhile. A notice that comes at any other time fades in as
// its place opens.
class StartupCard : public ProtectionCard {
  Q_OBJECT
 public:
  static inline const QString allClearText =
      QStringLiteral("Nada sospechoso: todo lo que se abre al iniciar está firmado y en su sitio.");
  static inline const QString unreadableText = QStringLiteral("No se pudo leer lo que se abre al iniciar sesión.");

  StartupCard(kit::ProtectionSession& session, ProtectionActions actions, QWidget* parent = nullptr);
  void refresh();
  // The rows' widgets in order, those going out included; each is named
  // after its item's id.
  QList<QWidget*> rows() const;

  // The notice's line, shown while the session has a notice (and no last
  // row is going out).
  design::NoticeLine* notice() const { return notice_; }

 private:
  class Rows;
  class Place;
  QWidget* row(const kit::ProtectionSession::Risky& risky);
  // Shows the rows' block while it holds rows in sight, and the all-clear
  // line once nothing is risky and no row is left in sight (fading in with
  // `animate`).
  void placeLines(bool animate);
  // Shows the session's notice, or takes it away. One that comes fades in
  // with `animate`, its place opening as it does with `opens`; while the
  // last rows go out it waits for them.
  void followNotice(bool animate, bool opens);
  void noticeStepped();
  // The last rows going out have come this far on their way (they are then
  // drawn at 1 % of their opacity): they give up their place.
  static constexpr double outOfSight = 0.99;
  void lastRowsStepped();
  // The last rows' place, as far closed as they have gone out: from its
  // height when they set out to the room the all-clear line and a waiting
  // notice take.
  void holdClosingPlace();
  void stopClosing();

  kit::ProtectionSession& session_;
  ProtectionActions actions_;
  AllClear* unreadable_;
  AllClear* allClear_;
  Rows* rows_;
  design::NoticeLine* notice_;
  QWidget* lines_;
  Place* rowsPlace_;
  Place* noticePlace_;
  // What the rows show, to build them again only when it changes.
  std::optional<std::pair<std::vector<kit::ProtectionSession::Risky>, QSet<QString>>> shown_;
  bool refreshing_ = false;  // the rows are being rebuilt
  // The last rows are going out and their place closes, from this height.
  bool closing_ = false;
  int closingFrom_ = 0;
  // How far the last rows have gone out, on their spring: 0 … 1.
  design::AnimatedValue lastRowsOut_{0, [this] { lastRowsStepped(); }};
  // How far a notice that came has faded in (and its place opened, when
  // `noticeOpens_`), on the removal's spring: 0 … 1.
  bool noticeOpens_ = false;
  design::AnimatedValue noticeIn_{1, [this] { noticeStepped(); }};
};

// "Apps": each application whose code is not what its maker shipped, with
// "Mostrar", then a hint; a line when there is none.
class AppsCard : public ProtectionCard {
  Q_OBJECT
 public:
  static inline const QString allClearText =
      QStringLiteral("Todas tus apps están firmadas por un desarrollador identificado.");
  static inline const QString hintText = QStringLiteral("Si no reconoces una app, desinstálala desde Aplicaciones.");

  AppsCard(kit::ProtectionSession& session, ProtectionActions actions, QWidget* parent = nullptr);
  void refresh();

 private:
  kit::ProtectionSession& session_;
  ProtectionActions actions_;
};

// "Permisos sensibles": one row per service that has grants, by service id;
// a line when nothing is granted. When the grants could not be read: the
// disk-access request where disk access lets them be read (the actions ask
// for it), else a line that says they could not be read.
class PermissionsCard : public ProtectionCard {
  Q_OBJECT
 public:
  static inline const QString allClearText = QStringLiteral("Ninguna app tiene acceso a tu cámara, micrófono o pantalla.");
  static inline const QString needsAccessText = QStringLiteral(
      "Para ver qué apps pueden usar tu cámara, tu micrófono o grabar tu pantalla, Sorvel necesita Acceso total al "
      "disco.");
  static inline const QString unreadableText =
      QStringLiteral("No se pudo leer qué apps pueden usar tu cámara, tu micrófono o grabar tu pantalla.");

  PermissionsCard(kit::ProtectionSession& session, ProtectionActions actions, QWidget* parent = nullptr);
  void refresh();

 private:
  kit::ProtectionSession& session_;
  ProtectionActions actions_;
};

// One service's grants: its title, the applications' names, up to four of
// their icons overlapping, and "Revisar" to its settings where the system has
// that page; the surface lights up under the pointer.
class PermissionRow : public design::SurfaceFrame {
  Q_OBJECT
 public:
  PermissionRow(std::vector<kit::PermissionGrant> grants, ProtectionActions actions, QWidget* parent = nullptr);
  const std::vector<kit::PermissionGrant>& grants() const { return grants_; }
  int iconCount() const { return iconCount_; }

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  std::vector<kit::PermissionGrant> grants_;
  int iconCount_ = 0;
};

}  // namespace sorvel::protection
