// The window as the upload run's host: the run's inputs taken from the
// fields and the options when OK starts it, its log, progress and status on
// the widgets, its questions in message boxes and dialogs.
#include "app/form1.h"

#include "app/existing_file_dialog.h"
#include "app/folder_count.h"
#include "app/refresh_throttle.h"
#include "app/shown_text.h"
#include "ftp/ftpcli.h"
#include "platform/desktop/dialogs.h"
#include "settings/global_settings.h"
#include "app/widget_text.h"
#include "ssh/sftp_store.h"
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
        case settings::TExistingFiles::ReplaceChanged: return transfer::ExistingFiles::ReplaceChanged;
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
    inputs.destinationName = TextOf(hostcmbox);
    inputs.serverName = FTP->HostName;
    // The picker's server bytes where the box shows one of its items.
    inputs.remoteDirectory = RemoteDirectory();
    for (std::size_t entry = 0; entry < files_.size(); ++entry) {
        const FileEntry& file = files_[entry];
        transfer::RunItem item;
        item.localPath = file.path;
        item.ascii = file.ascii;
        item.shownName = ShownText(file.name);
        if (file.rejected) item.rejection = file.rejection;
        // The tree the window walked on a thread of its own (waited for here
        // when the walk still goes): the run does not walk it again.
        if (file.folder && !file.rejected && folderCounts_[entry])
            item.tree = std::make_shared<const transfer::FolderTree>(folderCounts_[entry]->Tree());
        inputs.items.push_back(std::move(item));
    }
    inputs.options.existing = RunChoice(options.ExistingFiles);
    inputs.options.temporaryNames = options.TemporaryNames;
    inputs.options.keepTimes = options.KeepTimes;
    for (const std::string& extension : txtlist) inputs.options.asciiExtensions.push_back(Lower(extension));
    inputs.options.retryPausesMs = RetryPauses;
    if (sftp_) {
        inputs.serverName = sftp_->host;
        // The files at once share one SSH session: no server's limit of log-ins is in play.
        inputs.options.connections = options.Connections;
        inputs.makeStore = ssh::SftpStore::Siblings(*sftp_);
        return inputs;
    }
    // The window's client is the first connection; the others log in as it did.
    inputs.options.connections = ConnectionsForRun();
    ftp::TFtpClient* client = FTP.get();
    inputs.makeStore = [client, made = 0]() mutable -> std::unique_ptr<transfer::RemoteStore> {
        const transfer::FtpStore::Options storeOptions{client->Timeout};
        if (made++ == 0) return std::make_unique<transfer::FtpStore>(*client, storeOptions);
        return transfer::FtpStore::Sibling(*client, storeOptions);
    };
    return inputs;
}

void TForm1::Log(const std::string& line) {
    FTPDisplay(line);
}

void TForm1::Progress(const transfer::RunProgress& progress) {
    lastProgress_ = progress;  // for the desktop's job, with the next refresh
    // Several files at once: one bar for the whole run, as no one item is the current.
    const bool several = !progress.sending.empty();
    const std::int64_t total = several ? progress.runTotalBytes : progress.totalBytes;
    if (total != scaledFor_) SetProgressScale(total);
    ShowProgress(several ? progress.runDoneBytes : progress.doneBytes);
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
