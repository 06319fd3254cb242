// The window's run as the desktop shows it: the job in the tray and on the
// dock, its end in a notification, and the links of the files sent.
#include "app/form1.h"

#include "app/log_view.h"
#include "app/log_window.h"
#include "app/refresh_throttle.h"
#include "app/widget_text.h"
#include "links/web_links.h"
#include "platform/desktop/desktop_job.h"

#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>

#include <algorithm>

namespace app {

// A folder's bytes are its tree's; a file's the list's. The run's progress
// then counts the same bytes.
void TForm1::StartDesktopJob(const transfer::RunInputs& inputs) {
    std::int64_t runBytes = 0;
    lastProgress_ = {};
    for (std::size_t item = 0; item < inputs.items.size(); ++item) {
        const transfer::RunItem& input = inputs.items[item];
        if (!input.rejection.empty()) continue;
        runBytes += input.tree ? input.tree->totalBytes : std::max<std::int64_t>(0, files_[item].size);
    }
    desktopJob_->Started("Sending to " + TextOf(hostcmbox), runBytes);
}

void TForm1::ShowDesktopProgress() {
    desktopJob_->Progress(lastProgress_.runDoneBytes, lastProgress_.runTotalBytes, lastProgress_.bytesPerSecond,
                          lastProgress_.currentName);
}

void TForm1::TellDesktop(const transfer::RunOutcome& outcome) {
    // The job's last progress goes before its end.
    refresh_->Flush();
    desktopJob_->Finished(outcome.Text(TextOf(hostcmbox)), outcome.EverythingSent(),
                          links::WebLinks(TextOf(weburledit), RemoteDirectory(), outcome.sentPaths));
    CopyLinksBn->setVisible(desktopJob_->HasLinks());
}

void TForm1::ShowFromNotification() {
    if (!isVisible()) {
        ShowLogWindow(DisplayMemo->toPlainText());
        return;
    }
    setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
}

}  // namespace app
