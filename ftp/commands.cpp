// The FTP commands: the single commands, REST, the compound requests and the
// dispatcher that runs their steps in a fixed order.

#include "ftp/custom_ftp_cli.h"

#include <filesystem>
#include <system_error>

namespace ftp {
namespace {

// The size of the local file under the name; -1 when there is none. A folder
// counts as found and empty.
std::int64_t GetLocalFileSize(const std::string& name) {
    std::error_code ec;
    const auto status = std::filesystem::status(name, ec);
    if (ec || !std::filesystem::exists(status)) return -1;
    if (!std::filesystem::is_regular_file(status)) return 0;
    const auto size = std::filesystem::file_size(name, ec);
    return ec ? 0 : static_cast<std::int64_t>(size);
}

struct DispatchEntry {
    TFtpStep step;
    TCustomFtpCli::TStepRoutine start;
};

}  // namespace

// ---- Single commands.

void TCustomFtpCli::StartSingleCommand(TFtpStep Step, TFtpRequest Kind, std::string Cmd,
                                       std::initializer_list<std::int32_t> Codes, TStepRoutine AfterReplyRoutine) {
    // Refused before the step is set: the running request's step decides
    // what follows it (PASS after USER, RETR after REST).
    if (!RequireReady()) return;
    CurrentStep = Step;
    SendStepCommand(Kind, std::move(Cmd), Codes, AfterReplyRoutine);
}

void TCustomFtpCli::StartUser() {
    if (UserName.empty()) {
        ReportError("UserName emtpy");
        return;
    }
    StartSingleCommand(stepUser, ftpReqUser, "USER " + UserName, {331, 230});
}

void TCustomFtpCli::StartPass() {
    if (PassWord.empty()) {
        ReportError("Password emtpy");
        return;
    }
    StartSingleCommand(stepPass, ftpReqPass, "PASS " + PassWord, {230});
}

void TCustomFtpCli::StartChangeDir() {
    if (HostDirName.empty()) {
        ReportError("HostDirName emtpy");
        return;
    }
    StartSingleCommand(stepCwd, ftpReqChangeDir, "CWD " + HostDirName, {200, 250, 257});
}

void TCustomFtpCli::StartQuit() {
    // Accepted or not, the reply is followed by the close, which ends the step.
    StartSingleCommand(stepQuit, ftpReqQuit, "QUIT", {221}, &TCustomFtpCli::CloseControl);
}

void TCustomFtpCli::StartSyst() {
    StartSingleCommand(stepSyst, ftpReqSyst, "SYST", {215});
}

void TCustomFtpCli::StartSize() {
    SizeReplyValue = 0;
    StartSingleCommand(stepSize, ftpReqSize, "SIZE " + HostFileName, {213});
}

void TCustomFtpCli::StartMlst() {
    MlstFactLine.clear();
    StartSingleCommand(stepMlst, ftpReqMachineListOne, "MLST " + HostFileName, {250});
}

void TCustomFtpCli::StartSetType() {
    StartSingleCommand(stepType, ftpReqSetType, std::string("TYPE ") + TransferType, {200});
}

void TCustomFtpCli::StartBinaryType() {
    SetBinary(true);
    StartSetType();
}

void TCustomFtpCli::StartAsciiType() {
    SetBinary(false);
    StartSetType();
}

void TCustomFtpCli::StartMakeDir() {
    StartSingleCommand(stepMkd, ftpReqMakeDir, "MKD " + HostFileName, {257});
}

void TCustomFtpCli::StartRemoveDir() {
    StartSingleCommand(stepRmd, ftpReqRemoveDir, "RMD " + HostFileName, {250, 257});
}

void TCustomFtpCli::StartDelete() {
    StartSingleCommand(stepDele, ftpReqDelete, "DELE " + HostFileName, {250, 257});
}

void TCustomFtpCli::StartPrintDir() {
    StartSingleCommand(stepPwd, ftpReqPrintDir, "PWD", {250, 257});
}

void TCustomFtpCli::StartParentDir() {
    StartSingleCommand(stepCdup, ftpReqParentDir, "CDUP", {250});
}

void TCustomFtpCli::StartRenameFrom() {
    StartSingleCommand(stepRnfr, ftpReqRenameFrom, "RNFR " + HostFileName, {350});
}

void TCustomFtpCli::StartRenameTo() {
    StartSingleCommand(stepRnto, ftpReqRenameTo, "RNTO " + LocalFileName, {200, 250, 257});
}

void TCustomFtpCli::StartQuote() {
    StartSingleCommand(stepQuote, ftpReqQuote, LocalFileName, {});  // any code below 500
}

void TCustomFtpCli::StartRestart() {
    // First, also without a local file: a REST that ended at once while
    // another request ran would end that one, as if it had succeeded.
    if (!RequireReady()) return;
    CurrentStep = stepRest;
    // A download resumes after what the local file holds; an upload where
    // the owner says the server's copy ends.
    RestartOffset = RequestKind == ftpReqResumeStore ? StoreRestartAt : GetLocalFileSize(LocalFileName);
    if (RestartOffset > 0) {
        SendStepCommand(ftpReqRestart, "REST " + std::to_string(RestartOffset), {});
        return;
    }
    // Nothing to resume from: the step ends at once, without a command.
    FNext = &TCustomFtpCli::HandleStepReply;
    AfterReply = nullptr;
    BeginStep(TFtpPhase::WaitingReply);
    FinishStep(0);
}

// ---- Compound requests.

void TCustomFtpCli::StartLogIn() {
    StartChain(ftpReqLogIn, {stepOpen, stepUser, stepPass});
}

void TCustomFtpCli::StartFetchFile() {
    StartChain(ftpReqFetchFile, {stepPort, stepRetr});
}

void TCustomFtpCli::StartResumeFetch() {
    StartChain(ftpReqResumeFetch, {stepPort, stepRest, stepRetr});
}

void TCustomFtpCli::StartResumeStore() {
    StartChain(ftpReqResumeStore, {stepPort, stepRest, stepStor});
}

void TCustomFtpCli::StartStoreFile() {
    StartChain(ftpReqStoreFile, {stepPort, stepStor});
}

void TCustomFtpCli::StartAppendFile() {
    StartChain(ftpReqAppendFile, {stepPort, stepAppe});
}

void TCustomFtpCli::StartListDir() {
    StartChain(ftpReqListDir, {stepPort, stepList});
}

void TCustomFtpCli::StartNameList() {
    StartChain(ftpReqNameList, {stepPort, stepNlst});
}

void TCustomFtpCli::StartMachineList() {
    StartChain(ftpReqMachineList, {stepPort, stepMlsd});
}

void TCustomFtpCli::StartRename() {
    StartChain(ftpReqRename, {stepRnfr, stepRnto});
}

void TCustomFtpCli::StartFullFetch() {
    StartChain(ftpReqFullFetch, {stepOpen, stepUser, stepPass, stepCwd, stepType, stepPort, stepRetr, stepQuit});
}

void TCustomFtpCli::StartFullResumeFetch() {
    StartChain(ftpReqFullResumeFetch,
               {stepOpen, stepUser, stepPass, stepCwd, stepType, stepPort, stepRest, stepRetr, stepQuit});
}

void TCustomFtpCli::StartFullStore() {
    StartChain(ftpReqFullUpload, {stepOpen, stepUser, stepPass, stepCwd, stepType, stepPort, stepStor, stepQuit});
}

void TCustomFtpCli::StartFullAppend() {
    StartChain(ftpReqFullUpload, {stepOpen, stepUser, stepPass, stepCwd, stepType, stepPort, stepAppe, stepQuit});
}

void TCustomFtpCli::StartFullList() {
    StartChain(ftpReqFullList, {stepOpen, stepUser, stepPass, stepCwd, stepPort, stepList, stepQuit});
}

void TCustomFtpCli::StartFullNameList() {
    StartChain(ftpReqFullNameList, {stepOpen, stepUser, stepPass, stepCwd, stepPort, stepNlst, stepQuit});
}

void TCustomFtpCli::StartFullSyst() {
    StartChain(ftpReqFullSyst, {stepOpen, stepUser, stepPass, stepSyst, stepQuit});
}

void TCustomFtpCli::StartFullSize() {
    StartChain(ftpReqSize, {stepOpen, stepUser, stepPass, stepCwd, stepSize, stepQuit});
}

void TCustomFtpCli::StartFullMakeDir() {
    StartChain(ftpReqFullMakeDir, {stepOpen, stepUser, stepPass, stepCwd, stepMkd, stepQuit});
}

void TCustomFtpCli::StartFullRemoveDir() {
    StartChain(ftpReqFullRemoveDir, {stepOpen, stepUser, stepPass, stepCwd, stepRmd, stepQuit});
}

void TCustomFtpCli::StartFullDelete() {
    StartChain(ftpReqFullDelete, {stepOpen, stepUser, stepPass, stepCwd, stepDele, stepQuit});
}

void TCustomFtpCli::StartFullRename() {
    StartChain(ftpReqFullRename, {stepOpen, stepUser, stepPass, stepCwd, stepRnfr, stepRnto, stepQuit});
}

void TCustomFtpCli::StartFullQuote() {
    StartChain(ftpReqFullQuote, {stepOpen, stepUser, stepPass, stepCwd, stepQuote, stepQuit});
}

void TCustomFtpCli::StartChain(TFtpRequest Kind, TFtpSteps Steps) {
    if (SessionOpen && Steps.contains(stepOpen)) {
        ReportError("FTP component already connected");
        return;
    }
    if (!RequireReady()) return;

    SavedReplyLine = ReplyLine;
    SavedReplyCode = -1;
    RequestKind = Kind;
    StepError = 0;
    if (Steps.contains(stepOpen)) {
        AddTlsSteps(Steps);
        AddFeatureSteps(Steps);
    }
    PendingSteps = Steps;
    CurrentStep = stepNone;
    InChain = true;
    ReplyLine.clear();
    ErrorMessage.clear();
    FailureOrigin = ftpFailureElsewhere;
    SetPhase(TFtpPhase::Starting);
    RunNextStep();
}

// ---- The dispatcher.

void TCustomFtpCli::RunNextStep() {
    static constexpr DispatchEntry kOrder[] = {
        {stepOpen, &TCustomFtpCli::StartOpen},        {stepAuth, &TCustomFtpCli::StartAuth},
        {stepUser, &TCustomFtpCli::StartUser},        {stepPass, &TCustomFtpCli::StartPass},
        {stepPbsz, &TCustomFtpCli::StartPbsz},        {stepProt, &TCustomFtpCli::StartProt},
        {stepFeat, &TCustomFtpCli::StartFeat},        {stepOpts, &TCustomFtpCli::StartOptsUtf8},
        {stepCwd, &TCustomFtpCli::StartChangeDir},    {stepCdup, &TCustomFtpCli::StartParentDir},
        {stepType, &TCustomFtpCli::StartSetType},     {stepPort, &TCustomFtpCli::StartPortCommand},
        {stepRest, &TCustomFtpCli::StartRestart},     {stepRetr, &TCustomFtpCli::StartRetrCommand},
        {stepStor, &TCustomFtpCli::StartStorCommand}, {stepAppe, &TCustomFtpCli::StartAppeCommand},
        {stepList, &TCustomFtpCli::StartListCommand}, {stepNlst, &TCustomFtpCli::StartNlstCommand},
        {stepMlsd, &TCustomFtpCli::StartMlsdCommand}, {stepSyst, &TCustomFtpCli::StartSyst},
        {stepMkd, &TCustomFtpCli::StartMakeDir},      {stepRmd, &TCustomFtpCli::StartRemoveDir},
        {stepRnfr, &TCustomFtpCli::StartRenameFrom},  {stepRnto, &TCustomFtpCli::StartRenameTo},
        {stepSize, &TCustomFtpCli::StartSize},        {stepDele, &TCustomFtpCli::StartDelete},
        {stepPwd, &TCustomFtpCli::StartPrintDir},     {stepQuote, &TCustomFtpCli::StartQuote},
        {stepQuit, &TCustomFtpCli::StartQuit},
    };

    ChainNext = &TCustomFtpCli::RunNextStep;

    // The conditions look at CurrentStep while it still names the previous step.
    for (const DispatchEntry& entry : kOrder) {
        if (!PendingSteps.contains(entry.step)) continue;
        PendingSteps.erase(entry.step);
        switch (entry.step) {
            case stepPass:
                // USER answered 230: logged in without a password.
                if (CurrentStep == stepUser && ReplyCode != 331) continue;
                break;
            case stepCwd:
                if (HostDirName.empty()) continue;
                break;
            case stepPbsz:
            case stepProt:
                // Not after a server without TLS that the user let log in in plain FTP.
                if (!ControlEncrypted()) continue;
                break;
            case stepFeat:
                if (ServerFeatures.Known()) continue;  // asked once per connection
                break;
            case stepOpts:
                if (!ServerFeatures.Has("UTF8")) continue;
                break;
            case stepRetr:
                // Resume only where the server accepted the restart.
                if (!(CurrentStep == stepRest && RestartOffset >= 0 && ReplyCode == 350)) RestartOffset = 0;
                break;
            case stepStor:
                // A resumed upload sends its tail only where the server took
                // the REST; otherwise the server writes from its first byte.
                if (RequestKind == ftpReqResumeStore && !(CurrentStep == stepRest && ReplyCode == 350))
                    RestartOffset = 0;
                break;
            case stepQuit:
                // Keep the last real step's reply for the end of the request.
                SavedReplyLine = ReplyLine;
                SavedReplyCode = ReplyCode;
                break;
            default: break;
        }
        CurrentStep = entry.step;
        // The step joins the request once it passes its guards; a guard
        // that refuses it while the phase is still Starting ends the request.
        (this->*entry.start)();
        return;
    }

    EndRequest(0);
}

}  // namespace ftp
