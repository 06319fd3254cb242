/*
 * Checks how a profile's protocol and a server's SSH host key are stored, by setting a value
 * through the settings functions or the registry and reading it back through either. One test also
 * runs a whole start and close of the form, to show that saving a profile keeps its protocol.
 */
#include "settings/encryption_settings.h"
#include "settings/profile_protocol.h"
#include "tests/app/profiles/profile_fixture.h"

namespace {

using namespace testsupport;
using settings::TProtocol;

class SshSettings : public SettingsTest {};

TEST_F(SshSettings, AProfileIsFtpUnlessItsKeySaysSftp) {
    // The rows share one key that is not cleared between rounds, so the missing case must come
    // first: after "ftp" is written, a value stays there.
    const std::pair<std::string, TProtocol> stored[] = {
        {"(missing)", TProtocol::Ftp}, {"ftp", TProtocol::Ftp}, {"sftp", TProtocol::Sftp}, {"gopher", TProtocol::Ftp}};
    for (const auto& [text, protocol] : stored) {
        Write(kHosts + "\\home", "address", std::string("example.org"));
        if (text != "(missing)") Write(kHosts + "\\home", "protocol", text);
        EXPECT_EQ(settings::ProfileProtocol("home"), protocol) << text;
    }
    EXPECT_EQ(settings::ProfileProtocol("not stored"), TProtocol::Ftp);
}

TEST_F(SshSettings, TheProtocolIsStoredForASavedProfileAndSurvivesItsNextSave) {
    settings::SetProfileProtocol("not stored", TProtocol::Sftp);
    EXPECT_FALSE(platform::TRegistry().KeyExists(kHosts + "\\not stored"));

    ProfileForm& f = Start();
    f.Type("web");
    f.addressedit.setText("sftp.example.org");
    Close();
    // Close has created the web key by now; without a key the call stores nothing, as with "not
    // stored" above.
    settings::SetProfileProtocol("web", TProtocol::Sftp);
    EXPECT_EQ(ReadText(kHosts + "\\web", "protocol"), "sftp");
    Start();
    Close();
    EXPECT_EQ(settings::ProfileProtocol("web"), TProtocol::Sftp);
    settings::SetProfileProtocol("web", TProtocol::Ftp);
    EXPECT_EQ(ReadText(kHosts + "\\web", "protocol"), "ftp");
}

TEST_F(SshSettings, TrustedHostKeysArePerServerBesideTheCertificates) {
    const std::string fingerprint = "SHA256:bREeUbUbZz7OajJz462m3dQ1M+FTtkCK3wOjZnv7Dqw";
    EXPECT_EQ(settings::TrustedHostKey("host.example", "22"), "");
    settings::TrustHostKey("Host.Example", "22", fingerprint);
    // The value name is the lower-case host, a colon and the port: HOST.example with 22 finds
    // host.example:22, with 2222 nothing.
    EXPECT_EQ(ReadText("Software\\Dravik\\TrustedHostKeys", "host.example:22"), fingerprint);
    EXPECT_EQ(settings::TrustedHostKey("HOST.example", "22"), fingerprint);
    EXPECT_EQ(settings::TrustedHostKey("host.example", "2222"), "");
    EXPECT_EQ(settings::TrustedFingerprint("host.example", "22"), "");  // a certificate is another thing
}

}  // namespace
