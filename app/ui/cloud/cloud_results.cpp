/*
 * Builds the cloud results page as a stack of two pages: a content column and the NoCloud page
 * with its artwork and hint. The content column holds a header with the selected-bytes figure and
 * the downloaded total, then the provider strip, a note and the file list. refresh runs once at
 * the end of construction and again on every session change. It picks the page from foundNoCloud
 * and copies the selected bytes and the report's local bytes into the header.
 */
#include "ui/cloud/cloud_results.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <cmath>

#include "kit/core/byte_format.h"
#include "ui/design/choreography.h"
#include "ui/design/hero_art.h"
#include "ui/design/hero_row.h"
#include "ui/design/icon_tile.h"
#include "ui/design/kit_icon.h"
#include "ui/design/kit_type.h"
#include "ui/design/leaving_focus.h"

namespace sorvel::cloud {

namespace Ink = design::Ink;
using design::KitType;

NoCloud::NoCloud(QWidget* parent)
    : QWidget(parent),
      title_(new QLabel(QStringLiteral("No hay ninguna nube en este Mac"), this)),
      body_(new QLabel(QStringLiteral("Activa iCloud Drive en Ajustes del Sistema, o instala Google Drive, OneDrive "
                                      "o Dropbox, y vuelve a analizar."),
                       this)) {
  auto* art = new design::HeroArt(design::Art::module(kit::Module::cloud), design::WorldPalette::cloud,
                                  design::HeroArt::Mode::idle, artSize, this);
  auto* words = new QWidget(this);
  auto* column = new QVBoxLayout(words);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(textSpacing);
  design::styleLabel(title_, KitType::title, Ink::textPrimary);
  design::styleLabel(body_, KitType::body, Ink::textSecondary);
  body_->setWordWrap(true);
  column->addWidget(title_);
  column->addWidget(body_);
  // The row is kept in no field; it gets the artwork, the words column, textWidth for the words
  // and AlignVCenter, and the tests find the words starting at the row's slot plus its gap.
  new design::HeroRow(this, art, words, textWidth, Qt::AlignVCenter);
}

// With 19000000 bytes the page's tests read "19,0 MB descargados en total"; the number's form
// comes wholly from ByteFormat.
QString CloudResults::totalText(std::uint64_t bytes) {
  return kit::ByteFormat::string(bytes) + QStringLiteral(" descargados en total");
}

CloudResults::CloudResults(kit::CloudSession& session, QWidget* parent)
    : QWidget(parent),
      session_(session),
      stack_(new QStackedLayout(this)),
      content_(new QWidget(this)),
      figure_(new design::BigNumber(session.selectedBytes(), std::nullopt,
                                    QStringLiteral("seleccionados para liberar de este Mac"), false, content_)),
      total_(new QLabel(content_)),
      strip_(new ProviderStrip(session, content_)),
      noCloud_(new NoCloud(this)) {
  // The page follows the session before its list does: where no cloud is
  // found, the focus on a file goes straight to the words that say so,
  // not first to another control as the list empties under it.
  connect(&session_, &kit::CloudSession::changed, this, &CloudResults::refresh);
  // Built here, after the connect above, rather than in the initializer list, so that its own link
  // to changed is made second and runs second.
  list_ = new CloudFileList(session, content_);
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(spacing);

  auto* header = new QWidget(content_);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(0, 0, 0, 0);
  design::styleLabel(total_, KitType::meta, Ink::textTertiary);
  headerRow->addWidget(figure_, 0, Qt::AlignTop);
  headerRow->addStretch(1);
  // On the figure's baseline: the label's text starts at its top edge.
  const double baseline = design::KitText(QStringLiteral("0"), KitType::number).ascent();
  auto* totalColumn = new QVBoxLayout;
  totalColumn->setContentsMargins(0, 0, 0, 0);
  // The gap is the number font's ascent less the label's, rounded: with ascents of 40.3 and 10.6
  // the label drops 30 pixels and both baselines meet. A label font taller than the figure's gets
  // 0, never a negative gap.
  totalColumn->addSpacing(std::max(0, int(std::lround(baseline - QFontMetricsF(total_->font()).ascent()))));
  totalColumn->addWidget(total_);
  // The stretch below holds the label at that offset instead of letting the column spread the free
  // height around it.
  totalColumn->addStretch(1);
  headerRow->addLayout(totalColumn);

  auto* note = new QWidget(content_);
  auto* noteRow = new QHBoxLayout(note);
  noteRow->setContentsMargins(0, 0, 0, 0);
  noteRow->setSpacing(6);
  auto* info =
      new design::KitIconView(design::KitIcon::feature(QStringLiteral("info.circle")), 11, QFont::Normal, note);
  info->setColor(Ink::textSecondary);
  auto* noteText = new QLabel(
      QStringLiteral("Liberar la copia local no borra nada: el archivo sigue en la nube y se descarga al abrirlo."),
      note);
  design::styleLabel(noteText, KitType::meta, Ink::textSecondary);
  noteRow->addWidget(info, 0, Qt::AlignVCenter);
  noteRow->addWidget(noteText, 1);

  const std::array<QWidget*, 4> parts{header, strip_, note, list_};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // Only the list gets stretch 1, so it alone takes the height left after the header, strip and
    // note. Each part's index, 0 for the header up to 3 for the list, is its place in the
    // staggered entrance.
    column->addWidget(parts[i], parts[i] == list_ ? 1 : 0);
    design::staggerIn(parts[i], int(i));
  }

  // Content goes in first, so it is the page shown until the refresh below chooses one.
  stack_->addWidget(content_);
  stack_->addWidget(noCloud_);
  refresh();
}

void CloudResults::refresh() {
  // The cast gives both branches the one type QWidget*, which the conditional operator needs here.
  design::showStackPage(stack_, session_.foundNoCloud() ? static_cast<QWidget*>(noCloud_) : content_);
  figure_->setBytes(session_.selectedBytes());
  // Before any report exists the total reads zero bytes.
  total_->setText(totalText(session_.report() ? session_.report()->localBytes() : 0));
}

}  // namespace sorvel::cloud

#include "moc_cloud_results.cpp"
