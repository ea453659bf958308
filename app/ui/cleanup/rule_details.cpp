#include "ui/cleanup/rule_details.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "kit/cleanup/cleanup_session.h"
#include "kit/cleanup/cleanup_texts.h"
#include "kit/core/app_closer.h"
#include "kit/core/byte_format.h"
#include "kit/core/file_reveal.h"
#include "kit/shell/app_model.h"
#include "ui/cleanup/result_parts.h"
#include "ui/design/choreography.h"
#include "ui/design/controls.h"
#include "ui/design/notice_line.h"
#include "ui/design/scrolling.h"
#include "ui/design/surface.h"
#include "ui/design/tokens.h"

namespace sorvel::cleanup {

namespace Ink = design::Ink;
using design::KitType;

namespace {

class Divider : public QWidget {
 public:
  explicit Divider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Ink::stroke); }
};

}  // namespace

ItemRow::ItemRow(kit::AppModel& model, kit::ScanItem item, const kit::RuleReport& rule, QWidget* parent)
    : QWidget(parent), model_(model), item_(std::move(item)), rule_(rule) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 8, 0, 8);
  row->setSpacing(12);
  // At least 44 high, and never less than its two lines: a least height set
  // on the row itself would stand for its lines' too, and a list longer
  // than its view would press every row down to it.
  row->addStrut(44 - 2 * 8);
  checkbox_ = new design::RoundCheckbox(QString(), design::WorldPalette::cleanup, this);
  checkbox_->setAccessibleName(item_.name);
  checkbox_->setEnabled(rule_.isReady());
  row->addWidget(checkbox_, 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(2);
  texts->addWidget(new design::LineText(item_.name, KitType::body, Ink::textPrimary, Qt::ElideRight, this));
  path_ = new design::LineText(item_.path, KitType::meta, Ink::textTertiary, Qt::ElideMiddle, this);
  texts->addWidget(path_);
  row->addLayout(texts, 1);
  // The size's text stands at the row's end and the name ends at least
  // 24 px before it. The size's box is its advance rounded up to a whole
  // pixel, the spare fraction in front of the text; the boxes stand 23 px
  // apart, so that the name's box is its room rounded up, not down: a name
  // a fraction of a pixel longer than a whole number of pixels, where the
  // row has room for it, is not cut for that fraction.
  row->addSpacing(11);
  QLabel* size = kitLabel(kit::ByteFormat::string(item_.bytes), KitType::label, Ink::textSecondary, this);
  size->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  row->addWidget(size, 0, Qt::AlignVCenter);
  connect(checkbox_, &QAbstractButton::clicked, this, [this] {
    kit::CleanupSelection selection = model_.session().selection();
    selection.toggle(item_, rule_);
    model_.session().setSelection(std::move(selection));
    refresh();
  });
  refresh();
}

void ItemRow::setEntrance(int index) {
  // Rows after the thirteenth enter together with it.
  entrance_ = std::min(index, 12);
  design::staggerIn(this, entrance_);
}

void ItemRow::refresh() { checkbox_->setChecked(model_.session().selection().contains(item_, rule_)); }

void ItemRow::reveal() const { kit::FileRevealer::shared().reveal(item_.path); }

void ItemRow::paintEvent(QPaintEvent*) {
  // The separator starts under the texts, not under the box.
  QPainter(this).fillRect(QRect(32, height() - 1, std::max(0, width() - 32), 1), Ink::surface);
}

void ItemRow::contextMenuEvent(QContextMenuEvent* event) {
  // On X11 the menu key comes here first, as a request of the keyboard's,
  // and the key itself then goes to the menu it opened.
  const bool byKeyboard = event->reason() == QContextMenuEvent::Keyboard;
  if (!openMenu(byKeyboard ? std::nullopt : std::optional(event->globalPos()))) event->ignore();
}

void ItemRow::keyPressEvent(QKeyEvent* event) {
  // The desktop's keys for the menu of what holds the focus (the row's
  // tick): the menu key, which the window otherwise takes for its own
  // menu, and Shift+F10.
  const auto mods = event->modifiers() & ~Qt::KeypadModifier;
  const bool menuKey = (event->key() == Qt::Key_Menu && mods == Qt::NoModifier) ||
                       (event->key() == Qt::Key_F10 && mods == Qt::ShiftModifier);
  if (menuKey && openMenu(std::nullopt)) return;
  QWidget::keyPressEvent(event);
}

bool ItemRow::openMenu(std::optional<QPoint> pointer) {
  // Its one entry needs somewhere to show the file.
  if (!kit::FileRevealer::shared().canReveal()) return false;
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  QAction* show = menu->addAction(QStringLiteral("Mostrar en Finder"), this, &ItemRow::reveal);
  // Asked for by a key, the entry is chosen at once: Return shows the file.
  if (!pointer) menu->setActiveAction(show);
  menu->popup(pointer ? *pointer : mapToGlobal(QPoint(checkbox_->geometry().left(), height())));
  return true;
}

