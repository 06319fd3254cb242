// FTP over TLS (RFC 4217): AUTH TLS and what a refusal means, PBSZ 0 and
// PROT P after the log-in, the control connection's handshake and the
// securing of every data connection with the control connection's session.

#include "ftp/custom_ftp_cli.h"
#include "net/socket_errors.h"

namespace ftp {
namespace {

// "TLS 1.3, TLS_AES_256_GCM_SHA384, certificate verified"
std::string SecuredLine(const net::TlsConnectionInfo& info) {
    const char* trust =
        info.trust == net::TlsTrust::trustedByUser ? "certificate trusted by you" : "certificate verified";
    return info.protocol + ", " + info.cipher + ", " + trust;
}

}  // namespace

bool TCustomFtpCli::ControlEncrypted() const {
    return ControlSocket && ControlSocket->Tls() && ControlSocket->Tls()->Established();
}

bool TCustomFtpCli::ControlTlsResumed() const {
    return ControlEncrypted() && ControlSocket->Tls()->Info().resumed;
}

std::shared_ptr<const net::TlsResumption> TCustomFtpCli::ControlTlsResumption() const {
    return ControlSocket && ControlSocket->Tls() ? ControlSocket->Tls()->Resumption() : nullptr;
}

net::TlsClientSettings TCustomFtpCli::TlsSettings(bool dataConnection) const {
    net::TlsClientSettings settings;
    settings.hostName = HostName;
    settings.trustedFingerprint = TlsTrustedFingerprint;
    settings.trust = TlsTrustStore;
    if (!dataConnection)
        settings.resume = TlsResumeFrom;
    else if (ControlSocket->Tls())
        settings.resume = ControlSocket->Tls()->Resumption();
    return settings;
}

// ---- The steps.

void TCustomFtpCli::AddTlsSteps(TFtpSteps& Steps) const {
    if (TlsMode == ftpTlsNone) return;
    if (TlsMode != ftpTlsImplicit) Steps.insert(stepAuth);
    if (Steps.contains(stepUser)) {
        Steps.insert(stepPbsz);
        Steps.insert(stepProt);
    }
}

void TCustomFtpCli::StartAuth() {
    StartSingleCommand(stepAuth, ftpReqLogIn, "AUTH TLS", {234}, &TCustomFtpCli::AuthReplied);
}

void TCustomFtpCli::StartPbsz() {
    StartSingleCommand(stepPbsz, ftpReqLogIn, "PBSZ 0", {200});
}

void TCustomFtpCli::StartProt() {
    StartSingleCommand(stepProt, ftpReqLogIn, "PROT P", {200}, &TCustomFtpCli::ProtReplied);
}

void TCustomFtpCli::AuthReplied() {
    if (StepError == 0) {
        StartControlTls();
        return;
    }
    const TFtpRequestPhase::Mark before = Request.Now();
    bool plain = false;
    if (TlsMode == ftpTlsWhenOffered) {
        if (OnTlsRefused) OnTlsRefused(*this, plain);
        if (Request.MovedSince(before)) return;
    }
    if (plain) {
        FireDisplay("! The server offers no TLS: logging in in plain FTP, as you agreed");
        if (Request.MovedSince(before)) return;
        ErrorMessage.clear();
        FailureOrigin = ftpFailureElsewhere;
        StepError = 0;
        FinishStep(0);
        return;
    }
    // Nothing more goes out in the clear: the close ends the step with the
    // refusal's code, and the reason is ours, not the server's reply to AUTH.
    ErrorMessage = std::to_string(StepError) + " The server offers no encryption (TLS), and the profile requires it";
    FireDisplay("! The server offers no TLS: not logging in without encryption");
    if (!Request.MovedSince(before)) CloseControl();
}

void TCustomFtpCli::ProtReplied() {
    DataProtected = StepError == 0;
    FinishStep(static_cast<std::uint16_t>(StepError));
}

// ---- The control connection.

void TCustomFtpCli::StartControlTls() {
    TlsPeerCertificate = {};
    TlsCertificateProblems.clear();
    ControlSocket->OnTlsHandshakeDone = SocketHandler(&TCustomFtpCli::ControlTlsDone);
    try {
        ControlSocket->StartTls(TlsSettings(false));
    } catch (const net::ESocketException& e) {
        FailStep(std::string("500 ESocketException: ") + e.what(), 500, 500);
        CloseControl();
    }
}

void TCustomFtpCli::ControlTlsDone(std::uint16_t Error) {
    const net::TlsSession& tls = *ControlSocket->Tls();
    TlsPeerCertificate = tls.PeerCertificate();
    TlsCertificateProblems = tls.CertificateProblems();
    if (Error != 0) {
        // The socket closes itself after this handler; the request ends now,
        // with TLS_E_UNTRUSTED when the owner may ask the user to trust.
        FailStep("500 " + ControlSocket->TlsErrorText(), 500, Error);
        if (Request.Value() != TFtpPhase::Ended) return;  // a handler started another request
        CloseControl();
        SetClientState(stIdle);
        return;
    }
    const TFtpRequestPhase::Mark before = Request.Now();
    FireDisplay("! " + SecuredLine(tls.Info()));
    if (Request.MovedSince(before)) return;
    if (CurrentStep == stepAuth) FinishStep(0);  // implicit TLS: the welcome ends the open step
}

// ---- Data connections.

void TCustomFtpCli::SecureDataConnection(TSocketRoutine Secured) {
    if (!DataProtected) {
        Transfer->DataSecured = true;
        return;
    }
    DataSocket->OnTlsHandshakeDone = SocketHandler(Secured);
    try {
        DataSocket->StartTls(TlsSettings(true));
    } catch (const net::ESocketException& e) {
        if (CutTransferShort(500, std::string("TLS on the data connection: ") + e.what())) DataSocket->Close();
    }
}

bool TCustomFtpCli::DataSecured(std::uint16_t Error) {
    if (!Transfer) return false;
    if (Error != 0) {
        // The close that follows ends the transfer with this failure.
        CutTransferShort(Error, "TLS on the data connection failed: " + DataSocket->TlsErrorText());
        return false;
    }
    Transfer->DataSecured = true;
    return true;
}

void TCustomFtpCli::ReceiveSecured(std::uint16_t Error) {
    DataSecured(Error);
}

void TCustomFtpCli::TransmitSecured(std::uint16_t Error) {
    if (DataSecured(Error)) TransmitNextChunk(0);
}

}  // namespace ftp
