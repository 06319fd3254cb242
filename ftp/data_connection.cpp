// The data side: the port step (PORT or PASV), the receives (RETR, LIST,
// NLST), progress and the statistics line. Placeholders until it is built.

#include "ftp/custom_ftp_cli.h"

namespace ftp {

bool TCustomFtpCli::FireProgress() {
    return true;
}

void TCustomFtpCli::StartPortCommand() {}
void TCustomFtpCli::ShowTransferStatistics() {}
void TCustomFtpCli::StartRetrCommand() {}
void TCustomFtpCli::StartListCommand() {}
void TCustomFtpCli::StartNlstCommand() {}
void TCustomFtpCli::StartReceive(TFtpRequest) {}
void TCustomFtpCli::ReceiveAccepted(std::uint16_t) {}
void TCustomFtpCli::ReceiveConnected(std::uint16_t) {}
void TCustomFtpCli::ReceiveDataAvailable(std::uint16_t) {}
void TCustomFtpCli::ReceiveFirstReply() {}
void TCustomFtpCli::ReceiveFinalReply() {}
void TCustomFtpCli::ReceiveClosed(std::uint16_t) {}
void TCustomFtpCli::CheckReceiveDone() {}

}  // namespace ftp
