/*
 * Checks that the key, known_hosts and agent paths in a config follow HOME and SSH_AUTH_SOCK,
 * setting both for a scope and restoring them afterwards.
 */
#include "ssh/sftp_store_config.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace ssh {
namespace {

// Sets an environment variable for the scope, or unsets it for nothing.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        // Copied before the change, as setenv may invalidate the pointer from getenv. A variable
        // that was unset leaves old_ empty, which differs from one set to "".
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedVariable() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive this object; the literals used here do.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(SftpStoreConfig, TakesTheUsersOpenSshPlaces) {
    const ScopedVariable home("HOME", "/home/someone");
    // The cast gives both elements one type, without which the list's type cannot be deduced.
    for (const char* agent : {"/run/user/1000/agent.sock", static_cast<const char*>(nullptr)}) {
        const ScopedVariable socket("SSH_AUTH_SOCK", agent);
        SftpStoreConfig config;
        FillUsersOpenSshPlaces(config);
        EXPECT_EQ(config.identityFiles,
                  (std::vector<std::string>{"/home/someone/.ssh/id_ed25519", "/home/someone/.ssh/id_ecdsa",
                                            "/home/someone/.ssh/id_rsa"}));
        EXPECT_EQ(config.knownHostsFile, "/home/someone/.ssh/known_hosts");
        EXPECT_EQ(config.agentSocket, agent ? agent : "");  // no agent: none is tried
    }
}

}  // namespace
}  // namespace ssh
