// The window as the upload run's host: the run's inputs taken from the
// fields and the options when OK starts it, its log, progress and status on
// the widgets, its questions in message boxes and dialogs.
#include "app/form1.h"

#include "app/existing_file_dialog.h"
#include "app/refresh_throttle.h"
#include "app/shown_text.h"
#include "ftp/ftpcli.h"
#include "platform/desktop/dialogs.h"
#include "settings/global_settings.h"
#include "settings/widget_text.h"
#include "transfer/ftp/ftp_store.h"
#include "transfer/transfer_rate.h"

#include <QComboBox>

#include <algorithm>
#include <cctype>

namespace app {
namespace {

transfer::ExistingFiles RunChoice(settings::TExistingFiles choice) {
    switch (choice) {
        case settings::TExistingFiles::Ask: return transfer::ExistingFiles::Ask;
        case settings::TExistingFiles::Skip: return transfer::ExistingFiles::Skip;
        case settings::TExistingFiles::ResumeShorter: return transfer::ExistingFiles::Resume;
        case settings::TExistingFiles::Replace: break;
    }
    return transfer::ExistingFiles::Replace;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

transfer::RunInputs TForm1::RunInputsNow() const {
    const settings::TGlobalSettings& options = settings::GlobalSettings;
    transfer::RunInputs inputs;
    inputs.destinationName = settings::TextOf(hostcmbox);
    inputs.serverName = FTP->HostName;
    // The picker's server bytes where the box shows one of its items.
    inputs.remoteDirectory = RemoteDirectory();
    for (const FileEntry& file : files_) {
        transfer::RunItem item;
        item.localPath = file.path;
        item.ascii = file.ascii;
        item.shownName = ShownText(file.name);
        if (file.rejected) item.rejection = file.rejection;
        inputs.items.push_back(std::move(item));
    }
    inputs.options.existing = RunChoice(options.ExistingFiles);
    inputs.options.temporaryNames = options.TemporaryNames;
    for (const std::string& extension : txtlist) inputs.options.asciiExtensions.push_back(Lower(extension));
    inputs.options.retryPausesMs = RetryPauses;
    ftp::TFtpClient* client = FTP.get();
    inputs.makeStore = [client] {
        return std::make_unique<transfer::FtpStore>(*client, transfer::FtpStore::Options{client->Timeout});
    };
    return inputs;
}

void TForm1::Log(const std::string& line) {
    FTPDisplay(line);
}

void TForm1::Progress(const transfer::RunProgress& progress) {
    if (progress.totalBytes != scaledFor_) SetProgressScale(progress.totalBytes);
    ShowProgress(progress.doneBytes);
    std::string rate;
    if (progress.bytesPerSecond) {
        rate = transfer::TransferRate::SpeedText(*progress.bytesPerSecond);
        if (progress.secondsLeft) rate += ", " + transfer::TransferRate::DurationText(*progress.secondsLeft) + " left";
    }
    if (rate == shownRate_) return;
    shownRate_ = std::move(rate);
    rateChanged_ = true;
    refresh_->Request();
}

void TForm1::Status(const std::string& text) {
    // A new status is a new step: the speed of the one before is gone.
    shownRate_.clear();
    SetRunStatus(text);
}

// The log has it already.
void TForm1::Tell(const std::string& failure) {
    platform::Beep();
    platform::ShowMessage(failure);
}

void TForm1::AskMakeDirectory(const std::string& shownPath, std::function<void(bool)> answer) {
    platform::Beep();
    answer(platform::AskYesNo("Cannot change directory to " + shownPath +
                              ", do you want to create this directory first?"));
}

void TForm1::AskExistingFile(const transfer::ExistingFileQuestion& question,
                             std::function<void(transfer::ExistingFileAnswer)> answer) {
    answer(AskAboutExistingFile(this, question));
}

void TForm1::AskTryTheRest(const std::string& failure, std::function<void(bool)> answer) {
    platform::Beep();
    answer(platform::AskYesNo(failure + ". Do you want to try the rest?"));
}

}  // namespace app
