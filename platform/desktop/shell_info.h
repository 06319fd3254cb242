#pragma once

#include <QIcon>

#include <memory>
#include <string>

namespace platform {

class TFileType;

inline constexpr const char* kFolderTypeName = "File Folder";

// What the desktop tells about one path given on the command line: the name to
// show, the small icon of the icon theme and the type name ("File Folder" for a
// directory, else the MIME type's description). The file's type is looked up
// only once the icon is drawn or TypeName is asked for, since that may read
// the file.
struct ShellFileInfo {
    bool exists = false;
    bool isDirectory = false;
    std::string displayName;  // the file's own name, without its folder
    QIcon icon;               // never null
    std::shared_ptr<TFileType> type;  // looked up once, for the icon and the type name alike

    // Empty when the path names nothing.
    std::string TypeName() const;
};

// Makes sure the desktop's icon theme is in use, falling back to an installed
// one when the desktop names none. Done once; the icon's look-up does it itself.
void UseDesktopIconTheme();

// Never fails: a path that names nothing gets its name, the generic icon of an
// unknown file and an empty type name.
ShellFileInfo GetShellFileInfo(const std::string& path);

}  // namespace platform
