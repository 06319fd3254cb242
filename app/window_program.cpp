/*
 * Works out the window program's path from that of the running executable, then replaces the
 * process with it.
 */
#include "app/window_program.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>

namespace app {
namespace {

constexpr const char* kWindowProgram = "dravik-window";

}  // namespace

std::string WindowProgramBeside(const std::string& program) {
    // For /usr/bin/dravik the folder is /usr/bin, so /usr/bin/dravik-window is tried before the
    // installed place.
    const std::filesystem::path folder = std::filesystem::path(program).parent_path();
    for (const std::filesystem::path& candidate :
         {folder / kWindowProgram, folder / DRAVIK_WINDOW_FROM_BINDIR / kWindowProgram}) {
        // With an error code the check does not throw: a folder that cannot be read counts as no
        // match.
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error)) return candidate.lexically_normal().string();
    }
    return {};
}

int StartWindowProgram(char** argv) {
    std::error_code error;
    // The link gives the executable's absolute path even when argv[0] is a bare name found through
    // PATH.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::string window = error ? std::string() : WindowProgramBeside(self.string());
    if (window.empty()) {
        std::cerr << "dravik: the window program (" << kWindowProgram << ") is not installed beside "
                  << (error ? std::string("dravik") : self.string()) << std::endl;
        return 1;
    }
    ::execv(window.c_str(), argv);
    std::cerr << "dravik: cannot start " << window << ": " << std::strerror(errno) << std::endl;
    return 1;
}

}  // namespace app
