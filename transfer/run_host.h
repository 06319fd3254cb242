#pragma once

// The run host: whoever shows an upload run and answers its questions (the
// window, the command line, a test). The run calls it on the thread's event
// loop; a question is answered through its callback, at once or later (a
// dialog, a terminal prompt), and the run waits for that answer without a
// nested event loop. The host cancels the run through UploadRun::Cancel.

#include "transfer/remote_store.h"
#include "transfer/run_observer.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace transfer {

// Where the item being sent stands: a file of the list, or a folder with
// everything it holds.
struct RunProgress {
    std::int64_t doneBytes = 0;      // of the item
    std::int64_t totalBytes = 0;     // of the item, as walked
    std::int64_t fileDoneBytes = 0;  // of the file being sent, from its byte 0
    std::int64_t fileBytes = 0;
    int fileNumber = 0;  // 1-based, of the file being sent, within the item
    int fileCount = 0;
    std::string currentName;  // shown form of the file being sent
    // Of the file; with several connections, of the whole run.
    std::optional<double> bytesPerSecond;
    std::optional<std::int64_t> secondsLeft;
    // The whole run: every file of every item.
    std::int64_t runDoneBytes = 0;
    std::int64_t runTotalBytes = 0;
    // With several connections: the shown names of the files in flight.
    std::vector<std::string> sending;
};

// A file the server holds already, where the rule is to ask.
struct ExistingFileQuestion {
    std::string shownName;
    std::string localPath;
    std::int64_t localSize = 0;
    std::optional<std::int64_t> serverSize;
    std::optional<std::int64_t> localModifyTimeUtc, serverModifyTimeUtc;
    bool resumable = false;  // Resume may be offered
};
struct ExistingFileAnswer {
    enum class Choice { Replace, Skip, Resume } choice = Choice::Skip;
    bool forTheRest = false;
};

// How one file of the run ended, told once its fate is known: after its
// delivery check (which may come with the next file's commands), when it is
// passed over for what the server holds, or when it failed for good.
struct FileEnding {
    enum class Fate { Sent, Skipped, Failed };
    Fate fate = Fate::Sent;
    std::string shownName;   // as the log names it
    std::string localPath;   // its own bytes
    std::string remoteName;  // below the run's directory, the server's bytes
    // Sent: what the server confirmed (nothing for an ASCII file or a server
    // that cannot say).
    Confirmation confirmation;
    // Skipped: why it was passed over ("it exists on the server", "same size,
    // and the server's copy is not older"); Failed: why it was not sent.
    std::string reason;
};

class RunHost {
public:
    virtual ~RunHost() = default;

    virtual void Log(const std::string& line) = 0;
    virtual void Progress(const RunProgress& progress) = 0;
    virtual void Status(const std::string& text) = 0;

    // A failure that ends the run or a file, told once so the user sees it
    // (the window's message box); the log has it already.
    virtual void Tell(const std::string& failure) = 0;
    // A file's fate, once per file the run tried or passed over for what the
    // server holds; the default shows nothing.
    virtual void FileEnded(const FileEnding& /*ending*/) {}

    // The run's remote directory cannot be entered: make it?
    virtual void AskMakeDirectory(const std::string& shownPath, std::function<void(bool)> answer) = 0;
    virtual void AskExistingFile(const ExistingFileQuestion& question,
                                 std::function<void(ExistingFileAnswer)> answer) = 0;
    // A file failed for good and more are to come: go on with the rest?
    // `failure` is one sentence without its full stop ("Cannot send c.bin to
    // remote host: Permission denied").
    virtual void AskTryTheRest(const std::string& failure, std::function<void(bool)> answer) = 0;
    // The log-in's questions (see LoginQuestions).
    virtual void AskTrust(const PeerIdentity& identity, std::function<void(bool)> answer) = 0;
    virtual void AskPlainLogin(const std::string& server, std::function<void(bool)> answer) = 0;
};

}  // namespace transfer
