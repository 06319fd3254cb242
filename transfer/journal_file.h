#pragma once

// Journals on disk: one file per run in the journal folder, written
// atomically (a temporary file, fsync, rename, fsync of the folder), mode
// 0600 in a folder of mode 0700, and a lock beside it (NAME.lock, flock) so
// that two Dravik processes never record or finish the same run. The kernel
// releases the lock when its process dies, however it dies; a journal whose
// lock nobody holds is one whose run stopped.
//
//     std::string problem;
//     auto file = transfer::JournalFile::Create(transfer::JournalFolder(), problem);
//     if (file && !file->Write(journal, problem)) ... problem names the file and the error ...
//     file->Remove();   // the run ended with every file done
//
// A journal that cannot be read, or is not Dravik's, is set aside (renamed
// NAME.set-aside, never read again) by ScanJournals, which says so; it is
// never trusted.

#include "transfer/journal.h"

#include <optional>
#include <string>
#include <vector>

namespace transfer {

// $XDG_STATE_HOME/dravik, or ~/.local/state/dravik when it is not set (or not absolute).
std::string JournalFolder();

// A journal held by this process: its lock is held while the object lives.
class JournalFile {
public:
    // A new journal's name in `folder` (made when missing), locked; nothing
    // written yet. Nothing, with `problem` set, when the folder cannot be made.
    static std::optional<JournalFile> Create(const std::string& folder, std::string& problem);
    // An existing journal taken over; nothing when another process holds it
    // or it is gone (`problem` says which).
    static std::optional<JournalFile> Claim(const std::string& path, std::string& problem);

    JournalFile(JournalFile&& other) noexcept;
    JournalFile& operator=(JournalFile&& other) noexcept;
    ~JournalFile();  // releases the lock; the journal stays

    const std::string& Path() const { return path_; }
    // Replaces the journal's text in one step: a reader sees the old text or
    // the new one, never a part. False, with `problem` set, when it cannot.
    bool Write(const RunJournal& journal, std::string& problem);
    // Removes the journal and its lock; the object then holds nothing.
    void Remove();

private:
    JournalFile(std::string path, int lockFd) : path_(std::move(path)), lockFd_(lockFd) {}
    void Release();

    std::string path_;
    int lockFd_ = -1;
};

struct FoundJournal {
    std::string path;
    RunJournal journal;
    bool inUse = false;  // another process holds its lock (its run goes on)
};
struct JournalScan {
    std::vector<FoundJournal> journals;  // newest first (by the time last written)
    std::vector<std::string> setAside;   // one message per journal set aside
};
// The journals in `folder`; none when it is missing.
JournalScan ScanJournals(const std::string& folder);

}  // namespace transfer
