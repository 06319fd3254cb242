#include "app/form1.h"

#include "app/about/about_form.h"
#include "platform/desktop/caption_width.h"
#include "app/empty_list_hint.h"
#include "app/file_list.h"
#include "app/file_drop.h"
#include "app/file_list_columns.h"
#include "app/file_row.h"
#include "app/folder_count.h"
#include "app/host_profiles.h"
#include "app/log_view.h"
#include "app/refresh_throttle.h"
#include "app/visible_check_delegate.h"
#include "app/window_accessible.h"
#include "ftp/ftpcli.h"
#include "platform/desktop/dialogs.h"
#include "platform/core/message_loop.h"
#include "platform/desktop/desktop_job.h"
#include "platform/desktop/shell_info.h"
#include "app/options/options_form.h"
#include "settings/window_placement.h"
#include "transfer/upload_run.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace app {
namespace {

// The size the window opens at when the desktop's font lets everything fit.
constexpr QSize kDefaultSize(373, 423);
constexpr int kMargin = 8;
constexpr int kProgressWidth = 120;
// The least the list and the log show, and what a new window adds to that.
constexpr int kMinimumFileRows = 3;
constexpr int kMinimumLogLines = 2;
constexpr int kSpareRows = 1;

// A screen as the kept places name it: its name and size.
std::string ScreenName(const QScreen& screen) {
    return settings::ScreenPlacementName(screen.name().toStdString(), screen.geometry().size());
}

int RowHeight(const QWidget& view) {
    return view.fontMetrics().lineSpacing() + 2;
}

// A label that names the field after it: its mnemonic moves the focus there,
// and a screen reader reads it as the field's name.
QLabel* BuddyLabel(const QString& text, QWidget* buddy, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

// An editable box: its edit field and its drop-down list are named for a
// screen reader too.
QComboBox* EditableBox(QComboBox* box, const QString& name, const QString& hint) {
    box->setEditable(true);
    box->setAccessibleName(name);
    box->lineEdit()->setAccessibleName(name);
    box->view()->setAccessibleName(name + QStringLiteral(" choices"));
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setToolTip(hint);
    // Long texts and the window's width, not the items, decide its width.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(8);
    return box;
}

QToolButton* ProfileButton(const char* icon, const QString& hint, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setIcon(QIcon::fromTheme(QString::fromLatin1(icon)));
    button->setToolTip(hint);
    button->setAccessibleName(hint);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

}  // namespace

TForm1::TForm1(std::vector<std::string> arguments, QWidget* parent)
    : QWidget(parent), arguments_(std::move(arguments)) {
    setWindowTitle(QStringLiteral("Dravik"));
    InstallWindowAccessibility();
    // Its boxes are centred on it and stay with it, whichever window has the focus.
    platform::SetDialogOwner(this);
    platform::UseDesktopIconTheme();
    CreateListControls();
    CreateProfileControls();
    CreateButtons();
    CreateLogAndStatus();
    LayOut();
    CreateClient();
    profiles_ =
        std::make_unique<THostProfiles>(TProfileControls{hostcmbox, addressedit, useredit, passedit, anonyckbox,
                                                         remckbox, RB1, RB2, dircmbox, &txtlist, &encode1, weburledit});
    profiles_->OnPasswordNote = [this](const std::string& note) { StatusBar1->SetPanelText(1, note); };
    ConnectHandlers();
    CreateShortcuts();
    FormCreate();
}

TForm1::~TForm1() {
    platform::SetQuestionWatch({});
}

void TForm1::CreateListControls() {
    ListView1 = new QTreeWidget(this);
    Label1 = BuddyLabel(QStringLiteral("&Send File(s):"), ListView1, this);
    ListView1->setColumnCount(3);
    ListView1->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Size"), QStringLiteral("Date")});
    ListView1->headerItem()->setTextAlignment(kSizeColumn, Qt::AlignRight | Qt::AlignVCenter);
    ListView1->header()->setSectionsClickable(false);
    ListView1->setRootIsDecorated(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setIconSize(QSize(16, 16));
    ListView1->setTextElideMode(Qt::ElideRight);
    ListView1->setAccessibleName(QStringLiteral("Files to send"));
    ListView1->setAccessibleDescription(QStringLiteral("A checked file is sent in ascii mode"));
    ListView1->setItemDelegate(new TVisibleCheckDelegate(ListView1));
    columns_ = new TFileListColumns(ListView1);
    new TEmptyListHint(ListView1);
    auto* drops = new TFileDropTarget(ListView1);
    drops->Accepting = [this] { return AcceptsDroppedFiles(); };
    drops->OnDrop = [this](const std::vector<std::string>& files) { AddDroppedFiles(files); };

    Label5 = new QLabel(QStringLiteral("(File(s) checked will be sent in ascii mode)"), this);
}

void TForm1::CreateProfileControls() {
    hostcmbox = EditableBox(new QComboBox(this), QStringLiteral("Remote host profile"),
                            QStringLiteral("Enter a profile name here"));
    Label2 = BuddyLabel(QStringLiteral("To &Remote Host:"), hostcmbox, this);
    newbn = ProfileButton("document-new", QStringLiteral("New profile"), this);
    deletebn = ProfileButton("edit-delete", QStringLiteral("Delete profile"), this);

    addressedit = new QLineEdit(this);
    addressedit->setToolTip(QStringLiteral("FTP server address"));
    Label6 = BuddyLabel(QStringLiteral("&Address:"), addressedit, this);
    protocolbox = new QComboBox(this);
    protocolbox->addItems({QStringLiteral("FTP"), QStringLiteral("SFTP")});
    protocolbox->setAccessibleName(QStringLiteral("Protocol"));
    protocolbox->view()->setAccessibleName(QStringLiteral("Protocol choices"));
    protocolbox->setToolTip(QStringLiteral("How the files go: FTP (with TLS where offered) or SFTP over SSH"));

    useredit = new QLineEdit(this);
    Label3 = BuddyLabel(QStringLiteral("&Username:"), useredit, this);
    anonyckbox = new QCheckBox(QStringLiteral("anon&ymous"), this);

    passedit = new QLineEdit(this);
    passedit->setEchoMode(QLineEdit::Password);
    passedit->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));  // "*"
    Label4 = BuddyLabel(QStringLiteral("&Password:"), passedit, this);
    remckbox = new QCheckBox(QStringLiteral("sa&ve password"), this);

    RB1 = new QRadioButton(QStringLiteral("in default &login directory"), this);
    RB1->setChecked(true);
    RB2 = new QRadioButton(QStringLiteral("in Su&b-directory:"), this);
    dircmbox = new TDropDownComboBox(this);
    EditableBox(dircmbox, QStringLiteral("Sub-directory"),
                QStringLiteral("Key in a directory or drop down to select from the remote host"));
    dircmbox->setMaxVisibleItems(10);
    dircmbox->setEnabled(false);

    weburledit = new QLineEdit(this);
    weburledit->setPlaceholderText(QStringLiteral("https://example.org/files/"));
    weburledit->setToolTip(QStringLiteral("Where the files of the login directory are on the web, for their links"));
    Label7 = BuddyLabel(QStringLiteral("&Web address of this folder:"), weburledit, this);
    CopyLinksBn = new QToolButton(this);
    CopyLinksBn->setText(QStringLiteral("Copy lin&ks"));
    CopyLinksBn->setToolTip(QStringLiteral("Copy the web address of every file sent"));
    CopyLinksBn->setVisible(false);
}

// OK is the default: Enter in any field presses it (keyPressEvent). Enter on
// another button with the focus presses that one.
void TForm1::CreateButtons() {
    const char* captions[] = {"&OK", "&Cancel", "Op&tions", "&Help", "E&xit"};
    QPushButton** buttons[] = {&OKBn, &CancelBn, &OptionsBn, &AboutBn, &ExitBn};
    for (int i = 0; i < 5; ++i) *buttons[i] = new QPushButton(QString::fromLatin1(captions[i]), this);
    OKBn->setDefault(true);
    for (QPushButton* button : {CancelBn, OptionsBn, AboutBn, ExitBn}) button->setAutoDefault(true);
}

void TForm1::CreateLogAndStatus() {
    // Only the latest lines: a server that talks without end must not fill
    // the memory through the log.
    DisplayMemo = new TLogView(kMostLogLines, this);
    DisplayMemo->setAccessibleName(QStringLiteral("Log"));
    DisplayMemo->setAccessibleDescription(QStringLiteral("The dialogue with the FTP server"));
    DisplayMemo->verticalScrollBar()->setAccessibleName(QStringLiteral("Scroll the log"));
    DisplayMemo->horizontalScrollBar()->setAccessibleName(QStringLiteral("Scroll the log sideways"));
    QFont bold = DisplayMemo->font();
    bold.setBold(true);
    DisplayMemo->setFont(bold);

    StatusBar1 = new TStatusPanels(this);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setAccessibleName(QStringLiteral("Transfer progress"));

    Timer1 = new QTimer(this);
    Timer1->setInterval(20);
}

// Top to bottom as the controls were made; the list and the log take the room
// a larger window gives.
void TForm1::LayOut() {
    auto* profile = new QGridLayout;
    profile->setColumnStretch(1, 1);
    profile->addWidget(Label2, 0, 0);
    auto* hostRow = new QHBoxLayout;
    hostRow->addWidget(hostcmbox, 1);
    hostRow->addWidget(newbn);
    hostRow->addWidget(deletebn);
    profile->addLayout(hostRow, 0, 1, 1, 2);
    profile->addWidget(Label6, 1, 0);
    profile->addWidget(addressedit, 1, 1);
    profile->addWidget(protocolbox, 1, 2);
    profile->addWidget(Label3, 2, 0);
    profile->addWidget(useredit, 2, 1);
    profile->addWidget(anonyckbox, 2, 2);
    profile->addWidget(Label4, 3, 0);
    profile->addWidget(passedit, 3, 1);
    profile->addWidget(remckbox, 3, 2);

    auto* subDirectory = new QHBoxLayout;
    subDirectory->addWidget(RB2);
    subDirectory->addWidget(dircmbox, 1);
    auto* webAddress = new QHBoxLayout;
    webAddress->addWidget(Label7);
    webAddress->addWidget(weburledit, 1);
    // Beside the address its links come from; the status text keeps its width.
    webAddress->addWidget(CopyLinksBn);

    // Room for the caption (the style's wider minimum would not fit five in
    // the classic width), alike, and no wider than the style makes the widest:
    // a wide window keeps them together in its middle.
    const std::initializer_list<QPushButton*> row = {OKBn, CancelBn, OptionsBn, AboutBn, ExitBn};
    int widest = 0;
    for (QPushButton* button : row)
        widest = std::max({widest, platform::CaptionWidth(button), button->sizeHint().width()});
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* button : row) {
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        button->setMinimumWidth(platform::CaptionWidth(button));
        button->setMaximumWidth(widest);
        buttons->addWidget(button, 1);
    }
    buttons->addStretch();

