#pragma once

// What the program needs to know of a private key file before it hands the
// file to libssh2: whether a passphrase protects it. OpenSSH's own format
// ("openssh-key-v1", its cipher name not "none") and PEM ("Proc-Type:
// 4,ENCRYPTED", PKCS#8 "ENCRYPTED PRIVATE KEY") are read.

#include <string>

namespace ssh {

// False for a file that cannot be read or is no key: libssh2 says why then.
bool KeyFileHasPassphrase(const std::string& path);

}  // namespace ssh
