#pragma once

#include "app/directory_listing.h"
#include "app/drop_down_combo_box.h"
#include "app/file_list.h"
#include "app/status_bar.h"
#include "app/window_journal.h"
#include "transfer/run_host.h"
#include "transfer/run_inputs.h"
#include "transfer/run_outcome.h"
#include "encode/encode.h"
#include "ftp/server_address.h"
#include "settings/global_settings.h"
#include "ssh/sftp_store_config.h"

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
namespace platform {
class TDesktopJob;
}
namespace transfer {
class UploadRun;
}

namespace app {

class TFileListColumns;
class TFolderCount;
class THostProfiles;
class TLogView;

class TRefreshThrottle;

// The main window: the list of files given on the command line, the host
// profile, the log, and the buttons that send the files. It is the upload
// run's host (run_window_host.cpp): the run's log, progress and status go
// to its widgets, its questions to message boxes and dialogs.
class TForm1 final : public QWidget, public transfer::RunHost {
    Q_OBJECT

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
    // FTP or SFTP, kept with the profile (protocol_choice.cpp).
    QComboBox* protocolbox = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* useredit = nullptr;
    QCheckBox* anonyckbox = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* passedit = nullptr;
    QCheckBox* remckbox = nullptr;
    QRadioButton* RB1 = nullptr;
    QRadioButton* RB2 = nullptr;
    TDropDownComboBox* dircmbox = nullptr;
    QLabel* Label7 = nullptr;
    QLineEdit* weburledit = nullptr;
    QPushButton* OKBn = nullptr;
    QPushButton* CancelBn = nullptr;
    QPushButton* OptionsBn = nullptr;
    QPushButton* AboutBn = nullptr;
    QPushButton* ExitBn = nullptr;
    TLogView* DisplayMemo = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    TStatusPanels* StatusBar1 = nullptr;
    // Shown once a run has sent files the profile's web address links to.
    QToolButton* CopyLinksBn = nullptr;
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

    // The pauses before each new try at a file, in milliseconds; tests
    // shorten them.
    std::vector<int> RetryPauses{1000, 2000, 4000, 8000, 16000};

    // Set once the list is built: from then on a tick is the user's.
    bool ListReady = false;

    // Handlers.
    void FormCreate();
    void Timer1Timer();
    void ListView1Change(QTreeWidgetItem* item);
    void OKBnClick();
    // Opened to finish stopped runs (stopped_run.cpp), the window listing
    // the first one's files: its profile, then OK; once it is done, the
    // next one's files, profile and OK.
    void FinishStoppedRuns(std::vector<std::unique_ptr<transfer::ResumedRun>> runs);
    void CancelBnClick();
    void ExitBnClick();
    void OptionsBnClick();
    void AboutBnClick();
    void dircmboxDropDown();
    void FTPDisplay(const std::string& Msg);

    // The run's host (run_window_host.cpp).
    void Log(const std::string& line) override;
    void Progress(const transfer::RunProgress& progress) override;
    void Status(const std::string& text) override;
    void Tell(const std::string& failure) override;
    void AskMakeDirectory(const std::string& shownPath, std::function<void(bool)> answer) override;
    void AskExistingFile(const transfer::ExistingFileQuestion& question,
                         std::function<void(transfer::ExistingFileAnswer)> answer) override;
    void AskTryTheRest(const std::string& failure, std::function<void(bool)> answer) override;
    void AskTrust(const transfer::PeerIdentity& identity, std::function<void(bool)> answer) override;
    void AskPlainLogin(const std::string& server, std::function<void(bool)> answer) override;

protected:
    void changeEvent(QEvent* event) override;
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
    void CreateShortcuts();
    // Escape and Ctrl+Q: Cancel while a run or a listing is going, Exit otherwise.
    void Leave();
    void BuildFileList();
    void AddFileEntry(const std::string& path);
    // Starts the count of a folder entry's tree; its row shows it when done.
    void CountFolder(std::size_t entry, QTreeWidgetItem* item);
    void ListFiles(const std::vector<std::string>& files);
    // Finishing stopped runs (stopped_run.cpp): the one now, and the next
    // once the one before is done (false when none waits).
    void StartFinishing();
    bool FinishNextStoppedRun();
    void AddDroppedFiles(const std::vector<std::string>& files);
    bool AcceptsDroppedFiles() const;
    void MarkAsciiFiles();
    void FormClose();
    void RestorePlacement();

