#pragma once
// The four cards of the protection page: the system's defences, what opens
// at login, the applications and the sensitive permissions. Each reads the
// protection session and builds its rows anew whenever it changes; the
// actions go to the session (removing a login item) or to the page's
// `ProtectionActions`. In each card Home and End take the keyboard focus to
// its first and last row that has a control.
#include <QLabel>
#include <QSet>
#include <QWidget>

#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "kit/protection/protection_session.h"
#include "ui/design/motion.h"
#include "ui/design/row_list.h"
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
// (removable; the spinner in its place while the removal runs), "Mostrar"
// (has a file) or nothing; a line in place of the rows when nothing is
// risky, or when the login items could not be read; the last removal's
// notice under them. While the card is shown, the rows come and go on the
// removal's spring and the card's height follows them (see RowList): a row
// whose item left goes out to the leading edge, fading, as the rows below
// close its place; after the last one the all-clear line takes that place,
// fading in; a notice changes once the row it tells of is out of sight.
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
  QList<QWidget*> rows() const { return rows_->rows(); }

  // The notice's line, shown while the session has a notice.
  design::NoticeLine* notice() const { return notice_; }

 private:
  QWidget* row(const kit::ProtectionSession::Risky& risky);

  kit::ProtectionSession& session_;
  ProtectionActions actions_;
  AllClear* unreadable_;
  AllClear* allClear_;
  design::NoticeLine* notice_;
  design::RowList* rows_;
  // What each listed row shows, to build it anew only when its item changes.
  std::map<QString, kit::ProtectionSession::Risky> shown_;
  bool built_ = false;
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
