// Shared files under scan/: created and opened to all without following
// links, and the work folder emptied without leaving it.

#include "shared_files.h"

#include <temp_folder.h>

#include <QString>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using testsupport::TempFolder;

// Converts a std::string path to the QString the shared_files calls take.
QString q(const std::string &path)
{
    return QString::fromStdString(path);
}

// lstat reports a symlink's own mode, not its target's; a missing entry gives 0, which can never
// match the expected 0777 or 0600.
mode_t modeOf(const std::string &path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(SharedFiles, MissingFileIsCreatedEmptyAndExistingKeepsItsContent)
{
    TempFolder dir;
    // Under umask 022 a plain create would lose group and other write bits, so an expected mode of
    // 0777 shows the mode is set explicitly after creation.
    const mode_t old = umask(022);
    shared_files::makeSharedFile(q(dir.file("auth")));
    dir.write("scan App.conf", "{}");
    // An existing file narrowed to 0600 with content checks that widening it keeps "{}" rather
    // than truncating it.
    chmod(dir.file("scan App.conf").c_str(), 0600);
    shared_files::makeSharedFile(q(dir.file("scan App.conf")));
    umask(old);

    EXPECT_EQ(dir.read("auth"), "");
    EXPECT_EQ(modeOf(dir.file("auth")), 0777u);
    EXPECT_EQ(dir.read("scan App.conf"), "{}");
    EXPECT_EQ(modeOf(dir.file("scan App.conf")), 0777u);
}

// The scan log made by its first append is open to every user's programs
// at once, whatever the umask.
TEST(SharedFiles, AppendMakesAMissingFileOpenToAll)
{
    TempFolder dir;
    const mode_t old = umask(022);
    const int fd = shared_files::openForAppend(q(dir.file("scanAppLog.log")));
    // The umask is restored before the ASSERT, so an early return cannot leave 022 set for later
    // tests.
    umask(old);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(modeOf(dir.file("scanAppLog.log")), 0777u);
}

TEST(SharedFiles, LinksAndOtherKindsAreLeftAlone)
{
    TempFolder dir;
    dir.write("target", "secret");
    chmod(dir.file("target").c_str(), 0600);
    // Four non-regular names: auth links to a real file, scanAppLog.log is a dangling link that
    // would create its target if followed, fifo is another file kind, and scanApp.conf is a second
    // hard link to target.
    symlink(dir.file("target").c_str(), dir.file("auth").c_str());
    symlink(dir.file("created-through-link").c_str(), dir.file("scanAppLog.log").c_str());
    mkfifo(dir.file("fifo").c_str(), 0600);
    link(dir.file("target").c_str(), dir.file("scanApp.conf").c_str());

    for (const char *name : {"auth", "scanAppLog.log", "fifo", "scanApp.conf"})
        shared_files::makeSharedFile(q(dir.file(name)));

    // target keeps its content and 0600 mode, so no call reached it through the symlink or the
    // hard link.
    EXPECT_EQ(dir.read("target"), "secret");
    EXPECT_EQ(modeOf(dir.file("target")), 0600u);
    EXPECT_FALSE(fs::exists(dir.file("created-through-link")));
    EXPECT_EQ(modeOf(dir.file("fifo")), 0600u);
    // openForAppend refuses a live link, a dangling link and a hard-linked file alike with -1.
    EXPECT_EQ(shared_files::openForAppend(q(dir.file("auth"))), -1);
    EXPECT_EQ(shared_files::openForAppend(q(dir.file("scanAppLog.log"))), -1);
    EXPECT_EQ(shared_files::openForAppend(q(dir.file("scanApp.conf"))), -1);
    // Checked again after the appends, so neither pass created the dangling link's target.
    EXPECT_FALSE(fs::exists(dir.file("created-through-link")));
}

TEST(SharedFiles, WorkFolderLosesItsFilesButNotItsTreeHiddenEntriesOrLinkedFolders)
{
    TempFolder dir;
    TempFolder outside;
    outside.write("precious", "x");
    const std::string tmp = dir.file("tmp");
    fs::create_directories(tmp + "/taliroscane/deeper");
    fs::create_directories(tmp + "/.hidden");
    testsupport::writeText(tmp + "/taliroscane_1.rgb", "page");
    testsupport::writeText(tmp + "/taliroscane/ocr", "text");
    testsupport::writeText(tmp + "/taliroscane/deeper/work", "jpeg");
    testsupport::writeText(tmp + "/.keep", "hidden");
    testsupport::writeText(tmp + "/.hidden/inside", "hidden");
    symlink(outside.path().c_str(), (tmp + "/planted").c_str());
    symlink(outside.file("precious").c_str(), (tmp + "/file-link").c_str());
    symlink((tmp + "/gone").c_str(), (tmp + "/dangling").c_str());

    // The trailing slash form must behave like the bare path used in the next test.
    EXPECT_TRUE(shared_files::deleteFilesBelow(q(tmp + "/")));

    EXPECT_FALSE(fs::exists(tmp + "/taliroscane_1.rgb"));
    EXPECT_FALSE(fs::exists(tmp + "/taliroscane/ocr"));
    EXPECT_FALSE(fs::exists(tmp + "/taliroscane/deeper/work"));
    // Only files go; folders, even emptied ones, stay.
    EXPECT_TRUE(fs::is_directory(tmp + "/taliroscane/deeper"));
    // Dot entries and everything inside a dot folder are kept.
    EXPECT_TRUE(fs::exists(tmp + "/.keep"));
    EXPECT_TRUE(fs::exists(tmp + "/.hidden/inside"));
    // A link to an outside folder stays as a link and nothing in its target is deleted.
    EXPECT_TRUE(fs::is_symlink(tmp + "/planted"));
    EXPECT_EQ(outside.read("precious"), "x");
    // Links to files, live or dangling, are removed as entries; the outside file they point at
    // stays.
    EXPECT_FALSE(fs::is_symlink(tmp + "/file-link"));
    EXPECT_FALSE(fs::is_symlink(tmp + "/dangling"));
}

// Root empties the work folder of its own entries only.
TEST(SharedFiles, OtherUsersEntriesInTheWorkFolderStay)
{
    TempFolder dir;
    const std::string tmp = dir.file("tmp");
    fs::create_directories(tmp + "/private");
    testsupport::writeText(tmp + "/taliroscane_1.rgb", "own page");
    testsupport::writeText(tmp + "/taliroscane_2.rgb", "another user's page");
    testsupport::writeText(tmp + "/private/work", "another user's work file");
    // Hands three entries to another uid and gid; lchown to another owner needs root, so the
    // ASSERT stops the test when run without it.
    for (const std::string name : {"/taliroscane_2.rgb", "/private", "/private/work"})
        ASSERT_EQ(lchown((tmp + name).c_str(), 65534, 65534), 0) << name;

    EXPECT_TRUE(shared_files::deleteFilesBelow(q(tmp)));

    EXPECT_FALSE(fs::exists(tmp + "/taliroscane_1.rgb"));
    // The other owner's file survives, and so does its file inside a folder that owner holds.
    EXPECT_EQ(testsupport::readText(tmp + "/taliroscane_2.rgb"), "another user's page");
    EXPECT_EQ(testsupport::readText(tmp + "/private/work"), "another user's work file");
}

TEST(SharedFiles, WorkFolderThatIsALinkOrNoFolderDeletesNothing)
{
    TempFolder dir;
    TempFolder outside;
    outside.write("precious", "x");
    // tmp is itself a link to a folder outside.
    symlink(outside.path().c_str(), dir.file("tmp").c_str());
    dir.write("plain", "y");

    // A linked folder, with or without trailing slash, a plain file and a missing path all count
    // as success with nothing deleted.
    EXPECT_TRUE(shared_files::deleteFilesBelow(q(dir.file("tmp"))));
    EXPECT_TRUE(shared_files::deleteFilesBelow(q(dir.file("tmp/"))));
    EXPECT_TRUE(shared_files::deleteFilesBelow(q(dir.file("plain"))));
    EXPECT_TRUE(shared_files::deleteFilesBelow(q(dir.file("missing"))));
    // An empty path is the one case that returns false.
    EXPECT_FALSE(shared_files::deleteFilesBelow(QString()));
    EXPECT_EQ(outside.read("precious"), "x");
    EXPECT_EQ(dir.read("plain"), "y");
}

}  // namespace
