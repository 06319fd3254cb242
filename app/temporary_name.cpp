/*
 * Each request goes out only if the one before it succeeded, and the step the client stopped at
 * tells a refused RNTO, worth one DELE and a second rename, from a refused RNFR.
 */
#include "app/temporary_name.h"

#include "app/server_command.h"

namespace app {
namespace {

bool Rename(ftp::TFtpClient& client, const std::string& from, const std::string& to) {
    client.HostFileName = from;
    return AskServer(client, &ftp::TCustomFtpCli::StartRenameFrom) && RenameTo(client, to);
}

}  // namespace

bool MoveIntoPlace(ftp::TFtpClient& client, const std::string& temporary, const std::string& remoteName) {
    if (Rename(client, temporary, remoteName)) return true;
    // RNFR refused: the temporary file itself is the trouble.
    if (client.View().CurrentStep != ftp::stepRnto || !client.ControlConnectionOpen()) return false;
    // Kept because the DELE's reply can overwrite it, and the caller needs the reason the rename
    // failed.
    const std::string refusal = client.ErrorMessage;
    client.HostFileName = remoteName;
    if (!AskServer(client, &ftp::TCustomFtpCli::StartDelete)) {
        if (client.ControlConnectionOpen()) client.ErrorMessage = refusal;
        return false;
    }
    return Rename(client, temporary, remoteName);
}

}  // namespace app
