#pragma once

#include "app/directory_listing.h"
#include "app/drop_down_combo_box.h"
#include "app/existing_file_rule.h"
#include "app/file_list.h"
#include "app/file_upload.h"
#include "app/retry_policy.h"
#include "app/status_bar.h"
#include "transfer/run_outcome.h"
#include "transfer/transfer_rate.h"
#include "encode/encode.h"
#include "ftp/server_address.h"
#include "settings/global_settings.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTimer;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace ftp {
class TFtpClient;
}
namespace settings {
class THostProfiles;
}
namespace transfer {
struct FolderTree;
}

namespace app {

class TFileListColumns;
class TFolderCount;
class TLogView;

class TRefreshThrottle;
class TRunNotifier;

// The main window: the list of files given on the command line, the host
// profile, the log, and the buttons that send the files.
class TForm1 final : public QWidget {
public:
    // One list entry per argument, in order; each argument is a full path.
    explicit TForm1(std::vector<std::string> arguments, QWidget* parent = nullptr);
    ~TForm1() override;

    // The log keeps this many of its latest lines.
    static constexpr int kMostLogLines = 5000;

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
    TLogView* DisplayMemo = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    TStatusPanels* StatusBar1 = nullptr;
    QTimer* Timer1 = nullptr;

    // Hidden lists: the listing just fetched, the directory texts listed so
    // far, and the extensions sent in ASCII mode.
    std::vector<std::string> templist;
    std::vector<std::string> dir_record;
    settings::TExtensionList txtlist{".txt"};

    encode::Tencode encode1;
    std::unique_ptr<ftp::TFtpClient> FTP;

    // How often the current file's size was divided by 1000 to give the
    // progress bar's maximum.
    int ScaleCount = 0;

    // When and how often a file is tried again; tests shorten the pauses.
    TRetryPolicy RetryPolicy;

    // Set once the list is built: from then on a tick is the user's.
    bool ListReady = false;

    // Handlers.
    void FormCreate();
    void Timer1Timer();
    void ListView1Change(QTreeWidgetItem* item);
    void OKBnClick();
    void CancelBnClick();
    void ExitBnClick();
    void OptionsBnClick();
    void AboutBnClick();
    void dircmboxDropDown();
    void FTPDisplay(const std::string& Msg);
    void FTPProgress(std::int64_t Count);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void CreateListControls();
    void CreateProfileControls();
    void CreateButtons();
    void CreateLogAndStatus();
    void LayOut();
    void CreateClient();
    void ConnectHandlers();
    void BuildFileList();
    void AddFileEntry(const std::string& path);
    // Starts the count of a folder entry's tree; its row shows it when done.
    void CountFolder(std::size_t entry, QTreeWidgetItem* item);
    void AddDroppedFiles(const std::vector<std::string>& files);
    bool AcceptsDroppedFiles() const;
    void MarkAsciiFiles();
    void FormClose();

