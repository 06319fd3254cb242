// The upload run behind OK, Cancel and Exit, and the client's log and progress.
#include "app/form1.h"

#include "app/busy_scope.h"
#include "app/existing_file_dialog.h"
#include "app/failure_reasons.h"
#include "app/folder_count.h"
#include "app/log_view.h"
#include "app/progress_scale.h"
#include "app/refresh_throttle.h"
#include "app/run_notifier.h"
#include "app/shown_text.h"
#include "ftp/ftpcli.h"
#include "platform/desktop/dialogs.h"
#include "platform/core/message_loop.h"
#include "settings/global_settings.h"
#include "settings/host_profiles.h"
#include "settings/widget_text.h"

#include <QComboBox>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <utility>

namespace app {

using settings::TextOf;

void TForm1::OKBnClick() {
    if (busy_) return;
    BusyScope running(busy_);
    const TRefreshThrottle::FlushAtExit shown(*refresh_);
    // A saved password may still be coming from the keyring.
    if (!profiles_->WaitForPassword()) return;
    SplitAddressUrl();
    if (!FieldsFilledIn()) return;
    if (!ConfigureClient(TextOf(addressedit), TextOf(useredit), TextOf(passedit))) return;
    // Every CWD of the run sends these bytes, the picker's where it chose.
    runDirectory_ = RemoteDirectory();
    OKBn->setEnabled(false);
    if (!LogIn()) {
        const std::string failure = ClientFailure("Cannot connect to " + FTP->HostName);
        platform::Beep();
        Tell(failure);
        FTP->AbortSync();
        OKBn->setEnabled(true);
        notifier_->Notify(failure);
        return;
    }
    if (!EnterSubDirectory()) {
        OKBn->setEnabled(true);
        dircmbox->setFocus();
        return;
    }
    const bool finished = SendFiles();
    // Told before a window that exits when done closes.
    notifier_->Notify(outcome_.Text(TextOf(hostcmbox)));
    if (finished) FinishRun();
}

bool TForm1::FieldsFilledIn() {
    return RequireField(hostcmbox->currentText(), "Please enter a profile name", hostcmbox) &&
           RequireField(addressedit->text(), "Please enter a remote host (FTP server) address", addressedit) &&
           RequireField(useredit->text(), "Please enter your username", useredit) &&
           RequireField(passedit->text(), "Please enter your password", passedit);
}

bool TForm1::RequireField(const QString& text, const char* message, QWidget* field) {
    if (!text.isEmpty()) return true;
    platform::Beep();
    platform::ShowMessage(message);
    field->setFocus();
    return false;
}

bool TForm1::EnterSubDirectory() {
    const std::string& directory = runDirectory_;
    if (directory.empty()) return true;
    FTP->HostDirName = directory;
    if (FTP->ChangeDirSync()) return true;
    FTPDisplay(ClientFailure("Cannot change directory to " + directory));
    platform::Beep();
    if (!platform::AskYesNo("Cannot change directory to " + ShownText(directory) +
                            ", do you want to create this directory first?"))
        return false;
    FTP->HostFileName = directory;
    if (!FTP->MakeDirSync()) {
        FTPDisplay(ClientFailure("Cannot create directory " + directory));
        platform::Beep();
        return false;
    }
    if (FTP->ChangeDirSync()) return true;
    FTPDisplay(ClientFailure("Cannot change directory to " + directory));
    platform::Beep();
    FTP->AbortSync();
    return false;
}

bool TForm1::SendFiles() {
    outcome_ = {};
    // Every file the run is to send, so that a run that stops early says how
    // many were never tried.
    for (std::size_t entry = 0; entry < files_.size(); ++entry) {
        const FileEntry& file = files_[entry];
        if (!file.folder || file.rejected) {
            ++outcome_.files;
            continue;
        }
        const transfer::FolderTree& tree = folderCounts_[entry]->Tree();
        outcome_.files += tree.fileCount + static_cast<int>(tree.passedOver.size());
    }
    earlierFile_.reset();
    existingRule_.emplace(settings::GlobalSettings.ExistingFiles, [this](const TExistingFileRule::TQuestion& question) {
        return AskAboutExistingFile(this, question);
    });
    for (std::size_t entry = 0; entry < files_.size(); ++entry) {
        const FileEntry& file = files_[entry];
        if (file.rejected) {
            PassOver(file.path, ShownText(file.name), file.rejection);
            continue;
        }
        const bool last = entry + 1 == files_.size();
        if (file.folder) {
            if (!SendFolder(*folderCounts_[entry], last)) return false;
        } else {
            SetRunStatus("Sending " + ShownText(file.name));
            SetProgressScale(file.size);
            if (!SendFile(file, last)) return false;
        }
        ClearProgress();
    }
    return SettleEarlierFile();
}

// False when the run stops here; a failed file the user passes over is true.
// A file's check may go with one of the next file's commands; the last file
// of the run waits for its own.
bool TForm1::SendFile(const FileEntry& file, bool last) {
    // The look-up, and a question about the server's copy, come after the
    // file before is settled.
    if (existingRule_->NeedsServerCopy() && !SettleEarlierFile()) return false;
    const std::optional<std::int64_t> storeFrom = StoreStartOf(file);
    if (!storeFrom) return true;
    auto upload = std::make_unique<TFileUpload>(
        *FTP, RetryPolicy,
        TFileUpload::Hooks{.reconnect = [this] { return LogInAgain(); },
                           .log = [this](const std::string& line) { FTPDisplay(line); },
                           .pause = [this](int ms) { return PauseRun(ms); },
                           .starting =
                               [this, size = file.size](std::int64_t from) {
                                   sentBytes_ = from;
                                   rate_.Start(size, from, runClock_.elapsed());
                               },
                           .cancelled = [this] { return closed_; },
                           .earlierFile = [this] { return SettleEarlierFile(); }},
        file, settings::GlobalSettings.TemporaryNames);
    const TFileUpload::Result result = upload->Send(*storeFrom, !last);
    rate_.Stop();
    if (result == TFileUpload::Result::Stopped) return false;
    if (result == TFileUpload::Result::Unproven) {
        earlierFile_ = std::move(upload);
        return true;
    }
    return Counted(*upload, result == TFileUpload::Result::Sent, last);
}

bool TForm1::SettleEarlierFile() {
    if (!earlierFile_) return true;
    const std::unique_ptr<TFileUpload> upload = std::move(earlierFile_);
    return Counted(*upload, upload->Settle() == TFileUpload::Result::Sent, false);
}

bool TForm1::Counted(const TFileUpload& upload, bool sent, bool last) {
    if (sent) {
        ++outcome_.sent;
        return true;
    }
    // The local file's own trouble says more than the client's line about it.
    const FileEntry& file = upload.File();
    const std::string what = "Cannot send " + file.name + " to remote host";
    const std::string localProblem = LocalFileProblem(file.path, FTP->ShareMode());
    const std::string failure = localProblem.empty() ? ClientFailure(what) : WithReason(ShownText(what), localProblem);
    outcome_.Failed(ShownText(file.name),
                    localProblem.empty() ? RequestFailureReason(FTP->ErrorMessage, FTP->Timeout) : localProblem);
    return GoOnAfter(failure, last);
}

// With more to send and the connection open, the user decides; otherwise the
// run ends here, told why.
bool TForm1::GoOnAfter(const std::string& failure, bool last) {
    platform::Beep();
    if (!last && FTP->ControlConnectionOpen()) {
        FTPDisplay(failure);
        // A reason that ends in its own full stop gets no second one.
        const std::string sentence = failure.substr(0, failure.find_last_not_of(". ") + 1);
        if (platform::AskYesNo(sentence + ". Do you want to try the rest?")) return true;
        FTP->AbortSync();
    } else {
        FTP->AbortSync();
        Tell(failure);
    }
    outcome_.end = transfer::RunOutcome::End::Stopped;
    SetRunStatus(outcome_.StatusText());
    return false;
}

// A connection lost in the middle of the run: the same log-in and firewall
// rule again, without questions, and the run's directory in the bytes of its
// first CWD. One that cannot be entered closes the connection: no file may go
// to the log-in directory.
bool TForm1::LogInAgain() {
    if (!FTP->LogInSync()) return false;
    if (runDirectory_.empty()) return true;
    FTP->HostDirName = runDirectory_;
    if (FTP->ChangeDirSync()) return true;
    const std::string why = FTP->ErrorMessage;
    FTP->AbortSync();
    FTP->ErrorMessage = why;
    return false;
}

// Cancel or closing the window ends the wait at once.
bool TForm1::PauseRun(int ms) {
    const QDeadlineTimer deadline(ms);
    while (!closed_ && !deadline.hasExpired())
        platform::WaitForMessages(static_cast<std::uint32_t>(std::min<qint64>(50, deadline.remainingTime())));
    return !closed_;
}

void TForm1::PassOver(const std::string& path, const std::string& shownName, const std::string& reason) {
    FTPDisplay("Passed over " + path + ": " + reason);
    outcome_.PassedOver(shownName, reason);
}

void TForm1::FinishRun() {
    if (FTP->ControlConnectionOpen()) {
        SetRunStatus(outcome_.StatusText());
        FTP->QuitSync();
        if (settings::GlobalSettings.ExitWhenDone) close();
    } else {
        platform::Beep();
        SetRunStatus("File transfer aborted");
    }
    CancelBn->setEnabled(false);
}

void TForm1::SetProgressScale(std::int64_t size) {
    const ProgressScale scale = ScaleForSize(size);
    ScaleCount = scale.scaleCount;
    ProgressBar1->setMaximum(scale.maximum);
}

void TForm1::ClearProgress() {
    progressBase_ = 0;
    progressPosition_ = 0;
    progressPercent_ = -1;
    refresh_->Request();
}

void TForm1::SetRunStatus(std::string text) {
    runStatus_ = std::move(text);
    refresh_->Request();
}

// Fires once per chunk: only a change of what is shown asks for a refresh.
void TForm1::FTPProgress(std::int64_t Count) {
    sentBytes_ = Count;
    const int maximum = ProgressBar1->maximum();
    const int position = ProgressPosition(progressBase_ + Count, ScaleCount, maximum);
    const int percent = ProgressPercent(position, maximum);
    if (position == progressPosition_ && percent == progressPercent_) return;
    progressPosition_ = position;
    progressPercent_ = percent;
    refresh_->Request();
}

// What failed (names shown escaped) and why, by the client's last error.
std::string TForm1::ClientFailure(const std::string& what) const {
    return WithReason(ShownText(what), RequestFailureReason(FTP->ErrorMessage, FTP->Timeout));
}

// A failure the user is told of: in a message box and, the same line, in the log.
void TForm1::Tell(const std::string& failure) {
    FTPDisplay(failure);
    platform::ShowMessage(failure);
}

// One line per message: a name's line break or control character shows as
// an escape.
void TForm1::FTPDisplay(const std::string& Msg) {
    static const std::string kPassCommand = "> PASS ";
    const bool password = Msg.compare(0, kPassCommand.size(), kPassCommand) == 0;
    // The client's own notes ("! ") carry no reply code: no server said it.
    if (Msg.rfind("! ", 0) == 0 && TRetryPolicy::ReplyCodeOf(Msg.substr(2)) != 0) {
        FTPDisplay("! " + Msg.substr(6));
        return;
    }
    // Almost every line is shown as it is: no copy to escape it.
    pendingLog_.append(password          ? QStringLiteral("> PASS (hidden)")
                       : ShownAsIs(Msg) ? QString::fromStdString(Msg)
                                        : QString::fromStdString(ShownText(Msg)));
    refresh_->Request();
}

// Widgets are touched only where what they show changes; the log takes all
// its waiting lines in one append and scrolls once.
void TForm1::ShowClientState() {
    DisplayMemo->AppendLines(pendingLog_);
    pendingLog_.clear();
    if (ProgressBar1->value() != progressPosition_) ProgressBar1->setValue(progressPosition_);
    const std::string percent = progressPercent_ < 0 ? std::string() : std::to_string(progressPercent_) + "%";
    if (StatusBar1->PanelText(0) != percent) StatusBar1->SetPanelText(0, percent);
    // The speed and time left follow the run's status text while a file goes.
    rate_.Sample(sentBytes_, runClock_.elapsed());
    std::string rate = rate_.Text();
    if (runStatus_ || rate != shownRate_) {
        if (runStatus_) shownStatus_ = *std::exchange(runStatus_, std::nullopt);
        shownRate_ = std::move(rate);
        StatusBar1->SetPanelText(1, shownRate_.empty() ? shownStatus_ : shownStatus_ + " (" + shownRate_ + ")");
    }
    StatusBar1->SetEncrypted(FTP->ControlEncrypted());
}

void TForm1::CancelBnClick() {
    if (FTP->ControlConnectionOpen()) FTP->AbortSync();
    close();
}

void TForm1::ExitBnClick() {
    close();
}

}  // namespace app
