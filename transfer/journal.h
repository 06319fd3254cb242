#pragma once

// The journal of one upload run, as a value, and its text: JSON that a
// person can read, with a format name and a version. What it holds is what
// a later start needs to finish the run: the destination (the profile's
// name, the remote folder as the server's bytes), the items as given, the
// options the run's files depend on, and each file's state. It never holds
// a password or anything of the log-in but the profile's name.
//
// Byte strings (paths, remote names) are kept exactly: printable ASCII as
// it is, every other byte and "%" as %XX.
//
//     transfer::RunJournal journal = ...;
//     const QByteArray text = transfer::JournalText(journal);
//     const transfer::JournalRead read = transfer::ReadJournal(text);
//     if (!read.journal) ... read.problem says why it is not one ...

#include "transfer/run_inputs.h"
#include "transfer/run_observer.h"

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace transfer {

struct JournalEntry {
    enum class State { Waiting, InFlight, Confirmed, Skipped, Failed };
    std::string localPath;
    std::string remoteName;
    bool ascii = false;
    // The local file when the run came to it, to tell whether it changed since.
    std::int64_t localSize = -1;
    std::int64_t localModifiedNs = 0;
    State state = State::Waiting;
    std::int64_t sentBytes = 0;  // InFlight: bytes of the file sent so far (the server holds at most these)
    Confirmation confirmed;      // Confirmed: how
    std::string reason;          // Failed: why
};

struct RunJournal {
    static constexpr int kVersion = 1;

    std::string destinationName;  // the profile's name
    std::string serverName;       // as messages name it
    std::string remoteDirectory;  // the server's bytes
    std::vector<RunItem> items;   // as given (rejections are looked at again)
    ExistingFiles existing = ExistingFiles::Replace;
    bool temporaryNames = false;
    bool keepTimes = false;
    std::vector<std::string> asciiExtensions;
    std::int64_t startedUtc = 0;  // seconds since the epoch
    std::int64_t updatedUtc = 0;
    std::vector<JournalEntry> files;  // in the run's order

    int Count(JournalEntry::State state) const;
    // The entry of a file, or null.
    const JournalEntry* Find(const std::string& localPath, const std::string& remoteName) const;
    JournalEntry* Find(const std::string& localPath, const std::string& remoteName);
};

QByteArray JournalText(const RunJournal& journal);

struct JournalRead {
    std::optional<RunJournal> journal;
    std::string problem;  // no journal: why ("not JSON", "another program's file", "version 7")
};
JournalRead ReadJournal(const QByteArray& text);

}  // namespace transfer
