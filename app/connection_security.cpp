// The encryption of the connection as the window runs it: which TLS the
// client uses for an address, the question before a log-in without TLS, the
// trust of a certificate that does not verify, and the lock in the status bar.
#include "app/form1.h"

#include "app/shown_text.h"
#include "ftp/ftpcli.h"
#include "platform/desktop/dialogs.h"
#include "platform/core/registry.h"
#include "settings/encryption_settings.h"
#include "settings/global_settings.h"
#include "settings/widget_text.h"
#include "transfer/run_host.h"

#include <QComboBox>

namespace app {
namespace {

ftp::TFtpTlsMode TlsModeFor(ftp::TAddressScheme scheme, settings::TEncryption choice) {
    switch (scheme) {
        case ftp::TAddressScheme::asFtpes: return ftp::ftpTlsRequired;
        case ftp::TAddressScheme::asFtps: return ftp::ftpTlsImplicit;
        case ftp::TAddressScheme::asFtp: return ftp::ftpTlsNone;
        case ftp::TAddressScheme::asNone: break;
    }
    switch (choice) {
        case settings::TEncryption::Required: return ftp::ftpTlsRequired;
        case settings::TEncryption::PlainOnly: return ftp::ftpTlsNone;
        case settings::TEncryption::WhenOffered: break;
    }
    return ftp::ftpTlsWhenOffered;
}

// A settings file that cannot be read or written costs the remembered answer
// or trust, never the run: the user is told.
template <typename Work>
void TellingRegistryErrors(Work work) {
    try {
        work();
    } catch (const platform::ERegistryException& e) {
        platform::ShowMessage(e.what());
    }
}

std::string Joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : "; ") + part;
    return text;
}

std::string TrustQuestion(const transfer::PeerIdentity& identity) {
    std::string text;
    if (identity.changed)
        text =
            "WARNING: THE CERTIFICATE OF THIS SERVER HAS CHANGED since you trusted it. Someone may be "
            "listening in on the connection. Trust the new certificate only if you know why it changed.\n\n";
    text += "The certificate of " + identity.server + " could not be verified: " + Joined(identity.problems) +
            ".\n\nHost: " + identity.server + "\nSubject: " + identity.subject + "\nIssuer: " + identity.issuer +
            "\nValid from: " + identity.validFrom + "\nValid until: " + identity.validUntil +
            "\nSHA-256 fingerprint: " + identity.fingerprint;
    return ShownText(text);
}

// The client's certificate that did not verify, as the run's store tells it.
transfer::PeerIdentity IdentityOf(const ftp::TCustomFtpCli& client) {
    transfer::PeerIdentity identity;
    identity.server = client.HostName + ":" + client.Port;
    identity.fingerprint = client.TlsPeerCertificate.fingerprint;
    identity.subject = client.TlsPeerCertificate.subject;
    identity.issuer = client.TlsPeerCertificate.issuer;
    identity.validFrom = client.TlsPeerCertificate.validFrom;
    identity.validUntil = client.TlsPeerCertificate.validUntil;
    identity.problems = client.TlsCertificateProblems;
    identity.changed = !client.TlsTrustedFingerprint.empty();
    return identity;
}

}  // namespace

void TForm1::ChooseEncryption(ftp::TAddressScheme scheme) {
    FTP->TlsMode = TlsModeFor(scheme, settings::GlobalSettings.Encryption);
    FTP->TlsTrustedFingerprint.clear();
    TellingRegistryErrors(
        [this] { FTP->TlsTrustedFingerprint = settings::TrustedFingerprint(FTP->HostName, FTP->Port); });
}

bool TForm1::AgreeToPlainFtp() {
    const std::string profile = settings::TextOf(hostcmbox);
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
    const std::string fingerprint = FTP->TlsPeerCertificate.fingerprint;
    if (FTP->TlsCertificateProblems.empty() || fingerprint.empty() || fingerprint == FTP->TlsTrustedFingerprint)
        return false;
    bool trusted = false;
    AskTrust(IdentityOf(*FTP), [&trusted](bool yes) { trusted = yes; });
    if (trusted) FTP->TlsTrustedFingerprint = fingerprint;
    return trusted;
}

// The store tries again with the fingerprint; the window keeps it for later runs.
void TForm1::AskTrust(const transfer::PeerIdentity& identity, std::function<void(bool)> answer) {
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
