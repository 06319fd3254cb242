#pragma once

#include <QUrl>

#include <string>

namespace platform {

// Where ShellOpen hands its target. The real one asks the desktop to open it
// with the program registered for its type (xdg-open); tests install their own
// with SetShellOpener to see what would be opened without starting anything.
class ShellOpener {
public:
    virtual ~ShellOpener() = default;
    virtual void Open(const QUrl& target) = 0;
};

// Installs the opener used from now on; nullptr restores the desktop's. The
// caller keeps ownership.
void SetShellOpener(ShellOpener* opener);

// Opens a file or a link with the desktop's registered program. An absolute
// path ("/usr/share/dravik/Readme.txt") names a local file; anything else is
// taken as a URL ("https://...", "mailto:..."). The outcome is not reported:
// a target nothing can open is silently dropped.
void ShellOpen(const std::string& pathOrUrl);

}  // namespace platform
