/*
 * Asks what to do with a file that the server already has, showing size and date of both copies.
 * AskAboutExistingFile builds the dialog, runs it modally and returns its Reply. Each button goes
 * through Answer, which stores the choice before it closes the dialog, so the reply is read from
 * the stored choice and the checkbox, not from exec's result.
 */
#include "app/existing_file_dialog.h"

#include "app/caption_width.h"
#include "app/file_list.h"
#include "app/shown_text.h"
#include "platform/core/message_loop.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <sys/stat.h>

#include <algorithm>

namespace app {
namespace {

// The static lives inside the function, so it is constructed on first use, whichever file asks
// first.
std::function<void(TExistingFileDialog&)>& DialogHook() {
    static std::function<void(TExistingFileDialog&)> hook;
    return hook;
}

QString BytesText(std::int64_t size) {
    // A negative size stands for one not known; the constructor passes -1 when the server gave
    // none.
    if (size < 0) return QStringLiteral("size unknown");
    return QLocale().toString(static_cast<qlonglong>(size)) + (size == 1 ? " byte" : " bytes");
}

QString DateShown(const QDateTime& date) {
    return date.isValid() ? QString::fromStdString(DateText(date)) : QStringLiteral("date unknown");
}

// The path's own bytes, which Qt's file names may not carry unchanged.
QDateTime LocalModified(const std::string& path) {
    struct stat info {};
    // A file that cannot be read here gives an invalid date, which DateShown turns into "date
    // unknown".
    if (::stat(path.c_str(), &info) != 0) return {};
    return QDateTime::fromSecsSinceEpoch(info.st_mtim.tv_sec);
}

QDateTime ServerModified(const std::optional<std::int64_t>& utc) {
    // The server's time is kept in UTC, while LocalModified gives its date in local time.
    return utc ? QDateTime::fromSecsSinceEpoch(*utc, Qt::UTC) : QDateTime();
}

QLabel* SelectableLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace

TExistingFileDialog::TExistingFileDialog(const transfer::ExistingFileQuestion& question, QWidget* owner)
    : QDialog(owner) {
    setWindowTitle("File exists on the server");
    const QString name = QString::fromStdString(question.shownName);
    messagelabel = SelectableLabel(name + " exists on the server already.", this);
    messagelabel->setWordWrap(true);
    localsizelabel = SelectableLabel(BytesText(question.localSize), this);
    localdatelabel = SelectableLabel(DateShown(LocalModified(question.localPath)), this);
    serversizelabel = SelectableLabel(BytesText(question.serverSize.value_or(-1)), this);
    serverdatelabel = SelectableLabel(DateShown(ServerModified(question.serverModifyTimeUtc)), this);
    restckbox = new QCheckBox("&Do this for the rest of the run", this);

    auto* buttons = new QDialogButtonBox(this);
    ReplaceBn = buttons->addButton("&Replace", QDialogButtonBox::AcceptRole);
    // Resume is offered only when the question allows it, so ResumeBn has to be tested before use,
    // as it is below.
    if (question.resumable) ResumeBn = buttons->addButton("Res&ume", QDialogButtonBox::ActionRole);
    SkipBn = buttons->addButton("&Skip", QDialogButtonBox::RejectRole);
    ReplaceBn->setDefault(true);
    for (QAbstractButton* button : buttons->buttons()) {
        auto* push = static_cast<QPushButton*>(button);
        // The minimum is the larger of the style's own hint and the caption's measured width, so
        // neither can be undercut.
        push->setMinimumWidth(std::max(push->sizeHint().width(), CaptionWidth(push)));
    }
    // The button box's accepted and rejected signals are not connected; the clicks alone close the
    // dialog, through Answer.
    connect(ReplaceBn, &QPushButton::clicked, this, [this] { Answer(transfer::ExistingFileAnswer::Choice::Replace); });
    if (ResumeBn)
        connect(ResumeBn, &QPushButton::clicked, this,
                [this] { Answer(transfer::ExistingFileAnswer::Choice::Resume); });
    connect(SkipBn, &QPushButton::clicked, this, [this] { Answer(transfer::ExistingFileAnswer::Choice::Skip); });

    auto* copies = new QGridLayout;
    copies->setHorizontalSpacing(16);
    copies->addWidget(new QLabel("This computer:", this), 0, 0);
    copies->addWidget(localsizelabel, 0, 1);
    copies->addWidget(localdatelabel, 0, 2);
    copies->addWidget(new QLabel("On the server:", this), 1, 0);
    copies->addWidget(serversizelabel, 1, 1);
    copies->addWidget(serverdatelabel, 1, 2);
    // The empty fourth column takes the spare width, which keeps the sizes and dates next to their
    // captions.
    copies->setColumnStretch(3, 1);

    auto* column = new QVBoxLayout(this);
    // The dialog keeps to its layout's size hint, so the user cannot resize it.
    column->setSizeConstraint(QLayout::SetFixedSize);
    column->addWidget(messagelabel);
    column->addLayout(copies);
    column->addWidget(restckbox);
    column->addSpacing(6);
    column->addWidget(buttons);
    ReplaceBn->setFocus();
}

transfer::ExistingFileAnswer TExistingFileDialog::Reply() const {
    // When the dialog is closed without a button, Answer has not run and answer_ still holds its
    // initial value.
    return {answer_, restckbox->isChecked()};
}

void TExistingFileDialog::Answer(transfer::ExistingFileAnswer::Choice answer) {
    answer_ = answer;
    done(answer == transfer::ExistingFileAnswer::Choice::Skip ? Rejected : Accepted);
}

transfer::ExistingFileAnswer AskAboutExistingFile(QWidget* owner, const transfer::ExistingFileQuestion& question) {
    // Once the program is ending no dialog is opened, and the caller gets a default-constructed
    // answer.
    if (platform::Terminated()) return {};
    TExistingFileDialog dialog(question, owner);
    // The timer fires only when exec's event loop runs, so the hook meets a dialog that is already
    // open and can click its buttons. The lambda holds its own copy of the hook, so setting
    // another one meanwhile does not disturb the call. With the dialog as context, the call is
    // dropped if the dialog is gone first.
    if (const auto& hook = DialogHook()) QTimer::singleShot(0, &dialog, [&dialog, hook] { hook(dialog); });
    dialog.exec();
    return dialog.Reply();
}

// The hook stays set for every later dialog; an empty function turns it off.
void SetExistingFileDialogHook(std::function<void(TExistingFileDialog&)> hook) {
    DialogHook() = std::move(hook);
}

}  // namespace app
