// The upload run behind OK, Cancel and Exit: the window starts the run
// (transfer::UploadRun) with what its fields and the options say, and shows
// the client's log and the run's progress.
#include "app/form1.h"

#include "app/busy_scope.h"
#include "app/failure_reasons.h"
#include "app/log_view.h"
#include "app/progress_scale.h"
#include "app/refresh_throttle.h"
#include "app/shown_text.h"
#include "ftp/failure_text.h"
#include "ftp/ftpcli.h"
#include "platform/desktop/dialogs.h"
#include "settings/global_settings.h"
#include "app/host_profiles.h"
#include "app/widget_text.h"
#include "transfer/upload_run.h"

#include <QComboBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <string_view>
#include <utility>

namespace app {

void TForm1::OKBnClick() {
    if (busy_) return;
    BusyScope running(busy_);
    const TRefreshThrottle::FlushAtExit shown(*refresh_);
    // A saved password may still be coming from the keyring.
    if (!profiles_->WaitForPassword()) return;
    SplitAddressUrl();
    if (!FieldsFilledIn()) return;
    sftp_.reset();
    if (IsSftpDestination(TextOf(addressedit)))
        ConfigureSftp(TextOf(addressedit), TextOf(useredit), TextOf(passedit));
    else if (!ConfigureClient(TextOf(addressedit), TextOf(useredit), TextOf(passedit)))
        return;
    OKBn->setEnabled(false);
    const transfer::RunOutcome outcome = RunToEnd();
    LearnConnectionLimit(outcome);
    ClearProgress();
    // Told before a window that exits when done closes.
    TellDesktop(outcome);
    switch (outcome.end) {
        case transfer::RunOutcome::End::NotConnected: OKBn->setEnabled(true); return;
        case transfer::RunOutcome::End::NoDirectory:
            platform::Beep();
            OKBn->setEnabled(true);
            dircmbox->setFocus();
            return;
        case transfer::RunOutcome::End::Completed:
        case transfer::RunOutcome::End::Stopped:
        case transfer::RunOutcome::End::Cancelled: break;
    }
    if (outcome.end == transfer::RunOutcome::End::Completed && !FinishNextStoppedRun()) FinishRun();
}

// The window waits for the run as OK always has; the run itself waits on
// nothing but the event loop.
transfer::RunOutcome TForm1::RunToEnd() {
    transfer::RunInputs inputs = RunInputsNow();
    journal_.Attach(inputs, [this](const std::string& line) { FTPDisplay(line); });
    StartDesktopJob(inputs);
    transfer::UploadRun run(std::move(inputs), *this);
    std::optional<transfer::RunOutcome> outcome;
    QEventLoop wait;
    run.Finished = [&](const transfer::RunOutcome& result) {
        outcome = result;
        wait.quit();
    };
    run_ = &run;
    run.Start();
    if (!outcome) wait.exec();
    run_ = nullptr;
    journal_.RunEnded(outcome.value_or(transfer::RunOutcome{}));
    return outcome.value_or(transfer::RunOutcome{});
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

void TForm1::FinishRun() {
    if (settings::GlobalSettings.ExitWhenDone) close();
    CancelBn->setEnabled(false);
}

void TForm1::SetProgressScale(std::int64_t size) {
    const ProgressScale scale = ScaleForSize(size);
    ScaleCount = scale.scaleCount;
    ProgressBar1->setMaximum(scale.maximum);
    scaledFor_ = size;
}

void TForm1::ClearProgress() {
    progressPosition_ = 0;
    progressPercent_ = -1;
    scaledFor_ = -1;
    shownRate_.clear();
    refresh_->Request();
}

void TForm1::SetRunStatus(std::string text) {
    runStatus_ = std::move(text);
    refresh_->Request();
}

// Fires once per chunk: only a change of what is shown asks for a refresh.
void TForm1::ShowProgress(std::int64_t done) {
    const int maximum = ProgressBar1->maximum();
    const int position = ProgressPosition(done, ScaleCount, maximum);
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

// One line per message: a name's line break or control character shows as
// an escape.
void TForm1::FTPDisplay(const std::string& Msg) {
    static const std::string kPassCommand = "> PASS ";
    const bool password = Msg.compare(0, kPassCommand.size(), kPassCommand) == 0;
    // The client's own notes ("! ") carry no reply code: no server said it.
    if (Msg.rfind("! ", 0) == 0) {
        const std::string_view note = ftp::WithoutReplyCode(std::string_view(Msg).substr(2));
        if (note.size() + 2 != Msg.size()) return FTPDisplay("! " + std::string(note));
    }
    // Almost every line is shown as it is: no copy to escape it.
    pendingLog_.append(password         ? QStringLiteral("> PASS (hidden)")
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
    if (runStatus_ || rateChanged_) {
        if (runStatus_) shownStatus_ = *std::exchange(runStatus_, std::nullopt);
        rateChanged_ = false;
        StatusBar1->SetPanelText(1, shownRate_.empty() ? shownStatus_ : shownStatus_ + " (" + shownRate_ + ")");
    }
    StatusBar1->SetEncrypted(FTP->ControlEncrypted());
    ShowDesktopProgress();
}

void TForm1::CancelBnClick() {
    if (run_)
        run_->Cancel();
    else if (FTP->ControlConnectionOpen())
        FTP->AbortSync();
    close();
}

void TForm1::ExitBnClick() {
    close();
}

}  // namespace app
