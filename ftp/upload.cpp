// Uploads: STOR and APPE of the local file, chunk by chunk. Placeholders until
// they are built.

#include "ftp/custom_ftp_cli.h"

namespace ftp {

void TCustomFtpCli::StartStorCommand() {}
void TCustomFtpCli::StartAppeCommand() {}
void TCustomFtpCli::StartTransmit() {}
void TCustomFtpCli::TransmitConnected(std::uint16_t) {}
void TCustomFtpCli::TransmitAccepted(std::uint16_t) {}
void TCustomFtpCli::TransmitFirstReply() {}
void TCustomFtpCli::TransmitNextChunk(std::uint16_t) {}
void TCustomFtpCli::TransmitFinalReply() {}
void TCustomFtpCli::TransmitClosed(std::uint16_t) {}
void TCustomFtpCli::CheckTransmitDone() {}
void TCustomFtpCli::DiscardDataAvailable(std::uint16_t) {}
void TCustomFtpCli::HandleStartSend() {}

}  // namespace ftp
