// What the client asks of the server beyond RFC 959: FEAT and OPTS UTF8 after
// the log-in (RFC 2389, RFC 2640), and the extended passive mode a refused
// PASV falls back to (RFC 2428).

#include "ftp/custom_ftp_cli.h"

namespace ftp {

void TCustomFtpCli::AddFeatureSteps(TFtpSteps& Steps) const {
    if (!AskFeatures || !Steps.contains(stepUser)) return;
    Steps.insert(stepFeat);
    Steps.insert(stepOpts);
}

// A server that does not know FEAT says so with a 5xx code: the log-in goes
// on all the same, knowing no feature.
void TCustomFtpCli::StartFeat() {
    FeatureLines.clear();
    StartSingleCommand(stepFeat, ftpReqLogIn, "FEAT", {211, 214, 500, 501, 502, 504}, &TCustomFtpCli::FeaturesReplied);
}

void TCustomFtpCli::FeaturesReplied() {
    ServerFeatures = ReplyCode == 211 ? TFtpFeatures::FromLines(FeatureLines) : TFtpFeatures::NoneOffered();
    FeatureLines.clear();
    FinishStep(static_cast<std::uint16_t>(StepError));
}

// Names then go on the wire as the local file system's bytes, UTF-8 on any
// modern system; a refusal changes nothing of that.
void TCustomFtpCli::StartOptsUtf8() {
    StartSingleCommand(stepOpts, ftpReqLogIn, "OPTS UTF8 ON", {200, 202, 500, 501, 502, 504});
}

void TCustomFtpCli::FallBackToEpsv() {
    if (ReplyCode != 500 && ReplyCode != 502) {
        FinishStep(static_cast<std::uint16_t>(StepError));
        return;
    }
    AcceptCodes.fill(0);
    AcceptCodes[0] = 229;
    FNext = &TCustomFtpCli::HandleStepReply;
    AfterReply = nullptr;
    SendCommand("EPSV");
}

}  // namespace ftp
