/*
 * Runs single client commands and waits for their result. Commands with an argument lend it to the
 * client through LocalFileName for the length of the call.
 */
#include "app/server_command.h"

#include <utility>

namespace app {
namespace {

bool AskWithLocalFileName(ftp::TFtpClient& client, std::string text, ftp::TCustomFtpCli::TStepRoutine start) {
    // The old name is held here and put back whether or not the command succeeded.
    std::string localFile = std::exchange(client.LocalFileName, std::move(text));
    const bool answered = AskServer(client, start);
    client.LocalFileName = std::move(localFile);
    return answered;
}

}  // namespace

bool AskServer(ftp::TFtpClient& client, ftp::TCustomFtpCli::TStepRoutine start) {
    client.ErrorMessage.clear();
    return client.ExecuteBlocking(start);
}

bool AskServerRaw(ftp::TFtpClient& client, const std::string& command) {
    return AskWithLocalFileName(client, command, &ftp::TCustomFtpCli::StartQuote);
}

bool RenameTo(ftp::TFtpClient& client, const std::string& name) {
    return AskWithLocalFileName(client, name, &ftp::TCustomFtpCli::StartRenameTo);
}

}  // namespace app
