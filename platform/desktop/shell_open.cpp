/*
 * Turns a path or link into a QUrl and hands it to the current opener, which is the desktop's
 * unless SetShellOpener put another in its place.
 */
#include "platform/desktop/shell_open.h"

#include <QDesktopServices>
#include <QString>

namespace platform {
namespace {

class DesktopOpener final : public ShellOpener {
public:
    void Open(const QUrl& target) override { QDesktopServices::openUrl(target); }
};

DesktopOpener desktopOpener;
ShellOpener* current = &desktopOpener;

QUrl TargetUrl(const std::string& pathOrUrl) {
    const QString text = QString::fromStdString(pathOrUrl);
    // Parsed as a URL, the path "/tmp/a#b" would lose "#b" to the fragment.
    if (text.startsWith(u'/')) return QUrl::fromLocalFile(text);
    return QUrl(text, QUrl::StrictMode);
}

}  // namespace

void SetShellOpener(ShellOpener* opener) {
    current = opener ? opener : &desktopOpener;
}

void ShellOpen(const std::string& pathOrUrl) {
    current->Open(TargetUrl(pathOrUrl));
}

}  // namespace platform
