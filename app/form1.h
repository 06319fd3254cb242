#pragma once

#include "app/drop_down_combo_box.h"
#include "app/status_bar.h"
#include "encode/encode.h"
#include "settings/global_settings.h"

#include <QWidget>

#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTimer;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace app {

// The main window: the list of files given on the command line, the host
// profile, the log, and the buttons that send the files.
class TForm1 final : public QWidget {
public:
    // One list entry per argument, in order; each argument is a full path.
    explicit TForm1(std::vector<std::string> arguments, QWidget* parent = nullptr);
    ~TForm1() override;

    // Controls, named by role and kind.
    QLabel* Label1 = nullptr;
    QTreeWidget* ListView1 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label2 = nullptr;
    QComboBox* hostcmbox = nullptr;
    QToolButton* newbn = nullptr;
    QToolButton* deletebn = nullptr;
    QLabel* Label6 = nullptr;
    QLineEdit* addressedit = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* useredit = nullptr;
    QCheckBox* anonyckbox = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* passedit = nullptr;
    QCheckBox* remckbox = nullptr;
    QRadioButton* RB1 = nullptr;
    QRadioButton* RB2 = nullptr;
    TDropDownComboBox* dircmbox = nullptr;
    QPushButton* OKBn = nullptr;
    QPushButton* CancelBn = nullptr;
    QPushButton* OptionsBn = nullptr;
    QPushButton* AboutBn = nullptr;
    QPushButton* ExitBn = nullptr;
    QPlainTextEdit* DisplayMemo = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    TStatusPanels* StatusBar1 = nullptr;
    QTimer* Timer1 = nullptr;

    // Hidden lists: the listing just fetched, the directory texts listed so
    // far, and the extensions sent in ASCII mode.
    std::vector<std::string> templist;
    std::vector<std::string> dir_record;
    settings::TExtensionList txtlist{".txt"};

    encode::Tencode encode1;

    // Set once the list is built: from then on a tick is the user's.
    bool ListReady = false;

    // Handlers.
    void FormCreate();
    void Timer1Timer();
    void ListView1Change(QTreeWidgetItem* item);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateListControls();
    void CreateProfileControls();
    void CreateButtons();
    void CreateLogAndStatus();
    void ConnectHandlers();
    void BuildFileList();
    void FormClose();

    // Size is the first sub-item; it is empty for a rejected entry.
    static bool IsRejected(const QTreeWidgetItem* item);

    std::vector<std::string> arguments_;
};

}  // namespace app
