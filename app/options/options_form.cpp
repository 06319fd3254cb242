/*
 * Builds the dialog and carries values both ways: the options and the extension list go into the
 * controls, the user edits only the controls, and after OK they are read back. ShowOptionsDialog
 * runs one such round: construct, CopyIn, exec, then CopyOut if accepted. The list widget itself
 * holds the extensions while they are edited. The buttons and the keys caught by eventFilter both
 * end in addbnClick and removebnClick, so mouse and keyboard follow the same rules.
 */
#include "app/options/options_form.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>

#include <memory>

namespace app {
namespace {

QFrame* HorizontalRule(QWidget* parent) {
    auto* rule = new QFrame(parent);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    return rule;
}

// No button may turn into the default one when it takes the focus, or Enter
// would close the dialog.
QPushButton* PlainButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

// A disabled box takes the colour of the window behind it (the menu colour)
// instead of the field colour, in whatever palette the desktop has.
void DisabledLikeTheWindow(QLineEdit* edit) {
    // This is a copy, without effect until it is set back. Only the Disabled group changes, so an
    // enabled box keeps its field colour.
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Disabled, QPalette::Base, palette.color(QPalette::Disabled, QPalette::Window));
    edit->setPalette(palette);
}

// Qt reports the main key (Return) and the keypad's (Enter) as different keys.
bool IsEnter(const QKeyEvent& key) {
    return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
}

}  // namespace

// CreateControls must come first, as the next steps use the pointers it sets. adjustSize precedes
// the centring, which needs the final size: a 400 by 500 dialog centred on (960, 540) has its
// corner at (760, 290).
TOptionsFm::TOptionsFm(QWidget* owner) : QDialog(owner) {
    setWindowTitle("Options");
    CreateControls();
    LayOut();
    SetTabOrder();
    Connect();
    FormCreate();
    adjustSize();
    // Qt centres a dialog on its owner when it is shown; one of its own is
    // centred on the screen from the start.
    if (const QScreen* screen = this->screen(); screen && !owner)
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

// Each control gets the dialog as parent, so Qt deletes it with the dialog and the member pointers
// own nothing.
void TOptionsFm::CreateControls() {
    Label3 = new QLabel("&Files with extensions listed here will be sent in ", this);
    Label4 = new QLabel("ascii mode", this);
    extlist = new QListWidget(this);
    extlist->setSelectionMode(QAbstractItemView::ExtendedSelection);
    extlist->setAccessibleName("Extensions sent in ascii mode");
    Label3->setBuddy(extlist);
    extedit = new QLineEdit(this);
    extedit->setAccessibleName("New extension");
    addbn = PlainButton("&Add", this);
    removebn = PlainButton("&Remove", this);
    pasvckbox = new QCheckBox("Use &passive transfer mode", this);
    encryptioncombo = new QComboBox(this);
    // The position of a text is its value: CopyIn and CopyOut cast between index and
    // settings::TEncryption. Reordering the texts without the enum would silently change what a
    // choice means.
    encryptioncombo->addItems({"Use TLS when the server offers it", "Require TLS", "Plain FTP only"});
    encryptioncombo->setAccessibleName("Encryption");
    // The drop-down list is a widget of its own and does not take the box's accessible name.
    encryptioncombo->view()->setAccessibleName("Encryption choices");
    encryptionlabel = new QLabel("&Encryption:", this);
    encryptionlabel->setBuddy(encryptioncombo);
    existingcombo = new QComboBox(this);
    // Tied by position to settings::TExistingFiles in the same way; a new choice needs its enum
    // value at the same index.
    existingcombo->addItems(
        {"Replace it", "Ask", "Skip it", "Resume it when it is shorter", "Replace it when different"});
    existingcombo->setAccessibleName("When a file exists on the server");
    existingcombo->view()->setAccessibleName("Choices for a file that exists on the server");
    existinglabel = new QLabel("When a file exists on the &server:", this);
    existinglabel->setBuddy(existingcombo);
    connectionsspin = new QSpinBox(this);
    // The range also bounds what CopyIn sets: a value outside it becomes the nearest limit, and
    // CopyOut then returns that limit.
    connectionsspin->setRange(settings::kConnectionsLowest, settings::kConnectionsHighest);
    connectionsspin->setAccessibleName("Files sent at once");
    connectionslabel = new QLabel("Send &up to", this);
    connectionslabel->setBuddy(connectionsspin);
    connectionsunit = new QLabel("files at once", this);
    fwCkBox = new QCheckBox("Use fire&wall", this);
    fwhostlabel = new QLabel("&Host:", this);
    fwhostedit = new QLineEdit(this);
    fwportlabel = new QLabel("Por&t:", this);
    fwportedit = new QLineEdit(this);
    // Narrow: room for a port number and a little more, plus the frame.
    fwportedit->setFixedWidth(fwportedit->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 12);
    DisabledLikeTheWindow(fwhostedit);
    DisabledLikeTheWindow(fwportedit);
    fwhostlabel->setBuddy(fwhostedit);
    fwportlabel->setBuddy(fwportedit);
    Exitckbox = new QCheckBox("E&xit when file transfer completed", this);
    temporarynameckbox = new QCheckBox("Upload under a te&mporary name, renamed once complete", this);
    keeptimesckbox = new QCheckBox("&Keep the files' modification times on the server", this);
    OK = PlainButton("&OK", this);
    Cancel = PlainButton("&Cancel", this);
}

void TOptionsFm::LayOut() {
    auto* extensionButtons = new QVBoxLayout;
    extensionButtons->addWidget(extedit);
    extensionButtons->addWidget(addbn);
    extensionButtons->addWidget(removebn);
    extensionButtons->addStretch();

    auto* extensions = new QHBoxLayout;
    // Six text heights, for instance 96 pixels for a 16-pixel font; a longer list scrolls instead
    // of making the dialog taller.
    extlist->setFixedHeight(extlist->fontMetrics().height() * 6);
    extensions->addWidget(extlist, 1);
    extensions->addLayout(extensionButtons);

    auto* firewall = new QHBoxLayout;
    firewall->addWidget(fwhostlabel);
    firewall->addWidget(fwhostedit, 1);
    firewall->addSpacing(8);
    firewall->addWidget(fwportlabel);
    firewall->addWidget(fwportedit);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OK);
    buttons->addWidget(Cancel);

    auto* column = new QVBoxLayout(this);
    // Holds the dialog at the layout's preferred size, so the user cannot resize it.
    column->setSizeConstraint(QLayout::SetFixedSize);
    column->setSpacing(6);
    column->addWidget(Label3);
    column->addWidget(Label4);
    column->addLayout(extensions);
    column->addWidget(HorizontalRule(this));
    column->addWidget(pasvckbox);
    // The two choices' boxes line up in one column.
    auto* choices = new QGridLayout;
    choices->addWidget(encryptionlabel, 0, 0);
    choices->addWidget(encryptioncombo, 0, 1);
    choices->addWidget(existinglabel, 1, 0);
    choices->addWidget(existingcombo, 1, 1);
    choices->setColumnStretch(1, 1);
    column->addLayout(choices);
    auto* connections = new QHBoxLayout;
    connections->addWidget(connectionslabel);
    connections->addWidget(connectionsspin);
    connections->addWidget(connectionsunit);
    connections->addStretch();
    column->addLayout(connections);
    column->addWidget(HorizontalRule(this));
    column->addWidget(fwCkBox);
    column->addLayout(firewall);
    column->addWidget(HorizontalRule(this));
    column->addWidget(temporarynameckbox);
    column->addWidget(keeptimesckbox);
    column->addWidget(Exitckbox);
    column->addWidget(HorizontalRule(this));
    column->addLayout(buttons);
}

