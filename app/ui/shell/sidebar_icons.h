#pragma once
// The sidebar rows' artwork made ahead: the pictures the rows draw (each
// module's artwork brought down to the icon with its glow), kept for a pixel
// ratio in one file beside the artwork ("art/sidebar-<ratio>x.icons" in the
// art cache's folder). The build writes the files for ratios 1 and 2, so the
// window's first frame reads a few small pictures instead of bringing ten
// full-sized ones down to icon size.
//
// A file records the size of each artwork file it was made from; a picture
// whose artwork is missing or has changed since is not offered, and the row
// draws it itself. No file for the ratio, or an unreadable one, offers
// nothing.
#include <QImage>
#include <QString>

#include "kit/core/module.h"

namespace sorvel::shell::SidebarIcons {

// The picture a sidebar row of `module` draws at `ratio`, as made ahead, or a
// null image.
QImage prepared(kit::Module module, double ratio);

// The file's path for `ratio` under the art cache's folder `root`.
QString path(const QString& root, double ratio);

// Draws the pictures of every module whose artwork is in the art cache's
// folder at `ratio` and writes them to `file`; false when it cannot be
// written.
bool write(const QString& file, double ratio);

}  // namespace sorvel::shell::SidebarIcons
