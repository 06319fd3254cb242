// The address box as people fill it in: a pasted URL split into the fields,
// and the server (or firewall) the client is pointed at, read through the one
// address parser, with a message box for an address that cannot be used.
#include "app/form1.h"

#include "app/shown_text.h"
#include "ftp/ftpcli.h"
#include "ftp/server_address.h"
#include "platform/desktop/dialogs.h"
#include "settings/global_settings.h"
#include "app/widget_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include <strings.h>

namespace app {
namespace {

bool IsAnonymousUser(const std::string& user) {
    return ::strcasecmp(user.c_str(), "anonymous") == 0 || ::strcasecmp(user.c_str(), "ftp") == 0;
}

void RefuseAddress(const std::string& what, const std::string& text, const std::string& error) {
    platform::Beep();
    platform::ShowMessage("Cannot use the " + what + " \"" + ShownText(text) + "\": " + error);
}

}  // namespace

// Runs once per URL: afterwards the box holds host[:port] only, so the
// password never stays in it (nor in the saved profile).
void TForm1::SplitAddressUrl() {
    const ftp::TAddressParse parse = ftp::ParseServerAddress(TextOf(addressedit));
    if (!parse.address || !parse.address->IsUrl()) return;
    const ftp::TServerAddress& url = *parse.address;
    addressedit->setText(QtText(ftp::AddressBoxText(url)));
    if (url.user) {
        if (IsAnonymousUser(*url.user)) {
            anonyckbox->setChecked(true);  // the anonymous rule fills user and password
        } else {
            anonyckbox->setChecked(false);
            useredit->setText(QtText(*url.user));
        }
        if (url.password) passedit->setText(QtText(*url.password));
    }
    if (!url.path.empty()) {
        RB2->setChecked(true);
        dircmbox->setEditText(QtText(url.path));
    }
}

// With a firewall the log-in goes to the firewall, which is asked to log the
// user in at the real server (user@host, or user@host:port off port 21).
bool TForm1::ConfigureClient(const std::string& address, const std::string& user, const std::string& password) {
    const ftp::TAddressParse server = ftp::ParseServerAddress(address);
    if (!server.address) {
        RefuseAddress("address", address, server.error);
        addressedit->setFocus();
        return false;
    }
    if (server.address->scheme == ftp::TAddressScheme::asSftp) {
        RefuseAddress("address", address, "The folder list comes over FTP only; type the folder for an SFTP server.");
        addressedit->setFocus();
        return false;
    }
    const settings::TGlobalSettings& options = settings::GlobalSettings;
    if (options.UseFirewall) {
        const ftp::TAddressParse firewall = ftp::ParseServerAddress(options.FirewallHost);
        if (!firewall.address || firewall.address->IsUrl()) {
            RefuseAddress("firewall host", options.FirewallHost,
                          firewall.address ? "Type the firewall as host or host:port." : firewall.error);
            return false;
        }
        if (const std::string error = ftp::CheckPortText(options.FirewallPort); !error.empty()) {
            RefuseAddress("firewall port", options.FirewallPort, error);
            return false;
        }
        FTP->HostName = firewall.address->host;
        FTP->Port = options.FirewallPort.empty() ? ftp::ClientPortText(*firewall.address) : options.FirewallPort;
        FTP->UserName = ftp::FirewallUserName(user, *server.address);
    } else {
        FTP->HostName = server.address->host;
        FTP->Port = ftp::ClientPortText(*server.address);
        FTP->UserName = user;
    }
    FTP->PassWord = password;
    FTP->PassiveMode = options.UsePassive;
    // With a firewall, TLS runs to the firewall host, the one connected to.
    ChooseEncryption(server.address->scheme);
    return true;
}

}  // namespace app