    auto* content = new QVBoxLayout;
    content->setContentsMargins(kMargin, kMargin / 2, kMargin, kMargin / 2);
    content->setSpacing(4);
    // The list and the log get what the other rows leave, a few lines at least.
    ListView1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    ListView1->setMinimumHeight(ListView1->header()->sizeHint().height() + kMinimumFileRows * RowHeight(*ListView1));
    DisplayMemo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    DisplayMemo->setMinimumHeight(kMinimumLogLines * RowHeight(*DisplayMemo));
    content->addWidget(Label1);
    content->addWidget(ListView1, 2);
    content->addWidget(Label5);
    content->addSpacing(4);
    content->addLayout(profile);
    content->addWidget(RB1);
    content->addLayout(subDirectory);
    content->addLayout(webAddress);
    content->addSpacing(2);
    content->addLayout(buttons);
    content->addWidget(DisplayMemo, 1);

    // The status bar's one line: 19 px, or what the desktop's font needs.
    const int barHeight = StatusBar1->height();
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(2);
    ProgressBar1->setFixedSize(kProgressWidth, barHeight);
    bottom->addWidget(ProgressBar1, 0, Qt::AlignTop);
    bottom->addWidget(StatusBar1, 1);

    auto* window = new QVBoxLayout(this);
    window->setContentsMargins(0, 0, 0, 0);
    window->setSpacing(0);
    window->addLayout(content, 1);
    window->addLayout(bottom);
    // The style's and the font's sizes hold once the controls are polished.
    // Beyond the least that fits, room for a few more rows in the list and
    // the log.
    ensurePolished();
    const int room = kSpareRows * (RowHeight(*ListView1) + RowHeight(*DisplayMemo));
    resize((sizeHint() + QSize(0, room)).expandedTo(kDefaultSize));
    window->activate();
}

