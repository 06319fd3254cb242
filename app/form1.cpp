#include "app/form1.h"

#include "app/about/about_form.h"
#include "app/file_list.h"
#include "ftp/ftpcli.h"
#include "platform/dialogs.h"
#include "platform/message_loop.h"
#include "platform/shell_info.h"
#include "settings/host_profiles.h"
#include "settings/options/options_form.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>

namespace app {
namespace {

constexpr int kClientWidth = 373;
constexpr int kClientHeight = 423;

QLabel* MakeLabel(QWidget* parent, const char* text, int x, int y) {
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->move(x, y);
    label->adjustSize();
    return label;
}

// The desktop's own UI font, at a size the fixed layout was drawn for.
QFont WindowFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(9);
    return font;
}

}  // namespace

TForm1::TForm1(std::vector<std::string> arguments, QWidget* parent)
    : QWidget(parent), arguments_(std::move(arguments)) {
    setWindowTitle(QStringLiteral("Dravik"));
    setFont(WindowFont());
    setFixedSize(kClientWidth, kClientHeight);
    platform::UseDesktopIconTheme();
    CreateListControls();
    CreateProfileControls();
    CreateButtons();
    CreateLogAndStatus();
    CreateClient();
    profiles_ = std::make_unique<settings::THostProfiles>(
        settings::TProfileControls{hostcmbox, addressedit, useredit, passedit, anonyckbox, remckbox,
                                   RB1, RB2, dircmbox, &txtlist, &encode1});
    profiles_->OnPasswordNote = [this](const std::string& note) { StatusBar1->SetPanelText(1, note); };
    ConnectHandlers();
    FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::CreateListControls() {
    Label1 = MakeLabel(this, "Send File(s):", 8, 5);

    ListView1 = new QTreeWidget(this);
    ListView1->setGeometry(8, 21, 357, 114);
    ListView1->setColumnCount(3);
    ListView1->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Size"), QStringLiteral("Date")});
    ListView1->headerItem()->setTextAlignment(kSizeColumn, Qt::AlignRight | Qt::AlignVCenter);
    ListView1->setColumnWidth(kNameColumn, 123);
    // Sizes are 64-bit: the column is widened when ten digits would not fit.
    ListView1->setColumnWidth(kSizeColumn,
                              std::max(75, ListView1->fontMetrics().horizontalAdvance(QString(10, '0')) + 18));
    ListView1->setColumnWidth(kDateColumn, 70);
    ListView1->header()->setSectionsClickable(false);
    // The date column keeps its width but may use the room right of it.
    ListView1->header()->setStretchLastSection(true);
    ListView1->setRootIsDecorated(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setIconSize(QSize(16, 16));
    ListView1->setTextElideMode(Qt::ElideRight);

    Label5 = MakeLabel(this, "(File(s) checked will be sent in ascii mode)", 8, 138);
}

void TForm1::CreateProfileControls() {
    Label2 = MakeLabel(this, "To Remote Host:", 8, 160);
    hostcmbox = new QComboBox(this);
    hostcmbox->setEditable(true);
    hostcmbox->setInsertPolicy(QComboBox::NoInsert);
    hostcmbox->setGeometry(106, 156, 198, 22);
    hostcmbox->setToolTip(QStringLiteral("Enter a profile name here"));

    newbn = new QToolButton(this);
    newbn->setGeometry(310, 156, 24, 22);
    newbn->setIcon(QIcon::fromTheme(QStringLiteral("document-new")));
    newbn->setToolTip(QStringLiteral("New profile"));
    deletebn = new QToolButton(this);
    deletebn->setGeometry(338, 156, 24, 22);
    deletebn->setIcon(QIcon::fromTheme(QStringLiteral("edit-delete")));
    deletebn->setToolTip(QStringLiteral("Delete profile"));

    Label6 = MakeLabel(this, "Address:", 8, 185);
    addressedit = new QLineEdit(this);
    addressedit->setGeometry(106, 181, 256, 22);
    addressedit->setToolTip(QStringLiteral("FTP server address"));

    Label3 = MakeLabel(this, "Username:", 8, 210);
    useredit = new QLineEdit(this);
    useredit->setGeometry(106, 206, 140, 22);
    anonyckbox = new QCheckBox(QStringLiteral("anonymous"), this);
    anonyckbox->setGeometry(254, 207, 115, 20);

    Label4 = MakeLabel(this, "Password:", 8, 235);
    passedit = new QLineEdit(this);
    passedit->setGeometry(106, 231, 140, 22);
    passedit->setEchoMode(QLineEdit::Password);
    passedit->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));  // "*"
    remckbox = new QCheckBox(QStringLiteral("save password"), this);
    remckbox->setGeometry(254, 232, 115, 20);

    RB1 = new QRadioButton(QStringLiteral("in default login directory"), this);
    RB1->setGeometry(8, 256, 250, 20);
    RB1->setChecked(true);
    RB2 = new QRadioButton(QStringLiteral("in Sub-directory:"), this);
    RB2->setGeometry(8, 279, 130, 20);
    dircmbox = new TDropDownComboBox(this);
    dircmbox->setEditable(true);
    dircmbox->setInsertPolicy(QComboBox::NoInsert);
    dircmbox->setGeometry(140, 278, 222, 22);
    dircmbox->setMaxVisibleItems(10);
    dircmbox->setToolTip(QStringLiteral("Key in a directory or drop down to select from the remote host"));
    dircmbox->setEnabled(false);
}

void TForm1::CreateButtons() {
    const char* captions[] = {"OK", "Cancel", "Options", "Help", "Exit"};
    QPushButton** buttons[] = {&OKBn, &CancelBn, &OptionsBn, &AboutBn, &ExitBn};
    for (int i = 0; i < 5; ++i) {
        *buttons[i] = new QPushButton(QString::fromLatin1(captions[i]), this);
        (*buttons[i])->setGeometry(8 + i * 72, 307, 67, 25);
        (*buttons[i])->setAutoDefault(false);
    }
}

