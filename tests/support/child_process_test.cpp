#include "child_process.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace morv {
namespace {

// While it lives, this process adopts the orphans of its children, so that it can
// see how a helper ends once the program that started it is gone.
class AdoptingOrphans {
public:
    AdoptingOrphans() { adopting_ = prctl(PR_SET_CHILD_SUBREAPER, 1) == 0; }
    ~AdoptingOrphans() { prctl(PR_SET_CHILD_SUBREAPER, 0); }
    AdoptingOrphans(const AdoptingOrphans&) = delete;
    AdoptingOrphans& operator=(const AdoptingOrphans&) = delete;

    bool adopting() const { return adopting_; }

private:
    bool adopting_ = false;
};

TEST(StartChild, AHelperEndsWhenTheProgramThatStartedItIsKilled) {
    AdoptingOrphans adopter;
    ASSERT_TRUE(adopter.adopting());
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t program = fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        // A test program that starts a helper, waits until it runs and is then
        // killed, so that none of its own clean-up runs.
        int ready[2];
        if (pipe(ready) != 0) _exit(1);
        const pid_t helper = start_child({"/bin/sh", "-c", "echo ready && exec sleep 600"}, ready[1]);
        char first = 0;
        if (read(ready[0], &first, 1) != 1 || write(report[1], &helper, sizeof helper) != sizeof helper) _exit(1);
        raise(SIGKILL);
    }
    close(report[1]);
    pid_t helper = -1;
    ASSERT_EQ(read(report[0], &helper, sizeof helper), static_cast<ssize_t>(sizeof helper));
    close(report[0]);
    int status = 0;
    ASSERT_EQ(waitpid(program, &status, 0), program);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    // The kernel sent the helper its kill as the program ended; a helper that had
    // outlived the program would end by this SIGTERM instead.
    kill(helper, SIGTERM);
    ASSERT_EQ(waitpid(helper, &status, 0), helper);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
}

}  // namespace
}  // namespace morv
