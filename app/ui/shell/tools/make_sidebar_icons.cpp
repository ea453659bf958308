// Writes the sidebar rows' pictures made ahead for the artwork in a folder:
//   sorvel_make_sidebar_icons <folder holding art/> <output folder> <ratio>…
// one file per ratio, named as the sidebar looks for it.
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <cstdio>

#include "ui/design/hero_art.h"
#include "ui/shell/sidebar_icons.h"

int main(int argc, char** argv) {
  QGuiApplication application(argc, argv);
  const QStringList arguments = QGuiApplication::arguments();
  if (arguments.size() < 4) {
    std::fprintf(stderr, "usage: sorvel_make_sidebar_icons ART_ROOT OUTPUT RATIO...\n");
    return 2;
  }
  sorvel::design::ArtCache::setRoot(arguments[1]);
  QDir().mkpath(arguments[2] + QStringLiteral("/art"));
  for (const QString& word : arguments.mid(3)) {
    bool number = false;
    const double ratio = word.toDouble(&number);
    const QString file = sorvel::shell::SidebarIcons::path(arguments[2], ratio);
    if (!number || ratio <= 0 || !sorvel::shell::SidebarIcons::write(file, ratio)) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
      return 1;
    }
  }
  return 0;
}
