#include "ssh/key_file.h"

#include <QByteArray>
#include <QFile>

namespace ssh {
namespace {

constexpr char kOpenSshMagic[] = "openssh-key-v1";  // with its NUL

bool OpenSshKeyHasCipher(const QByteArray& text) {
    const QByteArray begin = "-----BEGIN OPENSSH PRIVATE KEY-----";
    const QByteArray end = "-----END OPENSSH PRIVATE KEY-----";
    const qsizetype from = text.indexOf(begin);
    const qsizetype to = text.indexOf(end);
    if (from < 0 || to < from) return false;
    const QByteArray body = QByteArray::fromBase64(text.mid(from + begin.size(), to - from - begin.size()));
    const qsizetype magic = sizeof kOpenSshMagic;
    if (body.size() < magic + 4 || !body.startsWith(QByteArray(kOpenSshMagic, magic))) return false;
    std::size_t length = 0;
    for (int i = 0; i < 4; ++i) length = length << 8 | static_cast<unsigned char>(body[magic + i]);
    return body.mid(magic + 4, static_cast<qsizetype>(length)) != "none";
}

}  // namespace

bool KeyFileHasPassphrase(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray text = file.read(1 << 20);
    if (text.contains("-----BEGIN OPENSSH PRIVATE KEY-----")) return OpenSshKeyHasCipher(text);
    return text.contains("Proc-Type: 4,ENCRYPTED") || text.contains("-----BEGIN ENCRYPTED PRIVATE KEY-----");
}

}  // namespace ssh