    // The upload run's steps; false ends the run.
    bool FieldsFilledIn();
    bool RequireField(const QString& text, const char* message, QWidget* field);
    // Points the client at the server (or the firewall); false, after a
    // message box naming what is wrong, for an address that cannot be used.
    bool ConfigureClient(const std::string& address, const std::string& user, const std::string& password);
    // A URL in the address box goes into the fields it names.
    void SplitAddressUrl();
    // Encryption (connection_security.cpp).
    void ChooseEncryption(ftp::TAddressScheme scheme);
    bool AgreeToPlainFtp();
    bool TrustOffered();
    bool LogIn();
    bool EnterSubDirectory();
    bool SendFiles();
    // One file, of the list or of a folder's tree: the TYPE its tick asks
    // for, STOR, and the question when it fails.
    bool SendFile(const FileEntry& file, bool last);
    // Where the file's store begins by what the server holds under its name
    // and the run's rule for existing files: 0 the whole file, an offset to
    // resume from, nothing when it is skipped (logged and counted).
    std::optional<std::int64_t> StoreStartOf(const FileEntry& file);
    // A file's end: counted as sent, or told as failed; false when the
    // run stops there.
    bool Counted(const TFileUpload& upload, bool sent, bool last);
    // The file whose check went ahead with the next one: settled and
    // counted; false when the run stops there.
    bool SettleEarlierFile();
    // After a failure: true when the user goes on with the rest.
    bool GoOnAfter(const std::string& failure, bool last);
    // A folder entry: its tree made and sent below the current directory.
    bool SendFolder(TFolderCount& count, bool last);
    // MKD, or an existing folder used as it is; false, after the failure
    // was told, when the user gives up the run; `made` says whether the
    // folder is there to hold its files.
    bool MakeRemoteFolder(const std::string& remotePath, bool last, bool& made);
    void LogPassedOver(const transfer::FolderTree& tree);
    // A file or folder that is not sent (missing, special, unreadable): the
    // log and the outcome name it with the reason.
    void PassOver(const std::string& path, const std::string& shownName, const std::string& reason);
    bool LogInAgain();
    // Waits between two tries at a file; false when the user cancelled.
    bool PauseRun(int ms);
    void SetProgressScale(std::int64_t size);
    void ClearProgress();
    // The run's status text, shown with the next refresh.
    void SetRunStatus(std::string text);
    // Puts the log lines, the progress and the status text that wait on
    // the widgets (the refresh throttle's showing).
    void ShowClientState();
    void FinishRun();

    // The directory picker's steps. The fetch tells the form the listing
    // came in; nothing ends it.
    std::optional<ListingForm> FetchListing(const std::string& directory);
    void ReturnToLoginDirectory(const std::string& listed);
    void AddDirectoryItems(const std::string& listed, const std::string& listing, ListingForm form);
    // The sub-directory box's directory in the server's own bytes.
    std::string RemoteDirectory() const;
    void FailFetch(const std::string& what);

    // Failures told with their reason.
    std::string ClientFailure(const std::string& what) const;
    void Tell(const std::string& failure);

    // The file list's columns, which show files_.
    static constexpr int kNameColumn = 0;
    static constexpr int kSizeColumn = 1;
    static constexpr int kDateColumn = 2;

    std::vector<std::string> arguments_;
    // The files to send, one per argument: the rows show them, the run reads them.
    TFileList files_;
    // One per entry; set for a folder only.
    std::vector<std::unique_ptr<TFolderCount>> folderCounts_;
    TFileListColumns* columns_ = nullptr;  // owned by ListView1
    std::unique_ptr<settings::THostProfiles> profiles_;
    // A run or a directory fetch is using the client: the other waits.
    bool busy_ = false;
    bool closed_ = false;

    // What the client's events want shown; refresh_ puts it on the widgets
    // a few times a second, however many files and lines go by.
    TRefreshThrottle* refresh_ = nullptr;
    QStringList pendingLog_;
    // The bytes of a folder's files sent before the current one.
    std::int64_t progressBase_ = 0;
    int progressPosition_ = 0;
    int progressPercent_ = -1;  // -1: no percentage shown
    std::optional<std::string> runStatus_;
    // The current file's bytes sent so far, kept per chunk; the speed and
    // time left are worked out from it only when the widgets are refreshed.
    std::int64_t sentBytes_ = 0;
    QElapsedTimer runClock_;
    transfer::TransferRate rate_;
    // What the status panel shows: the run's status and the rate after it.
    std::string shownStatus_;
    std::string shownRate_;

    // The run's remote directory in the server's bytes, taken when OK starts it.
    std::string runDirectory_;
    // How the run went, told to the desktop when it ends.
    transfer::RunOutcome outcome_;
    // What the run does with files the server holds already; set when it starts.
    std::optional<TExistingFileRule> existingRule_;
    // A file sent whose check went with one of the next one's commands.
    std::unique_ptr<TFileUpload> earlierFile_;
    std::unique_ptr<TRunNotifier> notifier_;
};

}  // namespace app