void TForm1::CreateClient() {
    FTP = std::make_unique<ftp::TFtpClient>();
    FTP->Timeout = 90;
    FTP->MultiThreaded = false;
    FTP->Port = "ftp";
    FTP->DisplayFileFlag = false;
    FTP->SetBinary(false);
    FTP->SetShareMode(ftp::ftpShareExclusive);
    FTP->Options = {ftp::ftpAcceptLF};
    FTP->AskFeatures = true;  // OPTS UTF8 ON where offered: names go as UTF-8
    FTP->SendChunkSize = ftp::TCustomFtpCli::kProgramChunkSize;
    // Ten showings a second: live to the eye, and a run of small files does
    // not repaint the window for every command and file. Each showing costs
    // about a million instructions (the log, its scroll bar, the status
    // texts' layout); at 25 a second they took 3-5 % of such a run.
    refresh_ = new TRefreshThrottle([this] { ShowClientState(); }, 100, this);
    desktopJob_ = std::make_unique<platform::TDesktopJob>(platform::TDesktopJob::Hooks{
        .cancel = [this] { CancelBnClick(); }, .show = [this] { ShowFromNotification(); }});
    platform::SetQuestionWatch([this](bool waiting) { desktopJob_->Asking(waiting); });
    FTP->OnDisplay = [this](ftp::TCustomFtpCli&, std::string& Msg) { FTPDisplay(Msg); };
    // The run's progress comes through its host; the client's own event has
    // nothing more to show.
    FTP->OnProgress = [](ftp::TCustomFtpCli&, std::int64_t, bool&) {};
    FTP->OnTlsRefused = [this](ftp::TCustomFtpCli&, bool& agreed) { agreed = AgreeToPlainFtp(); };
    // The lock goes with the connection, also when nothing more is logged.
    FTP->OnSessionClosed = [this](ftp::TCustomFtpCli&, std::uint16_t) { refresh_->Request(); };
}

