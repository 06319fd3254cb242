/*
 * Builds and runs a modal help dialog. The constructor creates the controls, arranges them, wires
 * their clicks and recolours the window, and fixes the size last, because the size hint depends on
 * the finished layout. A click on a link reaches a handler that passes a path or an address to the
 * desktop's opener, while the button ends the modal loop. ShowHelpWindow holds the dialog for the
 * length of one exec call and supplies the picture, which the constructor leaves empty.
 */
#include "app/about/about_form.h"

#include "app/about/help_links.h"
#include "app/about/link_label.h"
#include "app/about/readme_location.h"
#include "platform/desktop/dialogs.h"
#include "platform/desktop/shell_open.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <initializer_list>
#include <memory>

namespace app {
namespace {

// The smallest size, not the final one: the constructor takes the larger value in each direction,
// so a size hint of 340 by 200 gives a window of 340 by 239.
constexpr QSize ClientArea(300, 239);
constexpr int IconSide = 37;
// The name stands out from the text around it: 10 points beside 8.
constexpr qreal TitleScale = 1.25;

// One row of words and links, left to right, packed to the left.
QHBoxLayout* Row(std::initializer_list<QLabel*> labels) {
    // Made without a parent; addLayout in LayOut hands it to the column, which then owns it.
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    for (QLabel* label : labels) row->addWidget(label);
    row->addStretch();
    return row;
}

}  // namespace

TAboutFm::TAboutFm(QWidget* owner) : QDialog(owner) {
    setWindowTitle("Help");
    // Must come first: LayOut and Connect use the control pointers, which are null until this has
    // run.
    CreateControls();
    LayOut();
    Connect();
    Paint();
    // A fixed frame, as large as the desktop's font needs.
    setFixedSize(sizeHint().expandedTo(ClientArea));
    // Qt centres it on its owner when it is shown; one without an owner is
    // centred on the screen from the start.
    if (const QScreen* screen = this->screen(); screen && !owner)
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

void TAboutFm::CreateControls() {
    // Every control gets a parent here, so Qt deletes it with the dialog and the pointers need no
    // clean-up.
    Image1 = new QLabel(this);
    Image1->setFixedSize(IconSide, IconSide);
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setAccessibleName("Dravik icon");
    Label1 = new QLabel("Dravik", this);
    QFont title = Label1->font();
    title.setBold(true);
    title.setPointSizeF(title.pointSizeF() * TitleScale);
    Label1->setFont(title);
    Label2 = new QLabel("2.0 ", this);
    Label2->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    Label3 = new QLabel("Sends your files to an FTP server.", this);

    Label5 = new QLabel("See", this);
    // Qt's default Tab order is the order of creation, so the links are made in the order they
    // stand in the window, with the button last. Moving one of these lines changes where Tab goes.
    Label4 = new TLinkLabel(ReadmeName, this);
    Label18 = new QLabel("Get", this);
    Label19 = new TLinkLabel("Help", this);
    Label21 = new QLabel("online", this);
    Label13 = new QLabel("Read", this);
    Label14 = new TLinkLabel("Frequently Asked Questions (FAQ)", this);
    Label15 = new QLabel("online", this);
    Label8 = new QLabel("Visit", this);
    Label9 = new TLinkLabel(help_links::HomePage, this);
    Label10 = new QLabel("for update", this);
    Label11 = new QLabel("Any comments please send to", this);
    Label7 = new TLinkLabel(help_links::MailAddress, this);

    Bevel6 = new QFrame(this);
    Bevel6->setFrameShape(QFrame::Box);
    Bevel6->setFrameShadow(QFrame::Sunken);
    OKBn = new QPushButton("Close", Bevel6);
    OKBn->setFlat(true);
    // Enter closes it, as before the links took the focus; Tab reaches them.
    OKBn->setDefault(true);
    // Focus set before the window is shown still counts once it appears. Without it the first link
    // in the Tab order would get the focus, and Enter would open that link instead of closing the
    // window.
    OKBn->setFocus();
}

void TAboutFm::LayOut() {
    auto* title = new QHBoxLayout;
    title->setSpacing(6);
    title->addWidget(Label1, 0, Qt::AlignBottom);
    title->addWidget(Label2, 0, Qt::AlignBottom);
    title->addStretch();

    auto* heading = new QVBoxLayout;
    heading->setSpacing(2);
    heading->addLayout(title);
    heading->addWidget(Label3);

    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(Image1, 0, Qt::AlignTop);
    // The stretch of 1 gives the heading all the width that the fixed-size icon leaves.
    top->addLayout(heading, 1);

    // Passing Bevel6 makes this the frame's own layout, so the frame sizes itself around the
    // button, which is its child.
    auto* close = new QHBoxLayout(Bevel6);
    close->setContentsMargins(2, 2, 2, 2);
    close->addWidget(OKBn);

    // Passing this makes the column the dialog's layout, from which sizeHint in the constructor is
    // worked out.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);
    column->addLayout(top);
    column->addSpacing(6);
    column->addLayout(Row({Label5, Label4}));
    column->addLayout(Row({Label18, Label19, Label21}));
    column->addLayout(Row({Label13, Label14, Label15}));
    column->addLayout(Row({Label8, Label9, Label10}));
    column->addLayout(Row({Label11, Label7}));
    // Takes up the spare height when ClientArea is taller than the content, which keeps the button
    // at the bottom.
    column->addStretch();
    column->addWidget(Bevel6, 0, Qt::AlignHCenter);
}

void TAboutFm::Connect() {
    connect(OKBn, &QPushButton::clicked, this, [this] { OKBnClick(); });
    // The links report through a plain callback, not a signal. They are children of the dialog, so
    // none of them outlives the this it captures.
    Label4->OnClick = [this] { Label4Click(); };
    Label19->OnClick = [this] { Label19Click(); };
    Label14->OnClick = [this] { Label14Click(); };
    Label9->OnClick = [this] { Label9Click(); };
    Label7->OnClick = [this] { Label7Click(); };
}

// The whole window in the tooltip colours; the links keep the link colour.
void TAboutFm::Paint() {
    QPalette palette = this->palette();
    // The roles written here differ from the tooltip roles read, so the order of these four lines
    // does not matter.
    palette.setColor(QPalette::Window, palette.color(QPalette::ToolTipBase));
    palette.setColor(QPalette::WindowText, palette.color(QPalette::ToolTipText));
    palette.setColor(QPalette::Button, palette.color(QPalette::ToolTipBase));
    palette.setColor(QPalette::ButtonText, palette.color(QPalette::ToolTipText));
    // Child widgets inherit this palette, but a link has set a WindowText of its own, which
    // outranks the inherited one.
    setPalette(palette);
    setAutoFillBackground(true);
}

void TAboutFm::OKBnClick() {
    // Hides the dialog and makes exec in ShowHelpWindow return; the result code is not used there.
    accept();
}

void TAboutFm::Label4Click() {
    // Looked up at each click, so a file added or removed while the window is open is noticed. An
    // empty result means not found; the message then leaves the help window open.
    const QString readme = FindReadme(QCoreApplication::applicationDirPath());
    if (readme.isEmpty()) {
        platform::ShowMessage("Readme.txt file is missing", this);
        return;
    }
    platform::ShellOpen(readme.toStdString());
}

void TAboutFm::Label19Click() {
    platform::ShellOpen(help_links::OnlineHelp);
}

void TAboutFm::Label14Click() {
    platform::ShellOpen(help_links::Faq);
}

void TAboutFm::Label9Click() {
    // The same constant is the link's visible text, so what is shown and what is opened cannot
    // drift apart.
    platform::ShellOpen(help_links::HomePage);
}

void TAboutFm::Label7Click() {
    // The label shows the bare address; the link opened here carries the mailto: scheme, which
    // leads the desktop to a mail program.
    platform::ShellOpen(help_links::MailLink);
}

void ShowHelpWindow(QWidget* owner) {
    // With an owner alone the dialog would live until the owner is deleted, and each opening would
    // add another. The unique_ptr deletes it on return.
    const auto window = std::make_unique<TAboutFm>(owner);
    // Can be set after the constructor has fixed the window size, because Image1 has a fixed size
    // of its own. Without a window icon the pixmap is null and the square stays blank.
    window->Image1->setPixmap(QApplication::windowIcon().pixmap(QSize(IconSide, IconSide)));
    window->exec();
}

}  // namespace app
