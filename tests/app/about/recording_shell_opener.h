#pragma once

#include "platform/desktop/shell_open.h"

#include <QList>
#include <QUrl>

namespace testsupport {

// Stands in for the desktop while it lives: records what would be opened.
class RecordingShellOpener final : public platform::ShellOpener {
public:
    RecordingShellOpener() { platform::SetShellOpener(this); }
    ~RecordingShellOpener() override { platform::SetShellOpener(nullptr); }

    void Open(const QUrl& target) override { opened << target; }

    QList<QUrl> opened;
};

}  // namespace testsupport
