#pragma once

// The program's progress and urgency on the dock or task manager (the GNOME
// and Ubuntu docks, Dash to Dock, Plasma's task manager): Update signals of
// com.canonical.Unity.LauncherEntry on the session bus, for the program's
// desktop file. A signal goes out only when what the dock shows changes (the
// bar moves by a thousandth, it shows or hides, urgency turns on or off), so
// a caller may tell as often as it likes. Signals need no listener: without
// a session bus or a dock nothing fails and nothing waits.

#include <QString>
#include <QVariantMap>

#include <optional>

namespace platform {

class TLauncherEntry {
public:
    // `appUri` is "application://" and the desktop file's name.
    explicit TLauncherEntry(QString appUri);

    // The bar at `fraction` (0 to 1) of the run, shown.
    void ShowProgress(double fraction);
    void HideProgress();
    void SetUrgent(bool urgent);

private:
    void Send(const QVariantMap& properties);

    QString appUri_;
    std::optional<int> shownThousandths_;  // none: the bar is hidden
    bool urgent_ = false;
};

}  // namespace platform
