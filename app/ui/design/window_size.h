#pragma once
// The main window's size when it opens, and the least it may be: at the
// default size and larger every page is drawn as designed; below it the
// parts of a page may give way (give_way.h).
#include <QSize>

namespace sorvel::design {

inline constexpr QSize defaultWindowSize{1180, 760};
inline constexpr QSize minimumWindowSize{980, 640};

}  // namespace sorvel::design