    // The upload run's steps; false ends the run.
    bool FieldsFilledIn();
    bool RequireField(const QString& text, const char* message, QWidget* field);
    // Points the client at the server (or the firewall); false, after a
    // message box naming what is wrong, for an address that cannot be used.
    bool ConfigureClient(const std::string& address, const std::string& user, const std::string& password);
    // A URL in the address box goes into the fields it names.
    void SplitAddressUrl();
    // SFTP (sftp_destination.cpp): an sftp:// address, or a bare one while
    // the Protocol box says SFTP, is sent over SFTP by the run.
    bool IsSftpDestination(const std::string& address) const;
    void ConfigureSftp(const std::string& address, const std::string& user, const std::string& password);
    // The Protocol box: loaded with the profile, saved with it, and the
    // ASCII boxes usable only where the protocol has an ASCII mode.
    void LoadProtocol();
    void SaveProtocol();
    void ShowProtocol();
    // The host key question; a key trusted is kept under TrustedHostKeys.
    void AskHostKeyTrust(const transfer::PeerIdentity& identity, std::function<void(bool)> answer);
    // Encryption (connection_security.cpp).
    void ChooseEncryption(ftp::TAddressScheme scheme);
    bool AgreeToPlainFtp();
    bool TrustOffered();
    // The picker's log-in: an open connection is used as it is.
    bool LogIn();
    // The run with what the fields and the options say, waited for.
    transfer::RunOutcome RunToEnd();
    transfer::RunInputs RunInputsNow() const;
    // The profile's learned limit of connections at once (connection_limit_use.cpp).
    int ConnectionsForRun() const;
    void LearnConnectionLimit(const transfer::RunOutcome& outcome);
    void SetProgressScale(std::int64_t size);
    void ClearProgress();
    // The run's status text, shown with the next refresh.
    void SetRunStatus(std::string text);
    // Puts the log lines, the progress and the status text that wait on
    // the widgets (the refresh throttle's showing).
    void ShowClientState();
    // The bar at `done` bytes of the item being sent.
    void ShowProgress(std::int64_t done);
    void FinishRun();
    // The run in the desktop's job tray and on its dock, from its start
    // (the bytes of every item) to its end (the notification, the links).
    void StartDesktopJob(const transfer::RunInputs& inputs);
    void ShowDesktopProgress();
    void TellDesktop(const transfer::RunOutcome& outcome);
    // The notification's "Show": the window, or the log of a window that has closed.
    void ShowFromNotification();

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
    std::unique_ptr<THostProfiles> profiles_;
    // A run or a directory fetch is using the client: the other waits.
    bool busy_ = false;
    bool closed_ = false;

    // What the client's events want shown; refresh_ puts it on the widgets
    // a few times a second, however many files and lines go by.
    TRefreshThrottle* refresh_ = nullptr;
    QStringList pendingLog_;
    int progressPosition_ = 0;
    int progressPercent_ = -1;  // -1: no percentage shown
    std::int64_t scaledFor_ = -1;  // the bytes the bar is scaled for; -1: none
    std::optional<std::string> runStatus_;
    // What the status panel shows: the run's status and the rate after it.
    std::string shownStatus_;
    std::string shownRate_;
    bool rateChanged_ = false;

    // The run while OK waits for it.
    transfer::UploadRun* run_ = nullptr;
    // Set by OK for an SFTP destination: how the run's stores reach it.
    std::optional<ssh::SftpStoreConfig> sftp_;
    WindowJournal journal_;
    // The desktop's job: the run's latest progress (shown with the refresh).
    transfer::RunProgress lastProgress_;
    std::unique_ptr<platform::TDesktopJob> desktopJob_;
};

}  // namespace app
