/*
 * Shows the cloud session's visible files in a virtual column of FileRow widgets, or a note when
 * there are none, switching between the two on a stacked layout. The column's first callback
 * builds a row and wires its tick to toggle that file's path in the session. The second callback
 * fills a row from files_ at its index, including whether the selection holds the file. Every
 * session change runs refresh, which hands the new list to the column.
 */
#include "ui/cloud/cloud_file_list.h"

#include <QVBoxLayout>

#include "ui/design/file_row.h"
#include "ui/design/kit_type.h"
#include "ui/design/leaving_focus.h"

namespace sorvel::cloud {

namespace Ink = design::Ink;
using design::KitType;

CloudFileList::CloudFileList(kit::CloudSession& session, QWidget* parent)
    : QWidget(parent),
      session_(session),
      stack_(new QStackedLayout(this)),
      column_(new design::VirtualColumn(
          design::FileRow::height, rowSpacing, bottomPadding,
          [this](QWidget* viewport) {
            auto* row = new design::FileRow(design::WorldPalette::cloud, Qt::ElideRight, viewport);
            // The tick carries the path, so toggling does not depend on which index the row shows
            // now.
            connect(row, &design::FileRow::tickClicked, this, [this](const QString& path) { session_.toggle(path); });
            return row;
          },
          [this](QWidget* row, int index) {
            // files_ is the list the column last followed, so index stays within it.
            const kit::CloudFile& file = files_[std::size_t(index)];
            static_cast<design::FileRow*>(row)->setFile(
                {file.path, file.name(), session_.fileMeta(file), file.bytes, session_.selection().contains(file.path)});
          },
          this)),
      emptyPage_(new QWidget(this)),
      empty_(new QLabel(QStringLiteral("Nada descargado de más de 5 MB: tus nubes ya ocupan poco en este Mac."),
                        emptyPage_)) {
  design::styleLabel(empty_, KitType::meta, Ink::textTertiary);
  auto* emptyLayout = new QVBoxLayout(emptyPage_);
  emptyLayout->setContentsMargins(0, 0, 0, 0);
  emptyLayout->addWidget(empty_, 0, Qt::AlignTop | Qt::AlignLeft);
  emptyLayout->addStretch(1);
  stack_->addWidget(column_);
  stack_->addWidget(emptyPage_);
  connect(&session_, &kit::CloudSession::changed, this, &CloudFileList::refresh);
  refresh();
}

void CloudFileList::refresh() {
  std::vector<kit::CloudFile> shown = session_.visibleFiles();
  // The words come in before the rows go: the focus on a file goes
  // straight to them.
  if (shown.empty()) design::showStackPage(stack_, emptyPage_);
  // shown is moved in here; afterwards files_ holds the rows' list, so the check below reads
  // files_.
  column_->follow(files_, std::move(shown));
  // The column page comes back only when there is at least one file.
  if (!files_.empty()) design::showStackPage(stack_, column_);
}

}  // namespace sorvel::cloud

#include "moc_cloud_file_list.cpp"
