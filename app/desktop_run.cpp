// The window's run as the desktop shows it: the job's end, the notification
// and the links of the files sent.
#include "app/form1.h"

#include "app/log_view.h"
#include "app/log_window.h"
#include "app/refresh_throttle.h"
#include "links/web_links.h"
#include "platform/desktop/desktop_job.h"
#include "settings/widget_text.h"

#include <QLineEdit>
#include <QToolButton>

namespace app {

void TForm1::TellDesktop(const std::string& outcome, bool success, const std::vector<std::string>& sentPaths) {
    // The job's last progress goes before its end.
    refresh_->Flush();
    desktopJob_->Finished(outcome, success,
                          links::WebLinks(settings::TextOf(weburledit), RemoteDirectory(), sentPaths));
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
