// The profile's learned connection limit as the window's FTP runs use it:
// read when OK starts a run, written when the run met a refusal or went past
// it.
#include "app/form1.h"

#include "app/registry_errors.h"
#include "app/widget_text.h"
#include "settings/connection_limit.h"
#include "settings/global_settings.h"

#include <QComboBox>
#include <QDateTime>

namespace app {

int TForm1::ConnectionsForRun() const {
    std::optional<settings::TConnectionLimit> limit;
    TellingRegistryErrors([&] { limit = settings::StoredConnectionLimit(TextOf(hostcmbox)); });
    return settings::ConnectionsToAsk(settings::GlobalSettings.Connections, limit, QDateTime::currentSecsSinceEpoch());
}

void TForm1::LearnConnectionLimit(const transfer::RunOutcome& outcome) {
    if (sftp_ || outcome.end == transfer::RunOutcome::End::Cancelled) return;
    TellingRegistryErrors([&] {
        settings::LearnConnectionLimit(TextOf(hostcmbox), outcome.connections + outcome.refusedConnections,
                                       outcome.refusedConnections, QDateTime::currentSecsSinceEpoch());
    });
}

}  // namespace app