RuleDetailPanel::RuleDetailPanel(kit::AppModel& model, kit::RuleReport rule, QWidget* parent)
    : QWidget(parent), model_(model), rule_(std::move(rule)) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* surface = new design::SurfaceFrame(28, this);
  outer->addWidget(surface);
  auto* column = new QVBoxLayout(surface);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(16);

  auto* header = new QVBoxLayout();
  header->setSpacing(8);
  auto* titleRow = new QHBoxLayout();
  // A title longer than the room beside the size wraps, as the
  // description does: neither is ever cut.
  auto* title = design::wrappingLabel(rule_.title.text(), KitType::title, Ink::textPrimary, surface);
  titleRow->addWidget(title, 1, Qt::AlignBaseline);
  selected_ = kitLabel(QString(), KitType::headline, Ink::textSecondary, surface);
  titleRow->addWidget(selected_, 0, Qt::AlignBaseline);
  header->addLayout(titleRow);
  auto* description = design::wrappingLabel(rule_.description.text(), KitType::body, Ink::textSecondary, surface);
  header->addWidget(description);

  if (const auto notice = kit::RuleNotice::text(rule_)) {
    auto* noticeRow = new QHBoxLayout();
    noticeRow->setSpacing(12);
    noticeRow->addWidget(new design::NoticeLine(*notice, Ink::warning, surface), 0, Qt::AlignVCenter);
    if (rule_.blocked && rule_.blocked->kind == kit::Blocked::Kind::permissionDenied) {
      access_ = new design::LinkButton(QStringLiteral("Dar acceso"), surface);
      connect(access_, &QAbstractButton::clicked, this,
              [this] { model_.showPermission(kit::OnboardingStep::diskAccess); });
      noticeRow->addWidget(access_, 0, Qt::AlignVCenter);
    }
    if (!rule_.runningApps.empty()) {
      // Shown while the session says the closer reaches the application.
      const QString app = rule_.runningApps.front();
      close_ = new design::LinkButton(kit::CleanupTexts::closeTitle(app), surface);
      close_->setVisible(model_.session().offersClose(rule_));
      // The continuation outlives this panel: it holds only the session.
      connect(close_, &QAbstractButton::clicked, this, [this, app] {
        QPointer<kit::CleanupSession> session = &model_.session();
        kit::AppCloser::shared().quitNamed(app, [session] {
          if (session) session->scan();
        });
      });
      noticeRow->addWidget(close_, 0, Qt::AlignVCenter);
    }
    noticeRow->addStretch(1);
    header->addLayout(noticeRow);
  }
  if (rule_.disposal == kit::Disposal::trash)
    header->addWidget(
        kitLabel(QStringLiteral("Irá a la Papelera, por si lo necesitas."), KitType::meta, Ink::textTertiary, surface));
  column->addLayout(header);
  column->addWidget(new Divider(surface));

  if (rule_.items.empty()) {
    auto* nothing = kitLabel(QStringLiteral("Nada que mostrar aquí."), KitType::body, Ink::textTertiary, surface);
    nothing->setAlignment(Qt::AlignCenter);
    column->addWidget(nothing, 1);
  } else {
    auto* scroller = new QScrollArea(surface);
    design::makeClear(scroller, Qt::ScrollBarAsNeeded);
    auto* list = new QWidget();
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (std::size_t n = 0; n < rule_.items.size(); ++n) {
      auto* row = new ItemRow(model_, rule_.items[n], rule_, list);
      row->setEntrance(static_cast<int>(n));
      rows->addWidget(row);
      rows_.push_back(row);
    }
    if (const auto remainder = kit::CleanupTexts::remainderLine(rule_)) {
      remainder_ = kitLabel(*remainder, KitType::meta, Ink::textTertiary, list);
      remainder_->setAlignment(Qt::AlignCenter);
      remainder_->setContentsMargins(0, 12, 0, 12);
      rows->addWidget(remainder_);
    }
    rows->addStretch(1);
    design::setClearWidget(scroller, list);
    column->addWidget(scroller, 1);
  }
  connect(&model_.session(), &kit::CleanupSession::selectionChanged, this, &RuleDetailPanel::refresh);
  connect(&model_.session(), &kit::CleanupSession::unreachableAppsChanged, this, [this] {
    if (close_) close_->setVisible(model_.session().offersClose(rule_));
  });
  refresh();
}

design::LinkButton* RuleDetailPanel::closeButton() const { return close_ && !close_->isHidden() ? close_ : nullptr; }

void RuleDetailPanel::refresh() {
  selected_->setText(kit::ByteFormat::string(model_.session().selection().bytes(rule_)));
  for (ItemRow* row : rows_) row->refresh();
}

QString RuleDetailPanel::selectedText() const { return selected_->text(); }
QString RuleDetailPanel::remainder() const { return remainder_ ? remainder_->text() : QString(); }

}  // namespace sorvel::cleanup

#include "moc_rule_details.cpp"
