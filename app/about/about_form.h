#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

namespace app {

class TLinkLabel;

// The Help window: the program's icon, name and version, a notice line, and
// links to the read-me, the online help, the FAQ, the home page and the
// author's mail address, each opened through the desktop.
class TAboutFm final : public QDialog {
public:
    explicit TAboutFm(QWidget* owner = nullptr);

    // Controls, top to bottom.
    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label5 = nullptr;
    TLinkLabel* Label4 = nullptr;
    QLabel* Label18 = nullptr;
    TLinkLabel* Label19 = nullptr;
    QLabel* Label21 = nullptr;
    QLabel* Label13 = nullptr;
    TLinkLabel* Label14 = nullptr;
    QLabel* Label15 = nullptr;
    QLabel* Label8 = nullptr;
    TLinkLabel* Label9 = nullptr;
    QLabel* Label10 = nullptr;
    QLabel* Label11 = nullptr;
    TLinkLabel* Label7 = nullptr;
    QFrame* Bevel6 = nullptr;
    QPushButton* OKBn = nullptr;

    // Handlers.
    void OKBnClick();
    void Label4Click();   // the read-me
    void Label19Click();  // online help
    void Label14Click();  // FAQ
    void Label9Click();   // home page
    void Label7Click();   // mail

private:
    void CreateControls();
    void LayOut();
    void Connect();
    void Paint();
};

// What the main window's Help button does: a fresh help window owned by
// owner, showing the application's window icon, shown modally and gone when
// this returns.
void ShowHelpWindow(QWidget* owner);

}  // namespace app
