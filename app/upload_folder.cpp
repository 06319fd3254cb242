// A folder row's part of the upload run: its tree made below the current
// directory, and each of its files sent as a single file is.
#include "app/form1.h"

#include "app/failure_reasons.h"
#include "app/file_list.h"
#include "app/folder_count.h"
#include "app/shown_text.h"
#include "ftp/ftpcli.h"

#include <algorithm>

namespace app {
namespace {

std::string LastName(const std::string& remotePath) {
    return remotePath.substr(remotePath.rfind('/') + 1);
}

// True when the path lies inside the folder `folder` (both remote paths).
bool Below(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

}  // namespace

bool TForm1::SendFolder(TFolderCount& count, bool last) {
    const transfer::FolderTree& tree = count.Tree();
    LogPassedOver(tree);
    SetProgressScale(tree.totalBytes);
    std::vector<std::string> notMade;  // folders the server refused, with all they hold
    int fileNumber = 0;
    for (std::size_t i = 0; i < tree.items.size(); ++i) {
        const transfer::FolderItem& item = tree.items[i];
        const bool lastItem = last && i + 1 == tree.items.size();
        if (std::any_of(notMade.begin(), notMade.end(),
                        [&](const std::string& folder) { return Below(item.remotePath, folder); }))
            continue;
        if (item.kind == transfer::FolderItem::Kind::Folder) {
            // A refused MKD asks the user: the file before is settled first.
            if (!SettleEarlierFile()) return false;
            bool made = false;
            if (!MakeRemoteFolder(item.remotePath, lastItem, made)) return false;
            if (!made) notMade.push_back(item.remotePath);
            continue;
        }
        ++fileNumber;
        SetRunStatus("Sending " + ShownText(item.remotePath) + ", file " + std::to_string(fileNumber) + " of " +
                     std::to_string(tree.fileCount));
        FileEntry file;
        file.path = item.localPath;
        file.remoteName = item.remotePath;
        file.name = item.remotePath;
        file.ascii = ExtInList(LowerExtension(LastName(item.remotePath)), txtlist);
        file.size = item.size;
        if (!SendFile(file, lastItem)) return false;
        progressBase_ += item.size;
    }
    return true;
}

bool TForm1::MakeRemoteFolder(const std::string& remotePath, bool last, bool& made) {
    FTP->HostFileName = remotePath;
    made = FTP->MakeDirSync();
    if (made) return true;
    const std::string failure = ClientFailure("Cannot create directory " + remotePath);
    const std::string reason = RequestFailureReason(FTP->ErrorMessage, FTP->Timeout);
    // An existing folder is used as it is: the server refuses MKD, but CWD
    // goes in; as many CDUPs come back out.
    FTP->HostDirName = remotePath;
    if (FTP->ControlConnectionOpen() && FTP->ChangeDirSync()) {
        made = true;
        const auto depth = std::count(remotePath.begin(), remotePath.end(), '/') + 1;
        for (std::ptrdiff_t up = 0; up < depth && made; ++up) made = FTP->ParentDirSync();
        if (made) return true;
    }
    // Nothing the folder holds is sent: the outcome names the folder.
    outcome_.Failed(ShownText(remotePath), "cannot create the folder: " + reason);
    return GoOnAfter(failure, last);
}

void TForm1::LogPassedOver(const transfer::FolderTree& tree) {
    // Named as the tree's own items are: from the folder's name on.
    const std::string parent = tree.items.empty()
                                   ? std::string()
                                   : tree.items.front().localPath.substr(
                                         0, tree.items.front().localPath.size() - tree.items.front().remotePath.size());
    for (const transfer::PassedOver& item : tree.passedOver) {
        const bool inside = !parent.empty() && item.localPath.rfind(parent, 0) == 0;
        PassOver(item.localPath, ShownText(inside ? item.localPath.substr(parent.size()) : item.localPath),
                 item.reason);
    }
}

}  // namespace app
