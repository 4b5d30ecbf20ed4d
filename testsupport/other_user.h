#pragma once

// Runs part of a test as another user of the machine, for what only another
// user shows (the tests run as root, who passes every owner check): a forked
// child drops to the user, runs the body and reports through its exit
// status; its failures are printed by the child itself.

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

namespace testsupport {

// Longest a body may run before its child is ended.
inline constexpr unsigned kOtherUserSeconds = 120;

// Drops this process to the user `name` with that user's group and no
// supplementary groups; false when it cannot.
inline bool becomeUser(const char *name)
{
    const passwd *user = getpwnam(name);
    return user != nullptr && setgroups(0, nullptr) == 0 && setgid(user->pw_gid) == 0 && setuid(user->pw_uid) == 0;
}

// Runs `body` as the user `name` ("nobody", "daemon", ...), with that user's
// group and no supplementary groups. A failure in the body, or a child that
// cannot become the user, fails the calling test.
inline void runAs(const char *name, const std::function<void()> &body)
{
    ASSERT_NE(getpwnam(name), nullptr) << name;
    // The child writes its own results; nothing buffered here is written twice.
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(kOtherUserSeconds);
        if (becomeUser(name))
            body();
        else
            ADD_FAILURE() << "could not become " << name;
        std::fflush(nullptr);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the case failed as " << name << " (see above)";
}

}  // namespace testsupport