void TForm1::ConnectHandlers() {
    connect(ListView1, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) { ListView1Change(item); });
    // Focus moves change the state of the entry left and of the entry entered.
    connect(ListView1, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem* previous) {
                if (previous) ListView1Change(previous);
                if (current) ListView1Change(current);
            });
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    connect(newbn, &QAbstractButton::clicked, profiles_.get(), &THostProfiles::newbnClick);
    connect(deletebn, &QAbstractButton::clicked, profiles_.get(), &THostProfiles::deletebnClick);
    connect(addressedit, &QLineEdit::editingFinished, this, &TForm1::SplitAddressUrl);
    connect(addressedit, &QLineEdit::textChanged, this, &TForm1::ShowProtocol);
    connect(protocolbox, &QComboBox::currentIndexChanged, this, &TForm1::ShowProtocol);
    // After the profile's own handler (connected first) has loaded the fields.
    connect(hostcmbox, &QComboBox::activated, this, &TForm1::LoadProtocol);
    connect(OKBn, &QPushButton::clicked, this, &TForm1::OKBnClick);
    connect(CancelBn, &QPushButton::clicked, this, &TForm1::CancelBnClick);
    connect(ExitBn, &QPushButton::clicked, this, &TForm1::ExitBnClick);
    dircmbox->OnDropDown = [this] { dircmboxDropDown(); };
    connect(OptionsBn, &QPushButton::clicked, this, &TForm1::OptionsBnClick);
    connect(AboutBn, &QPushButton::clicked, this, &TForm1::AboutBnClick);
    connect(CopyLinksBn, &QToolButton::clicked, desktopJob_.get(), &platform::TDesktopJob::CopyLinks);
}

