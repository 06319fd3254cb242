// The upload run behind OK, Cancel and Exit, and the client's log and progress.
#include "app/form1.h"

#include "app/busy_scope.h"
#include "app/progress_scale.h"
#include "ftp/ftpcli.h"
#include "platform/dialogs.h"
#include "settings/global_settings.h"
#include "settings/host_profiles.h"
#include "settings/widget_text.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>

namespace app {

using settings::TextOf;

void TForm1::OKBnClick() {
    if (busy_) return;
    BusyScope running(busy_);
    // A saved password may still be coming from the keyring.
    if (!profiles_->WaitForPassword()) return;
    SplitAddressUrl();
    if (!FieldsFilledIn()) return;
    if (!ConfigureClient(TextOf(addressedit), TextOf(useredit), TextOf(passedit))) return;
    OKBn->setEnabled(false);
    if (!LogIn()) {
        platform::Beep();
        platform::ShowMessage("Cannot connect to " + FTP->HostName);
        FTP->AbortSync();
        OKBn->setEnabled(true);
        return;
    }
    if (!EnterSubDirectory()) {
        OKBn->setEnabled(true);
        dircmbox->setFocus();
        return;
    }
    if (SendFiles()) FinishRun();
}

bool TForm1::FieldsFilledIn() {
    return RequireField(hostcmbox->currentText(), "Please enter a profile name", hostcmbox) &&
           RequireField(addressedit->text(), "Please enter a remote host (FTP server) address",
                        addressedit) &&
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

// An open connection (left by the directory picker or an earlier run) is used
// as it is.
bool TForm1::LogIn() {
    return FTP->ControlConnectionOpen() || FTP->LogInSync();
}

bool TForm1::EnterSubDirectory() {
    const std::string directory = TextOf(dircmbox);
    if (directory.empty()) return true;
    FTP->HostDirName = directory;
    if (FTP->ChangeDirSync()) return true;
    platform::Beep();
    if (!platform::AskYesNo("Cannot change directory to " + directory +
                            ", do you want to create this directory first?"))
        return false;
    FTP->HostFileName = directory;
    if (!FTP->MakeDirSync()) {
        platform::Beep();
        return false;
    }
    FTP->ChangeDirSync();
    return true;
}

bool TForm1::SendFiles() {
    const int count = static_cast<int>(arguments_.size());
    for (int entry = 0; entry < count; ++entry) {
        if (IsRejected(ListView1->topLevelItem(entry))) continue;
        if (!SendFile(entry, entry == count - 1)) return false;
        ClearProgress();
    }
    return true;
}

// False when the run stops here; a failed file the user passes over is true.
bool TForm1::SendFile(int entry, bool last) {
    const QTreeWidgetItem* item = ListView1->topLevelItem(entry);
    const std::string name = item->text(kNameColumn).toStdString();
    FTP->LocalFileName = arguments_[static_cast<std::size_t>(entry)];
    const bool ascii = item->checkState(kNameColumn) == Qt::Checked;
    if (ascii && FTP->Binary())
        FTP->AsciiTypeSync();
    else if (!ascii && !FTP->Binary())
        FTP->BinaryTypeSync();
    FTP->HostFileName = name;
    StatusBar1->SetPanelText(1, "Sending " + name);
    SetProgressScale(item->text(kSizeColumn).toLongLong());
    if (FTP->StoreFileSync()) return true;

    platform::Beep();
    if (!last && FTP->ControlConnectionOpen()) {
        if (platform::AskYesNo("Cannot send " + name + " to remote host. Do you want to try the rest?"))
            return true;
        FTP->AbortSync();
    } else {
        FTP->AbortSync();
        platform::ShowMessage("Cannot send " + name + " to remote host");
    }
    StatusBar1->SetPanelText(1, "File transfer aborted");
    return false;
}

void TForm1::FinishRun() {
    if (FTP->ControlConnectionOpen()) {
        StatusBar1->SetPanelText(1, "File transfer completed");
        FTP->QuitSync();
        if (settings::GlobalSettings.ExitWhenDone) close();
    } else {
        platform::Beep();
        StatusBar1->SetPanelText(1, "File transfer aborted");
    }
    CancelBn->setEnabled(false);
}

void TForm1::SetProgressScale(std::int64_t size) {
    const ProgressScale scale = ScaleForSize(size);
    ScaleCount = scale.scaleCount;
    ProgressBar1->setMaximum(scale.maximum);
}

void TForm1::ClearProgress() {
    ProgressBar1->setValue(0);
    StatusBar1->SetPanelText(0, "");
    shownPercent_ = -1;
}

// Fires once per chunk: widgets are touched only when what they show changes.
void TForm1::FTPProgress(std::int64_t Count) {
    const int maximum = ProgressBar1->maximum();
    const int position = ProgressPosition(Count, ScaleCount, maximum);
    if (position != ProgressBar1->value()) ProgressBar1->setValue(position);
    const int percent = ProgressPercent(position, maximum);
    if (percent == shownPercent_) return;
    shownPercent_ = percent;
    StatusBar1->SetPanelText(0, std::to_string(percent) + "%");
}

void TForm1::FTPDisplay(const std::string& Msg) {
    static const std::string kPassCommand = "> PASS ";
    const bool password = Msg.compare(0, kPassCommand.size(), kPassCommand) == 0;
    DisplayMemo->appendPlainText(password ? QStringLiteral("> PASS (hidden)") : QString::fromStdString(Msg));
    DisplayMemo->verticalScrollBar()->setValue(DisplayMemo->verticalScrollBar()->maximum());
}

void TForm1::CancelBnClick() {
    if (FTP->ControlConnectionOpen()) FTP->AbortSync();
    close();
}

void TForm1::ExitBnClick() {
    close();
}

}  // namespace app
