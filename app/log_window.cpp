/*
 * Rebuilds a log view from plain text in a parentless top-level window.
 */
#include "app/log_window.h"

#include "app/form1.h"
#include "app/log_view.h"

namespace app {

void ShowLogWindow(const QString& log) {
    auto* view = new TLogView(TForm1::kMostLogLines);
    // With no parent to delete the view, closing it must.
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->setWindowTitle(QStringLiteral("Dravik log"));
    view->setAccessibleName(QStringLiteral("Log"));
    view->AppendLines(log.split(u'\n'));
    view->resize(view->fontMetrics().averageCharWidth() * 100, view->fontMetrics().lineSpacing() * 25);
    view->show();
}

}  // namespace app
