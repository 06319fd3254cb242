// The encryption of the connection as the window runs it: which TLS the
// client uses for an address, the question before a log-in without TLS, the
// trust of a certificate that does not verify, and the lock in the status bar.
#include "app/form1.h"

#include "app/registry_errors.h"
#include "app/shown_text.h"
#include "ftp/ftpcli.h"
#include "platform/desktop/dialogs.h"
#include "platform/core/registry.h"
#include "settings/encryption_settings.h"
#include "settings/global_settings.h"
#include "app/widget_text.h"
#include "transfer/ftp/ftp_store.h"
#include "transfer/run_host.h"

#include <QComboBox>

namespace app {
namespace {

ftp::TFtpTlsMode TlsModeFor(ftp::TAddressScheme scheme, settings::TEncryption choice) {
    switch (scheme) {
        case ftp::TAddressScheme::asFtpes: return ftp::ftpTlsRequired;
        case ftp::TAddressScheme::asFtps: return ftp::ftpTlsImplicit;
        case ftp::TAddressScheme::asFtp: return ftp::ftpTlsNone;
        case ftp::TAddressScheme::asNone:
        case ftp::TAddressScheme::asSftp: break;  // never FTP: ConfigureClient refuses it
    }
    switch (choice) {
        case settings::TEncryption::Required: return ftp::ftpTlsRequired;
        case settings::TEncryption::PlainOnly: return ftp::ftpTlsNone;
        case settings::TEncryption::WhenOffered: break;
    }
    return ftp::ftpTlsWhenOffered;
}

// Every text of the server as the window shows it, each fact on its own line.
platform::TCertificateQuestion TrustQuestion(const transfer::PeerIdentity& identity) {
    platform::TCertificateQuestion question{ShownText(identity.server),
                                            ShownText(identity.subject),
                                            ShownText(identity.issuer),
                                            ShownText(identity.validFrom),
                                            ShownText(identity.validUntil),
                                            ShownText(identity.fingerprint),
                                            {},
                                            identity.changed};
    for (const std::string& problem : identity.problems) question.problems.push_back(ShownText(problem));
    return question;
}

}  // namespace

void TForm1::ChooseEncryption(ftp::TAddressScheme scheme) {
    FTP->TlsMode = TlsModeFor(scheme, settings::GlobalSettings.Encryption);
    FTP->TlsTrustedFingerprint.clear();
    TellingRegistryErrors(
        [this] { FTP->TlsTrustedFingerprint = settings::TrustedFingerprint(FTP->HostName, FTP->Port); });
}

bool TForm1::AgreeToPlainFtp() {
    const std::string profile = TextOf(hostcmbox);
    bool agreed = false;
    TellingRegistryErrors([&] { agreed = settings::PlainFtpAgreed(profile); });
    if (agreed) return true;
    if (!platform::AskYesNo("The server " + ShownText(FTP->HostName) +
                            " offers no encryption (TLS). If you log in, your password and your files are "
                            "sent unencrypted. Log in without encryption?"))
        return false;
    TellingRegistryErrors([&] { settings::RememberPlainFtpAgreed(profile); });
    return true;
}

bool TForm1::TrustOffered() {
    const std::optional<transfer::PeerIdentity> identity = transfer::UntrustedCertificate(*FTP);
    if (!identity) return false;
    bool trusted = false;
    AskTrust(*identity, [&trusted](bool yes) { trusted = yes; });
    if (trusted) FTP->TlsTrustedFingerprint = identity->fingerprint;
    return trusted;
}

// The store tries again with the fingerprint; the window keeps it for later runs.
void TForm1::AskTrust(const transfer::PeerIdentity& identity, std::function<void(bool)> answer) {
    if (identity.kind == transfer::PeerIdentity::Kind::HostKey) return AskHostKeyTrust(identity, std::move(answer));
    platform::Beep();
    if (!platform::AskToTrust(TrustQuestion(identity))) {
        answer(false);
        return;
    }
    TellingRegistryErrors([&] { settings::TrustFingerprint(FTP->HostName, FTP->Port, identity.fingerprint); });
    answer(true);
}

void TForm1::AskPlainLogin(const std::string&, std::function<void(bool)> answer) {
    answer(AgreeToPlainFtp());
}

// An open connection (left by the directory picker or an earlier run) is used
// as it is; a certificate the user trusts now gets one more try.
bool TForm1::LogIn() {
    if (FTP->ControlConnectionOpen() || FTP->LogInSync()) return true;
    return TrustOffered() && FTP->LogInSync();
}

}  // namespace app
