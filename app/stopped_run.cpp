/*
 * Takes up upload runs that left a journal behind. StoppedRunsToFinish asks about each and claims
 * those to finish or forget; FilesToFinish turns a claimed run into the window's file list. The
 * form then hands the claimed runs to journal_ and starts them one after another, each through the
 * same OK handler as a normal run.
 */
#include "app/stopped_run.h"

#include "app/form1.h"
#include "platform/desktop/dialogs.h"
#include "app/host_profiles.h"

#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace app {

StoppedRunAnswer AskInBox(const std::string& question) {
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), QString::fromStdString(question),
                    QMessageBox::Yes | QMessageBox::No);
    QPushButton* forget = box.addButton(QStringLiteral("Forget it"), QMessageBox::DestructiveRole);
    box.setDefaultButton(QMessageBox::Yes);
    // Escape or closing the box counts as No, which ends as Keep, so the run is neither resumed
    // nor forgotten.
    box.setEscapeButton(QMessageBox::No);
    box.exec();
    if (box.clickedButton() == forget) return StoppedRunAnswer::Forget;
    return box.clickedButton() == box.button(QMessageBox::Yes) ? StoppedRunAnswer::Finish : StoppedRunAnswer::Keep;
}

std::vector<std::unique_ptr<transfer::ResumedRun>> StoppedRunsToFinish(const StoppedRunQuestion& ask) {
    std::vector<std::string> setAside;
    const std::vector<transfer::StoppedRun> stopped = transfer::StoppedRuns(transfer::JournalFolder(), setAside);
    for (const std::string& message : setAside) platform::ShowMessage(message);
    std::vector<std::unique_ptr<transfer::ResumedRun>> toFinish;
    for (const transfer::StoppedRun& run : stopped) {
        const StoppedRunAnswer answer = ask(transfer::FinishQuestion(run));
        if (answer == StoppedRunAnswer::Keep) continue;
        std::string problem;
        // Forgetting needs the claim as well as finishing does; when it fails, `problem` is shown
        // and the loop goes on to the next run.
        std::unique_ptr<transfer::ResumedRun> resumed = transfer::ResumedRun::Claim(run.path, problem);
        if (!resumed)
            platform::ShowMessage(problem);
        else if (answer == StoppedRunAnswer::Finish)
            toFinish.push_back(std::move(resumed));
        else
            resumed->Forget();
    }
    return toFinish;
}

std::vector<std::string> FilesToFinish(const transfer::ResumedRun& resumed, const std::vector<std::string>& given) {
    std::vector<std::string> files;
    for (const transfer::RunItem& item : resumed.Journal().items) files.push_back(item.localPath);
    for (const std::string& file : given)
        if (!file.empty() && std::find(files.begin(), files.end(), file) == files.end()) files.push_back(file);
    return files;
}

void TForm1::FinishStoppedRuns(std::vector<std::unique_ptr<transfer::ResumedRun>> runs) {
    // This must come first, since StartFinishing reads the current run from journal_.Finishing().
    journal_.Finish(std::move(runs));
    StartFinishing();
}

// The stopped run's profile, then OK, once the window shows.
void TForm1::StartFinishing() {
    const std::string& profile = journal_.Finishing()->destinationName;
    hostcmbox->setEditText(QString::fromStdString(profile));
    profiles_->LoadProfile(profile, TProfileLoad::plSwitch);
    // The zero timer defers the click to the event loop, so at program start it fires only once
    // exec runs, after RunDravik has shown the form.
    QTimer::singleShot(0, this, &TForm1::OKBnClick);
}

bool TForm1::FinishNextStoppedRun() {
    const transfer::ResumedRun* next = journal_.FinishNext();
    if (!next) return false;
    // The first run's files came in through the form's constructor; a later run has to list its
    // own before OK is triggered.
    ListFiles(FilesToFinish(*next, {}));
    OKBn->setEnabled(true);
    StartFinishing();
    return true;
}

}  // namespace app
