#pragma once

#include "settings/global_settings.h"

#include <QDateTime>
#include <QIcon>

#include <cstdint>
#include <string>
#include <vector>

namespace app {

// The lower-cased text from the last "." of a name on, empty when it has none.
std::string LowerExtension(const std::string& name);

// True when some entry of the list, lower-cased, equals the lower-case Ext.
bool ExtInList(const std::string& ext, const settings::TExtensionList& list);

// What the user's tick on an entry does to the extension list: checked adds
// its extension when it is absent, unchecked removes every entry equal to it.
void KeepExtensionListInStep(const std::string& ext, bool checked, settings::TExtensionList& list);

// The Size column as the desktop's file managers show sizes, in the
// locale's numbers: "512 bytes", "3.0 MB" (units of 1000, as the status
// bar's rates).
std::string SizeText(std::int64_t size);
// The exact count for the tooltip: "3,000,000 bytes", "1 byte".
std::string ExactSizeText(std::int64_t size);

// The Date column: local time at the two-second precision of file dates, the
// locale's short date and long time, the time left out at midnight.
std::string DateText(const QDateTime& lastWrite);

// The Size column of a folder: "counting…" until its tree is walked, then
// its bytes and files ("48.2 kB in 412 files").
inline constexpr const char* kCountingText = "counting\u2026";
std::string FolderSizeText(std::int64_t bytes, int files);

// One entry of the file list, built from one command-line argument: what the
// upload run sends, and what its row in the window shows. A rejected entry
// (a folder that cannot be read, special file, missing path) says why in
// `rejection`; its row shows no size and no date, and every later step passes
// over it. A folder has no ASCII tick: its files follow the extension list.
struct FileEntry {
    std::string path;        // the argument's own bytes: the local file to send
    std::string name;        // the desktop's display name, the row's text (bytes not UTF-8 show as U+FFFD)
    std::string remoteName;  // the last part of the path's own bytes: the name the server gets
    QIcon icon;
    bool folder = false;
    bool ascii = false;  // sent in ASCII mode; the row's tick
    bool rejected = false;
    std::string rejection;
    std::int64_t size = 0;  // in bytes, also of a file that cannot be read; a folder's tree's
    int fileCount = -1;     // a folder's files once its tree is counted
    std::string date;       // the Date column's text
};

// The list's entries in argument order: entry k belongs to argument k + 1.
using TFileList = std::vector<FileEntry>;

// The Size column of an entry: SizeText, empty for a rejected entry, a
// folder's FolderSizeText once it is counted.
std::string SizeColumnText(const FileEntry& entry);
// Its tooltip: the exact count of bytes ("48,213 bytes in 412 files"), empty
// where the column shows no size.
std::string SizeToolTip(const FileEntry& entry);

FileEntry DescribeArgument(const std::string& path, const settings::TExtensionList& txtlist);

}  // namespace app
