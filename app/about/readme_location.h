#pragma once

#include <QString>

namespace app {

// The read-me's file name, also the text of its link in the Help window.
inline constexpr const char* ReadmeName = "Readme.txt";

// Finds the read-me that ships with the program: beside the executable in
// programFolder (the build tree, a copied program), else where it is
// installed, the documentation folder (programFolder/../share/doc/dravik,
// then every XDG data folder's doc/dravik/). Returns its absolute path, or an empty text when there is none.
QString FindReadme(const QString& programFolder);

}  // namespace app