void TForm1::CreateLogAndStatus() {
    DisplayMemo = new QPlainTextEdit(this);
    DisplayMemo->setGeometry(8, 339, 357, 61);
    DisplayMemo->setReadOnly(true);
    DisplayMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    DisplayMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QFont bold = DisplayMemo->font();
    bold.setBold(true);
    DisplayMemo->setFont(bold);
    QPalette navy = DisplayMemo->palette();
    navy.setColor(QPalette::Text, QColor(0, 0, 128));
    DisplayMemo->setPalette(navy);

    // 19 px, or what a line of the desktop's font needs.
    StatusBar1 = new TStatusPanels(this);
    const int barHeight = std::max(19, StatusBar1->sizeHint().height());
    StatusBar1->setGeometry(122, kClientHeight - barHeight, kClientWidth - 122, barHeight);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setGeometry(0, kClientHeight - barHeight, 120, barHeight);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);

    Timer1 = new QTimer(this);
    Timer1->setInterval(20);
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
    // Measured on loopback against 16 and 256 KiB: 64 KiB sends fastest for
    // the least CPU (bench/upload).
    FTP->SendChunkSize = 64 * 1024;
    FTP->OnDisplay = [this](ftp::TCustomFtpCli&, std::string& Msg) { FTPDisplay(Msg); };
    FTP->OnProgress = [this](ftp::TCustomFtpCli&, std::int64_t Count, bool&) { FTPProgress(Count); };
}

void TForm1::ConnectHandlers() {
    connect(ListView1, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem* item) { ListView1Change(item); });
    // Focus moves change the state of the entry left and of the entry entered.
    connect(ListView1, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem* previous) {
                if (previous) ListView1Change(previous);
                if (current) ListView1Change(current);
            });
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    connect(newbn, &QAbstractButton::clicked, profiles_.get(), &settings::THostProfiles::newbnClick);
    connect(deletebn, &QAbstractButton::clicked, profiles_.get(),
            &settings::THostProfiles::deletebnClick);
    connect(addressedit, &QLineEdit::editingFinished, this, &TForm1::SplitAddressUrl);
    connect(OKBn, &QPushButton::clicked, this, &TForm1::OKBnClick);
    connect(CancelBn, &QPushButton::clicked, this, &TForm1::CancelBnClick);
    connect(ExitBn, &QPushButton::clicked, this, &TForm1::ExitBnClick);
    dircmbox->OnDropDown = [this] { dircmboxDropDown(); };
    connect(OptionsBn, &QPushButton::clicked, this, &TForm1::OptionsBnClick);
    connect(AboutBn, &QPushButton::clicked, this, &TForm1::AboutBnClick);
}

void TForm1::FormCreate() {
    // The stored extension list decides the ticks, so it comes first.
    profiles_->LoadSettings();
    BuildFileList();
    Timer1->start();
    ListReady = true;
}

void TForm1::BuildFileList() {
    for (const std::string& path : arguments_) {
        const FileEntry entry = DescribeArgument(path, txtlist);
        auto* item = new QTreeWidgetItem(ListView1);
        item->setFlags((item->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
        item->setText(kNameColumn, QString::fromStdString(entry.name));
        item->setIcon(kNameColumn, entry.icon);
        item->setCheckState(kNameColumn, entry.ascii ? Qt::Checked : Qt::Unchecked);
        item->setTextAlignment(kSizeColumn, Qt::AlignRight | Qt::AlignVCenter);
        item->setText(kSizeColumn, QString::fromStdString(entry.size));
        item->setText(kDateColumn, QString::fromStdString(entry.date));
        // The narrow columns may cut the name and the date short.
        item->setToolTip(kNameColumn, item->text(kNameColumn));
        item->setToolTip(kDateColumn, item->text(kDateColumn));
        if (entry.rejected()) {
            StatusBar1->SetPanelText(1, entry.rejection);
            platform::Beep();
        }
    }
}

bool TForm1::IsRejected(const QTreeWidgetItem* item) {
    return item->text(kSizeColumn).isEmpty();
}

void TForm1::Timer1Timer() {
    Timer1->stop();
    if (!hostcmbox->currentText().isEmpty())
        OKBn->setFocus();
    else
        hostcmbox->setFocus();
}

void TForm1::ListView1Change(QTreeWidgetItem* item) {
    if (!ListReady || IsRejected(item)) return;
    KeepExtensionListInStep(LowerExtension(item->text(kNameColumn).toStdString()),
                            item->checkState(kNameColumn) == Qt::Checked, txtlist);
}

void TForm1::OptionsBnClick() {
    if (settings::ShowOptionsDialog(this, settings::GlobalSettings, txtlist)) MarkAsciiFiles();
}

// The ticks follow the extension list again; rejected entries keep theirs.
void TForm1::MarkAsciiFiles() {
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = ListView1->topLevelItem(i);
        if (IsRejected(item)) continue;
        const bool ascii = ExtInList(LowerExtension(item->text(kNameColumn).toStdString()), txtlist);
        item->setCheckState(kNameColumn, ascii ? Qt::Checked : Qt::Unchecked);
    }
}

void TForm1::AboutBnClick() {
    ShowHelpWindow(this);
}

void TForm1::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
}

// Runs once, whichever way the window closes.
void TForm1::FormClose() {
    if (closed_) return;
    closed_ = true;
    profiles_->SaveSettings();
    // A blocking call waiting inside a handler gives up once this is set.
    platform::SetTerminated(true);
}

}  // namespace app
