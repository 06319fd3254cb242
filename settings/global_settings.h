#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace settings {

// The Options dialog's "Encryption" choice for an address typed without a
// scheme (ftpes://, ftps:// and ftp:// choose for themselves).
enum class TEncryption : std::uint8_t {
    WhenOffered,  // "Use TLS when the server offers it"; plain FTP only after the user agreed
    Required,     // "Require TLS"
    PlainOnly,    // "Plain FTP only"
};

// The Options dialog's "When a file exists on the server" choice.
enum class TExistingFiles : std::uint8_t {
    Replace,         // "Replace it": stored over, no question and no command before STOR
    Ask,             // "Ask"
    Skip,            // "Skip it"
    ResumeShorter,   // "Resume it when it is shorter": binary files, where the server takes REST STREAM
    ReplaceChanged,  // "Replace it when different": by size and time, else by hash; others passed over
};

// The program-wide option values: these defaults until the settings are
// loaded, edited by the options dialog, read by the upload run and the
// directory picker.
struct TGlobalSettings {
    bool UseFirewall = false;
    std::string FirewallHost;
    std::string FirewallPort;  // handed to the FTP client's Port unchanged
    // Passive for a new settings file: active mode fails behind NAT and most
    // firewalls. A stored Options key without the value keeps active mode.
    bool UsePassive = true;
    bool ExitWhenDone = false;
    std::string EmailAddress;  // the password of anonymous log-ins
    TEncryption Encryption = TEncryption::WhenOffered;
    // Each file goes up as .NAME.part and is renamed once complete and checked.
    bool TemporaryNames = false;
    bool KeepTimes = false;  // "Keep the files' modification times on the server"
    TExistingFiles ExistingFiles = TExistingFiles::Replace;
    // "Send up to N files at once", kConnectionsLowest to kConnectionsHighest.
    int Connections = 3;
};

inline constexpr int kConnectionsLowest = 1;
inline constexpr int kConnectionsHighest = 10;

extern TGlobalSettings GlobalSettings;

// The extensions sent in ASCII mode, each with its leading dot (".txt"),
// compared without letter case.
using TExtensionList = std::vector<std::string>;

}  // namespace settings