void TForm1::FormCreate() {
    // The stored extension list decides the ticks, so it comes first.
    profiles_->LoadSettings();
    RestorePlacement();
    LoadProtocol();
    BuildFileList();
    ShowProtocol();
    columns_->Fit();
    Timer1->start();
    ListReady = true;
}

void TForm1::BuildFileList() {
    for (const std::string& path : arguments_) AddFileEntry(path);
}

// Files dropped on the list join it as command-line files would, while no
// run is going and the window's files have not been sent.
void TForm1::AddDroppedFiles(const std::vector<std::string>& files) {
    for (const std::string& path : files) AddFileEntry(path);
    ShowProtocol();
    columns_->Fit();
}

// The list holds these files instead of those it held.
void TForm1::ListFiles(const std::vector<std::string>& files) {
    ListView1->clear();
    files_.clear();
    folderCounts_.clear();
    AddDroppedFiles(files);
}

bool TForm1::AcceptsDroppedFiles() const {
    return !busy_ && OKBn->isEnabled();
}

// The entry is the program's own until it is whole: its ticks change nothing.
// The row is filled in before it joins the list, so that its texts cost the
// list no change notice each.
void TForm1::AddFileEntry(const std::string& path) {
    const QSignalBlocker quiet(ListView1);
    const FileEntry& entry = files_.emplace_back(DescribeArgument(path, txtlist));
    auto* item = new TFileRow;
    item->setFlags(entry.folder ? item->flags() & ~Qt::ItemIsEditable
                                : (item->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
    item->setText(kNameColumn, QString::fromStdString(entry.name));
    item->setIcon(kNameColumn, entry.icon);
    if (!entry.folder) item->setCheckState(kNameColumn, entry.ascii ? Qt::Checked : Qt::Unchecked);
    item->setTextAlignment(kSizeColumn, Qt::AlignRight | Qt::AlignVCenter);
    item->setText(kSizeColumn, QString::fromStdString(SizeColumnText(entry)));
    item->setToolTip(kSizeColumn, QString::fromStdString(SizeToolTip(entry)));
    item->setText(kDateColumn, QString::fromStdString(entry.date));
    // A narrow window may cut the name and the date short.
    item->setToolTip(kNameColumn, item->text(kNameColumn));
    item->setToolTip(kDateColumn, item->text(kDateColumn));
    ListView1->addTopLevelItem(item);
    folderCounts_.emplace_back();
    if (entry.folder) CountFolder(files_.size() - 1, item);
    if (entry.rejected) {
        StatusBar1->SetPanelText(1, entry.rejection);
        platform::Beep();
    }
}

void TForm1::CountFolder(std::size_t entry, QTreeWidgetItem* item) {
    folderCounts_[entry] =
        std::make_unique<TFolderCount>(files_[entry].path, [this, entry, item](const transfer::FolderTree& tree) {
            FileEntry& folder = files_[entry];
            folder.size = tree.totalBytes;
            folder.fileCount = tree.fileCount;
            const QSignalBlocker quiet(ListView1);
            item->setText(kSizeColumn, QString::fromStdString(SizeColumnText(folder)));
            item->setToolTip(kSizeColumn, QString::fromStdString(SizeToolTip(folder)));
            columns_->Fit();
        });
}

// Where the window was on this screen the last time, kept inside the
// screen's free area and no smaller than the window can be.
void TForm1::RestorePlacement() {
    const QScreen* screen = this->screen();
    if (!screen) return;
    const auto& placements = profiles_->WindowPlacements();
    const auto kept = placements.find(ScreenName(*screen));
    if (kept == placements.end()) return;
    const QRect free = screen->availableGeometry();
    QRect placement(kept->second.topLeft(), kept->second.size().expandedTo(minimumSizeHint()).boundedTo(free.size()));
    placement.moveLeft(std::clamp(placement.left(), free.left(), free.right() + 1 - placement.width()));
    placement.moveTop(std::clamp(placement.top(), free.top(), free.bottom() + 1 - placement.height()));
    setGeometry(placement);
}

// The style draws the focus frame once the keyboard has moved the focus; it
// is shown from the start, so the user sees where typing goes.
void TForm1::Timer1Timer() {
    Timer1->stop();
    QWidget* focus = hostcmbox->currentText().isEmpty() ? static_cast<QWidget*>(hostcmbox) : OKBn;
    setAttribute(Qt::WA_KeyboardFocusChange);
    focus->setFocus(Qt::TabFocusReason);
    focus->update();
}

// Keys the focused control leaves alone: Enter presses OK, as a click would;
// Escape leaves.
void TForm1::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (OKBn->isEnabled()) OKBn->click();
            return;
        case Qt::Key_Escape: Leave(); return;
        default: QWidget::keyPressEvent(event);
    }
}

