#pragma once

#include <QIcon>

#include <string>

namespace platform {

// What the desktop tells about one path given on the command line: the name to
// show, the small icon of the icon theme and the type name ("File Folder" for a
// directory, else the MIME type's description).
struct ShellFileInfo {
    bool exists = false;
    bool isDirectory = false;
    std::string displayName;  // the file's own name, without its folder
    QIcon icon;
    std::string typeName;  // empty when the path names nothing
};

inline constexpr const char* kFolderTypeName = "File Folder";

// Makes sure the desktop's icon theme is in use, falling back to an installed
// one when the desktop names none. Done once; GetShellFileInfo does it itself.
void UseDesktopIconTheme();

// Never fails: a path that names nothing gets its name, the generic icon of an
// unknown file and an empty type name.
ShellFileInfo GetShellFileInfo(const std::string& path);

}  // namespace platform