// Top to bottom and left to right, as the controls are on screen.
void TOptionsFm::SetTabOrder() {
    // A new control that takes the focus needs its place here as well as in LayOut; neither
    // follows from the other.
    QWidget* const order[] = {extlist,
                              extedit,
                              addbn,
                              removebn,
                              pasvckbox,
                              encryptioncombo,
                              existingcombo,
                              connectionsspin,
                              fwCkBox,
                              fwhostedit,
                              fwportedit,
                              temporarynameckbox,
                              keeptimesckbox,
                              Exitckbox,
                              OK,
                              Cancel};
    // Each call links one neighbouring pair, 15 links for the 16 controls. They must run front to
    // back, because each continues the chain the previous one built.
    for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

void TOptionsFm::Connect() {
    connect(addbn, &QPushButton::clicked, this, [this] { addbnClick(); });
    connect(removebn, &QPushButton::clicked, this, [this] { removebnClick(); });
    // toggled also fires when code changes the box, unlike clicked, so CopyIn's setChecked updates
    // the host and port fields too.
    connect(fwCkBox, &QCheckBox::toggled, this, [this] { fwCkBoxClick(); });
    connect(OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The filter sees the keys of these two controls before they do, which lets eventFilter take
    // Enter and Delete.
    extedit->installEventFilter(this);
    extlist->installEventFilter(this);
}

void TOptionsFm::FormCreate() {
    // A new check box is unchecked, and setting it to unchecked again emits no toggled. Without
    // this call the firewall fields would stay enabled when CopyIn brings UseFirewall as false.
    fwCkBoxClick();
}

void TOptionsFm::CopyIn(const settings::TGlobalSettings& options, const settings::TExtensionList& txtlist) {
    // Clearing first lets a second call replace the entries instead of adding to them.
    extlist->clear();
    for (const std::string& extension : txtlist) extlist->addItem(QString::fromStdString(extension));
    extlist->setCurrentRow(-1);
    fwCkBox->setChecked(options.UseFirewall);
    // Both texts are set even if the firewall is off; a disabled field still accepts text from
    // code.
    fwhostedit->setText(QString::fromStdString(options.FirewallHost));
    fwportedit->setText(QString::fromStdString(options.FirewallPort));
    pasvckbox->setChecked(options.UsePassive);
    encryptioncombo->setCurrentIndex(static_cast<int>(options.Encryption));
    existingcombo->setCurrentIndex(static_cast<int>(options.ExistingFiles));
    connectionsspin->setValue(options.Connections);
    Exitckbox->setChecked(options.ExitWhenDone);
    temporarynameckbox->setChecked(options.TemporaryNames);
    keeptimesckbox->setChecked(options.KeepTimes);
}

void TOptionsFm::CopyOut(settings::TGlobalSettings& options, settings::TExtensionList& txtlist) const {
    // The caller's list is replaced whole, in the order of the rows, so removed entries vanish and
    // new ones come last.
    txtlist.clear();
    for (int row = 0; row < extlist->count(); ++row) txtlist.push_back(extlist->item(row)->text().toStdString());
    options.UseFirewall = fwCkBox->isChecked();
    options.FirewallHost = fwhostedit->text().toStdString();
    options.FirewallPort = fwportedit->text().toStdString();
    options.UsePassive = pasvckbox->isChecked();
    options.Encryption = static_cast<settings::TEncryption>(encryptioncombo->currentIndex());
    options.ExistingFiles = static_cast<settings::TExistingFiles>(existingcombo->currentIndex());
    options.Connections = connectionsspin->value();
    options.ExitWhenDone = Exitckbox->isChecked();
    options.TemporaryNames = temporarynameckbox->isChecked();
    options.KeepTimes = keeptimesckbox->isChecked();
}

void TOptionsFm::addbnClick() {
    // An empty field adds nothing. Other text goes in exactly as typed, with no trimming and no
    // check for an entry already there.
    if (extedit->text().isEmpty()) return;
    extlist->addItem(extedit->text());
    extedit->clear();
}

// Only the entry with the focus goes, however many are highlighted; with no
// current entry nothing is removed.
void TOptionsFm::removebnClick() {
    const int row = extlist->currentRow();
    if (row < 0) return;
    // takeItem only detaches the item and hands it over, so it must be deleted here. With txt, htm
    // and pas listed and row 1 current, htm goes.
    delete extlist->takeItem(row);
    // Qt makes a neighbouring entry current after a removal. Resetting it keeps a second click on
    // Remove from taking that neighbour too; NoUpdate leaves the highlighting alone.
    extlist->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

// The firewall host and port are only editable while the firewall is in use;
// disabled, they keep their texts.
void TOptionsFm::fwCkBoxClick() {
    // The state is read from the box, not passed in, so the direct call from FormCreate and the
    // signal work alike.
    const bool inUse = fwCkBox->isChecked();
    for (QLineEdit* edit : {fwhostedit, fwportedit}) edit->setEnabled(inUse);
}

bool TOptionsFm::exteditKeyPress(const QKeyEvent& key) {
    // False leaves the key to the field, so ordinary typing goes on. Enter counts as handled even
    // when the field is empty and nothing is added.
    if (!IsEnter(key)) return false;
    addbnClick();
    return true;
}

bool TOptionsFm::extlistKeyDown(const QKeyEvent& key) {
    // Only the list's Delete key comes here; in the extension field it still erases text.
    if (key.key() != Qt::Key_Delete) return false;
    removebnClick();
    return true;
}

bool TOptionsFm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        // The cast relies on the type check above: only key events carry this type.
        const auto& key = static_cast<const QKeyEvent&>(*event);
        // Returning true ends the event here, so the control never sees the key. Unhandled keys
        // and other events go on to QDialog.
        if (watched == extedit && exteditKeyPress(key)) return true;
        if (watched == extlist && extlistKeyDown(key)) return true;
    }
    return QDialog::eventFilter(watched, event);
}

bool ShowOptionsDialog(QWidget* owner, settings::TGlobalSettings& options, settings::TExtensionList& txtlist) {
    // Deleting the dialog here also takes it off its owner's list of children, so the owner does
    // not delete it again.
    const auto dialog = std::make_unique<TOptionsFm>(owner);
    dialog->CopyIn(options, txtlist);
    // exec blocks until the dialog is closed and only hides it, so the controls can still be read
    // below.
    const bool pressedOK = dialog->exec() == QDialog::Accepted;
    // After Cancel this is skipped, leaving options and txtlist exactly as they were passed in.
    if (pressedOK) dialog->CopyOut(options, txtlist);
    return pressedOK;
}

}  // namespace app
