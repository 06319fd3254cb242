/*
 * Broadcasts a program's progress bar and urgency mark to docks as D-Bus signals. ShowProgress,
 * HideProgress and SetUrgent each compare the request with the remembered state, and pass Send
 * only the properties that changed.
 */
#include "platform/desktop/launcher_entry.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace platform {
namespace {

// Docks listen for the signal from any object; the path only has to be valid.
const QString kPath = QStringLiteral("/com/canonical/unity/launcherentry/dravik");
const QString kInterface = QStringLiteral("com.canonical.Unity.LauncherEntry");

}  // namespace

TLauncherEntry::TLauncherEntry(QString appUri) : appUri_(std::move(appUri)) {}

void TLauncherEntry::ShowProgress(double fraction) {
    // Whole thousandths make the comparison exact and swallow tiny steps: 0.1231 and 0.1234 both
    // become 123 and are sent as 0.123 once. Fractions outside 0 to 1 are clamped first.
    const int thousandths = static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * 1000));
    if (shownThousandths_ == thousandths) return;
    QVariantMap properties{{QStringLiteral("progress"), thousandths / 1000.0}};
    if (!shownThousandths_) properties.insert(QStringLiteral("progress-visible"), true);
    shownThousandths_ = thousandths;
    Send(properties);
}

void TLauncherEntry::HideProgress() {
    if (!shownThousandths_) return;
    // Forgetting the value makes the next ShowProgress send progress-visible again, even at the
    // same fraction.
    shownThousandths_.reset();
    Send({{QStringLiteral("progress-visible"), false}});
}

void TLauncherEntry::SetUrgent(bool urgent) {
    if (urgent_ == urgent) return;
    urgent_ = urgent;
    Send({{QStringLiteral("urgent"), urgent}});
}

void TLauncherEntry::Send(const QVariantMap& properties) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage update = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("Update"));
    update << appUri_ << properties;
    bus.send(update);
}

}  // namespace platform
