// Loaded into the test sshd (LD_PRELOAD): its PAM conversation reads the
// configuration of the test's own folder ($DRAVIK_PAM_CONFDIR) instead of
// /etc/pam.d, so that password and keyboard-interactive log-ins check the
// password the test chose, for an account that has none.
#include <dlfcn.h>

#include <cstdlib>

struct pam_conv;
struct pam_handle;

extern "C" int pam_start(const char* service, const char* user, const pam_conv* conversation, pam_handle** handle) {
    using StartConfdir = int (*)(const char*, const char*, const pam_conv*, const char*, pam_handle**);
    const auto start = reinterpret_cast<StartConfdir>(dlsym(RTLD_NEXT, "pam_start_confdir"));
    if (!start) return 4;  // PAM_SYSTEM_ERR
    return start(service, user, conversation, std::getenv("DRAVIK_PAM_CONFDIR"), handle);
}
