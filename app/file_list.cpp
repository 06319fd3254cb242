#include "app/file_list.h"

#include "transfer/folder_tree.h"

#include "platform/core/regular_file.h"
#include "platform/desktop/shell_info.h"

#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string_view>

namespace app {
namespace {

std::string Lower(const std::string& text) {
    return QString::fromStdString(text).toLower().toStdString();
}

// Opens the file as a reader would, without ever waiting: one that cannot be
// opened, or is no longer a regular file by now, reads as -1.
std::int64_t ReadableSize(const std::string& path) {
    struct stat info {};
    const int fd = platform::OpenRegularFile(path, O_RDONLY, 0, &info);
    if (fd < 0) return -1;
    ::close(fd);
    return info.st_size;
}

// The locale's long time format names the time zone; the column has no room
// for it and a file date does not need it.
QString LongTimeFormatWithoutZone(const QLocale& locale) {
    static const QRegularExpression zone(QStringLiteral("\\s*\\bt+\\b"));
    return locale.timeFormat(QLocale::LongFormat).remove(zone).trimmed();
}

// The text made for the key last asked about. The key starts out invalid,
// and so does a date or time whose text is the empty one.
template <typename Key>
struct LastText {
    template <typename Make>
    const QString& For(Key asked, Make make) {
        if (asked != key) {
            key = asked;
            text = make(asked);
        }
        return text;
    }

    Key key;
    QString text;
};

// What the dates of a list share, kept for the locale last asked: the time
// format, and the texts of the day and the time last shown (the files of a
// list mostly share their days, often their seconds).
struct LocaleDateTexts {
    explicit LocaleDateTexts(const QLocale& shownIn) : locale(shownIn), timeFormat(LongTimeFormatWithoutZone(shownIn)) {}

    QLocale locale;
    QString timeFormat;
    LastText<QDate> day;
    LastText<QTime> time;
};

LocaleDateTexts& DateTextsFor(const QLocale& locale) {
    thread_local std::optional<LocaleDateTexts> texts;
    if (!texts || texts->locale != locale) texts.emplace(locale);
    return *texts;
}

}  // namespace

std::string LowerExtension(const std::string& name) {
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : Lower(name.substr(dot));
}

bool ExtInList(const std::string& ext, const settings::TExtensionList& list) {
    return std::any_of(list.begin(), list.end(), [&](const std::string& entry) { return Lower(entry) == ext; });
}

void KeepExtensionListInStep(const std::string& ext, bool checked, settings::TExtensionList& list) {
    if (checked) {
        if (!ExtInList(ext, list)) list.push_back(ext);
        return;
    }
    std::erase_if(list, [&](const std::string& entry) { return Lower(entry) == ext; });
}

std::string SizeText(std::int64_t size) {
    return std::to_string(std::max<std::int64_t>(size, 1));
}

std::string FolderSizeText(std::int64_t bytes, int files) {
    return std::to_string(bytes) + " in " + std::to_string(files) + (files == 1 ? " file" : " files");
}

std::string DateText(const QDateTime& lastWrite) {
    const QDateTime local = lastWrite.toLocalTime();
    const QTime time = local.time();
    const QTime shown(time.hour(), time.minute(), time.second() & ~1);
    LocaleDateTexts& texts = DateTextsFor(QLocale());
    QString text = texts.day.For(local.date(), [&](QDate day) { return texts.locale.toString(day, QLocale::ShortFormat); });
    if (shown != QTime(0, 0)) text += ' ' + texts.time.For(shown, [&](QTime at) { return at.toString(texts.timeFormat); });
    return text.toStdString();
}

namespace {

bool IsUtf8(const std::string& text) {
    return QString::fromStdString(text).toStdString() == text;
}

// A folder is an entry of its own when it can be read: its tree is counted
// later; its files take their ticks from the extension list one by one.
void DescribeFolder(FileEntry& entry, const QDateTime& lastWrite) {
    entry.ascii = false;
    if (::access(entry.path.c_str(), R_OK | X_OK) != 0) {
        entry.rejection = "Folder cannot be read: " + entry.name;
        return;
    }
    entry.folder = true;
    entry.date = DateText(lastWrite);
}

// A path whose bytes are not UTF-8 cannot pass through Qt's file names
// unchanged, so the system is asked about the bytes themselves.
void DescribeRawPath(FileEntry& entry) {
    struct stat info {};
    if (::stat(entry.path.c_str(), &info) != 0) {
        entry.rejection = "File not found: " + entry.name;
    } else if (S_ISDIR(info.st_mode)) {
        DescribeFolder(entry, QDateTime::fromSecsSinceEpoch(info.st_mtim.tv_sec));
    } else if (!S_ISREG(info.st_mode)) {
        entry.rejection = "Not a plain file: " + entry.name;
    } else {
        entry.size = ReadableSize(entry.path);
        entry.date = DateText(QDateTime::fromSecsSinceEpoch(info.st_mtim.tv_sec));
    }
}

}  // namespace

FileEntry DescribeArgument(const std::string& path, const settings::TExtensionList& txtlist) {
    const platform::ShellFileInfo shell = platform::GetShellFileInfo(path);
    FileEntry entry;
    entry.path = path;
    entry.remoteName = transfer::LastPathPart(path);
    const bool utf8 = IsUtf8(path);
    entry.name = utf8 ? shell.displayName : QString::fromStdString(entry.remoteName).toStdString();
    entry.icon = shell.icon;
    entry.ascii = ExtInList(LowerExtension(entry.name), txtlist);
    if (!utf8) {
        DescribeRawPath(entry);
        entry.rejected = !entry.rejection.empty();
        return entry;
    }

    const QFileInfo file(QString::fromStdString(path));
    if (shell.isDirectory) {
        DescribeFolder(entry, file.lastModified());
    } else if (!shell.exists) {
        entry.rejection = "File not found: " + entry.name;
    } else if (!file.isFile()) {
        // A pipe or device has no end to send and opening it could block.
        entry.rejection = "Not a plain file: " + entry.name;
    } else {
        entry.size = ReadableSize(path);
        entry.date = DateText(file.lastModified());
    }
    entry.rejected = !entry.rejection.empty();
    return entry;
}

std::string SizeColumnText(const FileEntry& entry) {
    if (entry.rejected) return {};
    if (!entry.folder) return SizeText(entry.size);
    return entry.fileCount < 0 ? kCountingText : FolderSizeText(entry.size, entry.fileCount);
}

}  // namespace app
