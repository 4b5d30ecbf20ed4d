// The single-instance lock: one holder at a time, released with its holder.

#include "single_instance.h"

#include "other_user.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Starts that each report CheckIsRunning over a pipe, then hold on until
// release() closes the other pipe.
class Starts {
public:
    // Each child calls CheckIsRunning itself, so every start makes its own open of the lock file.
    // Each child answers 'r' or 'h' over the shared answers pipe. If either pipe cannot be made,
    // no child is forked and holders() counts 0.
    Starts(const QString& root, int count)
    {
        if (pipe(answers_) != 0 || pipe(hold_) != 0)
            return;
        for (int i = 0; i < count; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                // The child closes the ends it does not use. That way the parent's close of
                // hold_[1] removes the last writer, and the child's read returns at end of file.
                close(answers_[0]);
                close(hold_[1]);
                const char running = CheckIsRunning(root) ? 'r' : 'h';
                (void)!write(answers_[1], &running, 1);
                char ignored = 0;
                (void)!read(hold_[0], &ignored, 1);  // returns when the parent releases
                // _exit leaves the forked copy without running the test program's exit handlers;
                // the child's lock ends with its process.
                _exit(0);
            }
            children_.push_back(pid);
        }
        // The parent keeps only the answer reader and the hold writer.
        close(answers_[1]);
        close(hold_[0]);
    }
    ~Starts() { release(); }

    // How many got the lock, once all have answered.
    int holders()
    {
        // Reads one byte per child, blocking until each has answered, in whatever order they
        // answer. A failed read counts as no holder.
        int count = 0;
        for (std::size_t i = 0; i < children_.size(); ++i) {
            char answer = 0;
            if (read(answers_[0], &answer, 1) == 1 && answer == 'h')
                ++count;
        }
        return count;
    }

    void release()
    {
        // Closing the one writer releases every child at once. Waiting for all of them means their
        // locks are gone before the next Starts begins. Fields are reset so the destructor's
        // second call does nothing.
        if (hold_[1] >= 0)
            close(hold_[1]);
        hold_[1] = -1;
        for (const pid_t pid : children_)
            waitpid(pid, nullptr, 0);
        children_.clear();
        if (answers_[0] >= 0)
            close(answers_[0]);
        answers_[0] = -1;
    }

private:
    int answers_[2] = {-1, -1};
    int hold_[2] = {-1, -1};
    std::vector<pid_t> children_;
};

TEST(SingleInstance, OneHolderAmongSimultaneousStartsAndNoneAfterItEnds)
{
    testsupport::TempFolder folder;
    const QString root = QString::fromStdString(folder.dir());
    {
        Starts starts(root, 4);
        EXPECT_EQ(starts.holders(), 1);
        // A later start while the holder runs.
        Starts later(root, 1);
        EXPECT_EQ(later.holders(), 0);
    }
    // Every holder has ended: the next start runs.
    Starts next(root, 1);
    EXPECT_EQ(next.holders(), 1);

    struct stat info {};
    ASSERT_EQ(stat(folder.file("temp").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u);
}

TEST(SingleInstance, LockFileIsNeverFollowedThroughALink)
{
    testsupport::TempFolder folder;
    ASSERT_EQ(mkdir(folder.file("temp").c_str(), 0755), 0);
    // The link's target does not exist. O_NOFOLLOW makes the open fail, CheckIsRunning then
    // returns false, and the child answers 'h'.
    ASSERT_EQ(symlink(folder.file("planted").c_str(), folder.file("temp/printmonitorservice.lock").c_str()), 0);
    Starts start(QString::fromStdString(folder.dir()), 1);
    EXPECT_EQ(start.holders(), 1) << "a start that cannot lock runs";
    EXPECT_EQ(access(folder.file("planted").c_str(), F_OK), -1) << "no file created through the link";
}

TEST(SingleInstance, NoOtherUserCanOpenTheLockFileANewOneOrOneAnEarlierInstallLeft)
{
    // Whether the lock file is new or was left at 0644, it must end up a root-owned 0600 file.
    // lstat is used, so S_IFREG also proves the file is no link. The user "nobody" must then be
    // refused with EACCES.
    for (const bool leftByEarlierInstall : {false, true}) {
        SCOPED_TRACE(leftByEarlierInstall ? "left open to all" : "new");
        testsupport::TempFolder folder;
        // Every user may look into the install root, as installed.
        ASSERT_EQ(chmod(folder.dir().c_str(), 0755), 0);
        const std::string lock = folder.file("temp/printmonitorservice.lock");
        if (leftByEarlierInstall) {
            ASSERT_EQ(mkdir(folder.file("temp").c_str(), 0755), 0);
            const int fd = open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(fchmod(fd, 0644), 0);
            close(fd);
        }
        Starts start(QString::fromStdString(folder.dir()), 1);
        ASSERT_EQ(start.holders(), 1);
        struct stat info {};
        ASSERT_EQ(lstat(lock.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode, S_IFREG | 0600);
        EXPECT_EQ(info.st_uid, 0u);
        testsupport::runAs("nobody", [&] {
            EXPECT_EQ(open(lock.c_str(), O_RDONLY), -1);
            EXPECT_EQ(errno, EACCES);
        });
    }
}

}  // namespace
