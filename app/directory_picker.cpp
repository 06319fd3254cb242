// The sub-directory box's drop-down: the directories found on the server.
#include "app/form1.h"

#include "app/busy_scope.h"
#include "app/directory_listing.h"
#include "app/listing_buffer.h"
#include "app/listing_shown_name.h"
#include "ftp/command_text.h"
#include "app/refresh_throttle.h"
#include "ftp/ftpcli.h"
#include "platform/desktop/dialogs.h"
#include "app/host_profiles.h"
#include "app/widget_text.h"

#include <QComboBox>
#include <QLineEdit>

#include <algorithm>

namespace app {

// Fetches a listing once per box text and adds its sub-directories to the
// box's items. The connection stays open, back in the log-in directory, for
// the next drop-down or the upload run.
void TForm1::dircmboxDropDown() {
    // A saved password may still be coming from the keyring.
    if (!profiles_->WaitForPassword() || busy_) return;
    SplitAddressUrl();
    const std::string address = TextOf(addressedit);
    const std::string user = TextOf(useredit);
    const std::string password = TextOf(passedit);
    if (address.empty() || user.empty() || password.empty()) return;
    // Taken once: text typed while the listing arrives must not change which
    // directory is left with CDUP or how the names found are prefixed.
    const std::string listed = RemoteDirectory();
    if (std::find(dir_record.begin(), dir_record.end(), listed) != dir_record.end()) return;

    // In memory: the program's own folder may not be writable, and a name in
    // a shared temporary folder could be swapped for a link meanwhile.
    const TListingBuffer listing;
    if (!listing.IsOpen()) {
        platform::Beep();
        StatusBar1->SetPanelText(1, "Cannot get directory list");
        return;
    }

    BusyScope fetching(busy_);
    const TRefreshThrottle::FlushAtExit shown(*refresh_);
    templist.clear();
    if (!ConfigureClient(address, user, password)) return;
    FTP->DisplayFileFlag = false;
    FTP->LocalFileName = listing.Path();
    // LIST and MLSD name HostFileName when it is set; a file sent or a
    // directory made earlier left it, and the whole directory is wanted.
    FTP->HostFileName.clear();
    StatusBar1->SetPanelText(1, "Getting directories from remote host");
    const std::optional<ListingForm> form = FetchListing(listed);
    if (!form) return;
    ReturnToLoginDirectory(listed);
    ClearProgress();
    AddDirectoryItems(listed, listing.Contents(), *form);
}

// MLSD where the server offers it: its lines name each entry's type and
// give the name whole, whatever the server's LIST looks like.
std::optional<ListingForm> TForm1::FetchListing(const std::string& directory) {
    if (!LogIn()) {
        FailFetch("Cannot connect to " + FTP->HostName);
        return std::nullopt;
    }
    if (!directory.empty()) {
        FTP->HostDirName = directory;
        if (!FTP->ChangeDirSync()) {
            FailFetch("Cannot change directory to " + directory);
            return std::nullopt;
        }
    }
    const ListingForm form = FTP->Features().Has("MLST") ? ListingForm::Mlsd : ListingForm::List;
    FTP->ReceiveLimit = kMostListingBytes;
    const bool received = form == ListingForm::Mlsd ? FTP->MachineListSync() : FTP->ListDirSync();
    FTP->ReceiveLimit = 0;
    // A listing cut at its bound is read as far as it came.
    if (!received && !FTP->ReceiveCut) {
        FailFetch("Cannot get directory list");
        return std::nullopt;
    }
    return form;
}

// The status bar and the log say what failed and why; the reason is taken
// before the abort replaces the client's error.
void TForm1::FailFetch(const std::string& what) {
    const std::string failure = ClientFailure(what);
    platform::Beep();
    FTP->AbortSync();
    StatusBar1->SetPanelText(1, failure);
    FTPDisplay(failure);
}

void TForm1::ReturnToLoginDirectory(const std::string& listed) {
    if (listed.empty()) return;
    for (int step = ParentSteps(listed); step > 0; --step) {
        if (!FTP->ParentDirSync()) FTP->AbortSync();
    }
}

// An item from a listing keeps the bytes its name had on the server; its
// text shows them readably, which is not always the same bytes.
std::string TForm1::RemoteDirectory() const {
    const int item = dircmbox->findText(dircmbox->currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    const QVariant bytes = item >= 0 ? dircmbox->itemData(item) : QVariant();
    return bytes.isValid() ? bytes.toByteArray().toStdString() : TextOf(dircmbox);
}

// Each item shows its name readably and keeps its bytes; a name with a line
// break in it could only go to the server as two commands: it is passed over.
// A listing cut at its bound gives the items it has, and the status bar and
// the log say where it was cut.
void TForm1::AddDirectoryItems(const std::string& listed, const std::string& listing, ListingForm form) {
    const TListingRead read = ReadListing(listing, FTP->ReceiveCut);
    templist = read.lines;
    dir_record.push_back(listed);
    // Adding the first item would select it; the box keeps the text it has.
    const QString text = dircmbox->currentText();
    for (const std::string& name : DirectoryNames(templist, form)) {
        if (ftp::BreaksCommandLine(name)) continue;
        const std::string item = DirectoryItem(listed, name);
        dircmbox->addItem(ShownListingName(item), QByteArray::fromStdString(item));
    }
    dircmbox->setCurrentIndex(-1);
    dircmbox->setEditText(text);
    if (!read.cut) {
        StatusBar1->SetPanelText(1, "Directory list received");
        return;
    }
    const std::string cut = "Directory list cut after " + std::to_string(templist.size()) + " lines";
    StatusBar1->SetPanelText(1, cut);
    FTPDisplay("! " + cut + ": the server sent more than a listing may hold; the rest was not read");
}

}  // namespace app
