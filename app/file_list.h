#pragma once

#include "settings/global_settings.h"

#include <QDateTime>
#include <QIcon>

#include <cstdint>
#include <string>

namespace app {

// The lower-cased text from the last "." of a name on, empty when it has none.
std::string LowerExtension(const std::string& name);

// True when some entry of the list, lower-cased, equals the lower-case Ext.
bool ExtInList(const std::string& ext, const settings::TExtensionList& list);

// What the user's tick on an entry does to the extension list: checked adds
// its extension when it is absent, unchecked removes every entry equal to it.
void KeepExtensionListInStep(const std::string& ext, bool checked, settings::TExtensionList& list);

// The Size column: decimal bytes, never below "1" (empty and unreadable files).
std::string SizeText(std::int64_t size);

// The Date column: local time at the two-second precision of file dates, the
// locale's short date and long time, the time left out at midnight.
std::string DateText(const QDateTime& lastWrite);

// One row of the file list, built from one command-line argument. A rejected
// row (folder, special file, missing path) has an empty size and date and says
// why in `rejection`; every later step passes over it.
struct FileEntry {
    std::string name;
    QIcon icon;
    bool ascii = false;
    std::string size;
    std::string date;
    std::string rejection;

    bool rejected() const { return size.empty(); }
};

FileEntry DescribeArgument(const std::string& path, const settings::TExtensionList& txtlist);

}  // namespace app
