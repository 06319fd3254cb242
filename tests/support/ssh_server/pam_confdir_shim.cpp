// Loaded into the test sshd (LD_PRELOAD), which runs as an ordinary account:
// - its PAM conversation reads the configuration of the test's own folder
//   ($DRAVIK_PAM_CONFDIR) instead of /etc/pam.d, so that password and
//   keyboard-interactive log-ins check the password the test chose, for an
//   account that has none;
// - the account's shell is /bin/sh, so that an account without a login shell
//   ("nobody") still runs a subsystem program (the scripted SFTP server).
#include <dlfcn.h>
#include <pwd.h>

#include <cstdlib>

struct pam_conv;
struct pam_handle;

extern "C" int pam_start(const char* service, const char* user, const pam_conv* conversation, pam_handle** handle) {
    using StartConfdir = int (*)(const char*, const char*, const pam_conv*, const char*, pam_handle**);
    const auto start = reinterpret_cast<StartConfdir>(dlsym(RTLD_NEXT, "pam_start_confdir"));
    if (!start) return 4;  // PAM_SYSTEM_ERR
    return start(service, user, conversation, std::getenv("DRAVIK_PAM_CONFDIR"), handle);
}

extern "C" passwd* getpwnam(const char* name) {
    using GetPwNam = passwd* (*)(const char*);
    static const auto real = reinterpret_cast<GetPwNam>(dlsym(RTLD_NEXT, "getpwnam"));
    passwd* entry = real ? real(name) : nullptr;
    static char shell[] = "/bin/sh";
    if (entry) entry->pw_shell = shell;
    return entry;
}