void TForm1::Leave() {
    if (busy_)
        CancelBnClick();
    else
        ExitBnClick();
}

// The desktop's keys for help and for quitting, in every field of the window.
// Ctrl+Q is what Linux desktops quit with, also where the platform's key
// scheme (offscreen, a bare window manager) names none.
void TForm1::CreateShortcuts() {
    connect(new QShortcut(QKeySequence::HelpContents, this), &QShortcut::activated, this, &TForm1::AboutBnClick);
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this), &QShortcut::activated, this, &TForm1::Leave);
}

// The tick is the user's word on the entry's mode.
void TForm1::ListView1Change(QTreeWidgetItem* item) {
    FileEntry& entry = files_[static_cast<std::size_t>(ListView1->indexOfTopLevelItem(item))];
    entry.ascii = item->checkState(kNameColumn) == Qt::Checked;
    if (!ListReady || entry.rejected || entry.folder) return;
    KeepExtensionListInStep(LowerExtension(entry.name), entry.ascii, txtlist);
}

void TForm1::OptionsBnClick() {
    if (ShowOptionsDialog(this, settings::GlobalSettings, txtlist)) MarkAsciiFiles();
}

// The ticks follow the extension list again; rejected entries keep theirs.
void TForm1::MarkAsciiFiles() {
    for (std::size_t i = 0; i < files_.size(); ++i) {
        if (files_[i].rejected || files_[i].folder) continue;
        const bool ascii = ExtInList(LowerExtension(files_[i].name), txtlist);
        ListView1->topLevelItem(static_cast<int>(i))->setCheckState(kNameColumn, ascii ? Qt::Checked : Qt::Unchecked);
    }
}

void TForm1::AboutBnClick() {
    ShowHelpWindow(this);
}

// A fallback icon theme follows the palette (light or dark).
void TForm1::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) platform::UseDesktopIconTheme();
}

void TForm1::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
}

// Runs once, whichever way the window closes.
void TForm1::FormClose() {
    if (closed_) return;
    closed_ = true;
    if (run_) run_->Cancel();
    // Only a window that was on screen has a place to keep.
    std::optional<settings::TScreenPlacement> placement;
    if (isVisible() && screen()) placement = settings::TScreenPlacement{ScreenName(*screen()), normalGeometry()};
    profiles_->SaveSettings(placement);
    SaveProtocol();
    // A blocking call waiting inside a handler gives up once this is set.
    platform::SetTerminated(true);
}

}  // namespace app
