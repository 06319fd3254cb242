#include "app/core_dumps.h"

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace {

// Runs body in a child process, so that this one keeps its own limits, and
// returns the child's wait status.
template <typename Body>
int InChild(Body body) {
    const pid_t child = ::fork();
    if (child == 0) {
        body();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

TEST(CoreDumps, AreOffForGoodAndAnAbortWritesNone) {
    // Exit codes name what the child found wrong.
    const int checked = InChild([] {
        const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
        ::setrlimit(RLIMIT_CORE, &unlimited);  // ulimit -c unlimited
        if (!app::ForbidCoreDumps()) ::_exit(10);
        rlimit limit{};
        if (::getrlimit(RLIMIT_CORE, &limit) != 0 || limit.rlim_cur != 0 || limit.rlim_max != 0) ::_exit(11);
        if (::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0) ::_exit(12);
        // Without root's privilege the limit cannot be raised again.
        if (::geteuid() != 0 && ::setrlimit(RLIMIT_CORE, &unlimited) == 0) ::_exit(13);
    });
    ASSERT_TRUE(WIFEXITED(checked));
    EXPECT_EQ(WEXITSTATUS(checked), 0);

    char folder[] = "/tmp/dravik-core-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const int aborted = InChild([&] {
        if (::chdir(folder) != 0) ::_exit(20);  // where a core named "core" would land
        app::ForbidCoreDumps();
        std::abort();
    });
    ASSERT_TRUE(WIFSIGNALED(aborted));
    EXPECT_EQ(WTERMSIG(aborted), SIGABRT);
    EXPECT_FALSE(WCOREDUMP(aborted));
    EXPECT_EQ(::rmdir(folder), 0) << "the abort left a file in " << folder;
}

}  // namespace
