// The Protocol box: FTP or SFTP, stored as the profile's "protocol" value
// (absent: FTP, and an FTP profile's key is left as it was), and the ASCII
// boxes, which SFTP has no use for: it sends every file as it is.
#include "app/form1.h"

#include "app/registry_errors.h"
#include "settings/profile_protocol.h"
#include "app/widget_text.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTreeWidget>

namespace app {
namespace {

constexpr int kFtpIndex = 0;
constexpr int kSftpIndex = 1;

}  // namespace

void TForm1::LoadProtocol() {
    const std::string profile = TextOf(hostcmbox);
    bool sftp = false;
    TellingRegistryErrors([&] { sftp = settings::ProfileProtocol(profile) == settings::TProtocol::Sftp; });
    protocolbox->setCurrentIndex(sftp ? kSftpIndex : kFtpIndex);
}

void TForm1::SaveProtocol() {
    const std::string profile = TextOf(hostcmbox);
    const bool sftp = protocolbox->currentIndex() == kSftpIndex;
    TellingRegistryErrors([&] {
        if (sftp || settings::ProfileProtocol(profile) == settings::TProtocol::Sftp)
            settings::SetProfileProtocol(profile, sftp ? settings::TProtocol::Sftp : settings::TProtocol::Ftp);
    });
}

void TForm1::ShowProtocol() {
    const bool sftp = IsSftpDestination(TextOf(addressedit));
    for (std::size_t i = 0; i < files_.size(); ++i) {
        if (files_[i].folder) continue;
        QTreeWidgetItem* item = ListView1->topLevelItem(static_cast<int>(i));
        const Qt::ItemFlags flags = item->flags();
        item->setFlags(sftp ? flags & ~Qt::ItemIsUserCheckable : flags | Qt::ItemIsUserCheckable);
        const QString name = item->text(kNameColumn);
        item->setToolTip(kNameColumn,
                         sftp ? name + QStringLiteral("\nSFTP has no ASCII mode: the file goes as it is") : name);
    }
}

}  // namespace app
