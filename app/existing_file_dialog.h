#pragma once

#include "transfer/run_host.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace app {

// The question of a run whose choice for existing files is Ask: the file's
// name, its size and date here and on the server (where the server said),
// Replace, Skip and, where the file may be resumed, Resume, and "Do this for
// the rest of the run". Enter answers Replace (the default button, what the
// program did before it asked); Escape and the close box answer Skip, the
// answer that changes nothing on the server.
class TExistingFileDialog final : public QDialog {
public:
    TExistingFileDialog(const transfer::ExistingFileQuestion& question, QWidget* owner = nullptr);

    // The answer of the button that closed the dialog, Skip when none did.
    transfer::ExistingFileAnswer Reply() const;

    QLabel* messagelabel = nullptr;
    QLabel* localsizelabel = nullptr;
    QLabel* localdatelabel = nullptr;
    QLabel* serversizelabel = nullptr;
    QLabel* serverdatelabel = nullptr;
    QCheckBox* restckbox = nullptr;
    QPushButton* ReplaceBn = nullptr;
    QPushButton* SkipBn = nullptr;
    QPushButton* ResumeBn = nullptr;  // nullptr unless the file may be resumed

private:
    void Answer(transfer::ExistingFileAnswer::Choice answer);

    transfer::ExistingFileAnswer::Choice answer_ = transfer::ExistingFileAnswer::Choice::Skip;
};

// Shows the question modally over owner and returns the answer. Once the
// program is ending, nothing is shown and the answer is Skip.
transfer::ExistingFileAnswer AskAboutExistingFile(QWidget* owner, const transfer::ExistingFileQuestion& question);

// Tests: runs on every question dialog once it is up, from its own event
// loop; the hook answers it. nullptr removes the hook.
void SetExistingFileDialogHook(std::function<void(TExistingFileDialog&)> hook);

}  // namespace app
