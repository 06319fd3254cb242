/*
 * Has ssh-keygen write real keys in several types and formats, and compares what
 * KeyFileHasPassphrase says of each with the -N option it was made with.
 */
#include "ssh/key_file.h"

#include "tests/support/ssh_server/ssh_server.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ssh {
namespace {

TEST(KeyFile, TellsAKeyWithAPassphraseFromOneWithout) {
    struct Case {
        QStringList keygen;
        bool passphrase;
    };
    const Case cases[] = {
        {{"-t", "ed25519", "-N", ""}, false},
        {{"-t", "ed25519", "-N", "words"}, true},
        {{"-t", "ecdsa", "-N", "words"}, true},
        {{"-t", "rsa", "-b", "2048", "-m", "PEM", "-N", ""}, false},
        {{"-t", "rsa", "-b", "2048", "-m", "PEM", "-N", "words"}, true},
        {{"-t", "rsa", "-b", "2048", "-m", "PKCS8", "-N", "words"}, true},
    };
    QTemporaryDir folder;
    // Gives each key a file name of its own, since ssh-keygen asks before it overwrites an
    // existing file.
    int n = 0;
    for (const Case& c : cases) {
        const QString path = folder.filePath(QString::number(n++));
        testsupport::RunProgram("ssh-keygen", QStringList{"-q", "-f", path} + c.keygen);
        EXPECT_EQ(KeyFileHasPassphrase(path.toStdString()), c.passphrase) << c.keygen.join(' ').toStdString();
    }
    // A file that can't be read counts as one without a passphrase.
    EXPECT_FALSE(KeyFileHasPassphrase(folder.filePath("missing").toStdString()));
}

}  // namespace
}  // namespace ssh
