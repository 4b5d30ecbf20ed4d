/*
 * Checks the shared-file helpers against whatever may be planted at a name in a folder that others
 * write. Each planted case from the table is made in a fresh temporary folder and a helper is
 * called on the name. The test then checks the helper's result, that the victim kept its text and
 * mode, and that no dangling-link target or leftover temporary appeared. Other tests trace how
 * replace_file works out the final mode under a fixed umask, and how the shared opens create,
 * append to, truncate or refuse a file.
 */
#include "shared_file_io.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <utility>

namespace fs = std::filesystem;

namespace {

// What may be at a name in a folder that others write, planted before the
// call; "victim" is a file elsewhere.
struct Planted {
    const char* what;
    // Makes the planted thing at the given full name; the lambdas return void so ASSERT_EQ may be
    // used in them, and a failed ASSERT ends only the lambda, not the test.
    std::function<void(const testsupport::TempFolder&, const std::string&)> plant;
};

// The lstat result is not checked: a missing name yields the zero-initialised stat, so a later
// mode or inode compare fails instead of reading garbage.
struct stat status_of(const std::string& path)
{
    struct stat info{};
    lstat(path.c_str(), &info);
    return info;
}

// The hard link is the only entry that lstat reports as a regular file, so it passes every type
// check and is stopped only by the shared opens' link-count check.
const Planted kPlanted[] = {
    {"symbolic link", [](const testsupport::TempFolder& dir, const std::string& name) {
         ASSERT_EQ(symlink(dir.file("victim").c_str(), name.c_str()), 0);
     }},
    {"dangling link", [](const testsupport::TempFolder& dir, const std::string& name) {
         ASSERT_EQ(symlink(dir.file("nowhere").c_str(), name.c_str()), 0);
     }},
    {"hard link", [](const testsupport::TempFolder& dir, const std::string& name) {
         ASSERT_EQ(link(dir.file("victim").c_str(), name.c_str()), 0);
     }},
    {"pipe", [](const testsupport::TempFolder&, const std::string& name) { ASSERT_EQ(mkfifo(name.c_str(), 0666), 0); }},
    {"folder", [](const testsupport::TempFolder&, const std::string& name) { ASSERT_EQ(mkdir(name.c_str(), 0777), 0); }},
};

TEST(ReplaceFile, TakesTheNameAndLeavesWhatWasThereAlone)
{
    for (const Planted& p : kPlanted) {
        SCOPED_TRACE(p.what);
        testsupport::TempFolder dir;
        dir.write("victim", "victim's own");
        const std::string name = dir.file("work");
        p.plant(dir, name);
        // Renaming a file over a folder fails, so false is expected only in the folder case;
        // symlink_status looks at the name itself, so only the planted folder counts.
        const bool folder = fs::is_directory(fs::symlink_status(name));
        EXPECT_EQ(helper::replace_file(name, "new", 0666, helper::OldMode::kept, helper::Durability::unsynced), !folder);
        EXPECT_EQ(dir.read("victim"), "victim's own");
        // The dangling link's target would appear here if anything had been created through the
        // link.
        EXPECT_FALSE(fs::exists(dir.file("nowhere")));
        if (!folder) {
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(name)));
            EXPECT_EQ(dir.read("work"), "new");
        }
        // In the folder case this shows that the temporary was unlinked after the failed rename.
        EXPECT_EQ(dir.names(), (std::set<std::string>{"victim", "work"})) << "no temporary left";
    }
}

mode_t modeOf(const std::string& path)
{
    struct stat info{};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    // Masking with 07777 keeps the set-id and sticky bits, so a set-id bit carried over would fail
    // the compare.
    return info.st_mode & 07777;
}

TEST(ReplaceFile, TakesOnlyThePermissionBitsOfAnotherUsersFileAndKeepsTheOwnersAccess)
{
    struct Case {
        mode_t planted;
        mode_t kept;  // with OldMode::kept; with OldMode::ignored always 0600
    };
    // Traced with kept: 02755 & 0777 gives 0755, which already has the owner's read and write;
    // 0044 | 0600 gives 0644; 0000 gives 0600.
    const Case cases[] = {
        {04777, 0777}, {06777, 0777}, {01777, 0777}, {02755, 0755}, {0000, 0600}, {0400, 0600},
        {0200, 0600},  {0044, 0644},  {0777, 0777},  {0644, 0644},  {0640, 0640}, {0600, 0600},
    };
    // A fixed umask of 022 makes the expected modes exact; with ignored, 0600 less 022 stays 0600.
    const mode_t mask = umask(022);
    for (const Case& c : cases) {
        for (const helper::OldMode old : {helper::OldMode::kept, helper::OldMode::ignored}) {
            SCOPED_TRACE(testing::Message() << std::oct << c.planted
                                            << (old == helper::OldMode::kept ? " kept" : " ignored"));
            testsupport::TempFolder dir;
            const std::string name = dir.file("work");
            dir.write("work", "planted");
            // Another user's file (root passes every owner check on its own).
            if (geteuid() == 0) {
                ASSERT_EQ(chown(name.c_str(), 65534, 65534), 0);
            }
            ASSERT_EQ(chmod(name.c_str(), c.planted), 0);
            ASSERT_EQ(modeOf(name), c.planted);

            const mode_t mode = old == helper::OldMode::kept ? 0666 : 0600;
            EXPECT_TRUE(helper::replace_file(name, "new", mode, old, helper::Durability::unsynced));
            EXPECT_EQ(modeOf(name), old == helper::OldMode::kept ? c.kept : 0600u);
            EXPECT_EQ(dir.read("work"), "new");
        }
    }
    struct NewCase {
        mode_t mode;
        mode_t got;
    };
    // No old file: the mode less the umask, with the owner's read and write.
    for (const NewCase& c : {NewCase{0666, 0644}, NewCase{0600, 0600}, NewCase{0444, 0644}, NewCase{0777, 0755},
                             NewCase{04755, 0755}}) {
        // With no old file, kept has nothing to copy and falls back to the mode less the umask, so
        // both OldMode values must give the same result.
        for (const helper::OldMode old : {helper::OldMode::kept, helper::OldMode::ignored}) {
            SCOPED_TRACE(testing::Message() << "new " << std::oct << c.mode);
            testsupport::TempFolder dir;
            EXPECT_TRUE(helper::replace_file(dir.file("work"), "new", c.mode, old, helper::Durability::unsynced));
            EXPECT_EQ(modeOf(dir.file("work")), c.got);
        }
    }
    umask(mask);
}

TEST(OpenRegularFile, OpensOnlyAFileAtTheName)
{
    for (const Planted& p : kPlanted) {
        SCOPED_TRACE(p.what);
        testsupport::TempFolder dir;
        dir.write("victim", "victim's own");
        p.plant(dir, dir.file("work"));
        // Both links fail the O_NOFOLLOW open; the pipe opens at once because of O_NONBLOCK and
        // the folder opens read-only, and the regular-file check then closes both.
        const int fd = helper::open_regular_file(dir.file("work"));
        // A hard link is the file itself.
        EXPECT_EQ(fd >= 0, std::string(p.what) == "hard link");
        if (fd >= 0)
            close(fd);
    }
    testsupport::TempFolder dir;
    dir.write("file", "text");
    const int fd = helper::open_regular_file(dir.file("file"));
    ASSERT_GE(fd, 0);
    // Zero-filled and given at most 7 bytes, so it stays terminated for EXPECT_STREQ.
    char text[8] = {};
    EXPECT_EQ(read(fd, text, sizeof text - 1), 4);
    EXPECT_STREQ(text, "text");
    close(fd);
    EXPECT_EQ(helper::open_regular_file(dir.file("missing")), -1);
}

TEST(OpenSharedFile, MakesAMissingFileWithItsModeAndOpensAnExistingOneAsItIs)
{
    testsupport::TempFolder dir;
    // A umask of 077 would strip every group and other bit from an open() mode; the file still
    // ends up 0777 because the mode is applied with fchmod on the descriptor.
    const mode_t mask = umask(077);
    const int made = helper::open_shared_file(dir.file("made"), O_WRONLY | O_APPEND, 0777);
    umask(mask);
    ASSERT_GE(made, 0);
    EXPECT_EQ(write(made, "a", 1), 1);
    close(made);
    EXPECT_EQ(status_of(dir.file("made")).st_mode & 07777, 0777u) << "the umask does not narrow it";

    dir.write("there", "old text");
    ASSERT_EQ(chmod(dir.file("there").c_str(), 0640), 0);
    // The 0777 passed here is not applied to a file that already exists, so it keeps its 0640.
    int fd = helper::open_shared_file(dir.file("there"), O_WRONLY | O_APPEND, 0777);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write(fd, "+", 1), 1);
    close(fd);
    EXPECT_EQ(dir.read("there"), "old text+");
    EXPECT_EQ(status_of(dir.file("there")).st_mode & 07777, 0640u);

    // O_TRUNC is removed from the open itself and done with ftruncate after the checks, and it
    // still empties the file.
    fd = helper::open_shared_file(dir.file("there"), O_WRONLY | O_TRUNC, 0777);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(dir.read("there"), "");
    EXPECT_EQ(dir.names(), (std::set<std::string>{"made", "there"}));
}

TEST(OpenExistingSharedFile, OpensAFileThatIsThereAsItIsAndMakesNone)
{
    testsupport::TempFolder dir;
    dir.write("there", "old text");
    ASSERT_EQ(chmod(dir.file("there").c_str(), 0640), 0);
    const int fd = helper::open_existing_shared_file(dir.file("there"), O_WRONLY | O_TRUNC | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write(fd, "new", 3), 3);
    close(fd);
    EXPECT_EQ(dir.read("there"), "new");
    EXPECT_EQ(status_of(dir.file("there")).st_mode & 07777, 0640u);

    // Cleared first so that an ENOENT left over from an earlier call cannot pass the check.
    errno = 0;
    EXPECT_EQ(helper::open_existing_shared_file(dir.file("missing"), O_WRONLY | O_TRUNC | O_NONBLOCK), -1);
    EXPECT_EQ(errno, ENOENT) << "a missing file tells itself apart from a refused one";
    EXPECT_EQ(dir.names(), std::set<std::string>{"there"});
}

// Nothing planted at the name is opened, followed or cut short, by either
// open of a shared file.
TEST(OpenSharedFile, RefusesAnythingButAFileOfItsOwnName)
{
    // O_TRUNC would show as a cut victim if the hard link were accepted; O_NONBLOCK makes the
    // pipe's write-only open fail at once instead of waiting for a reader.
    constexpr int kFlags = O_WRONLY | O_TRUNC | O_NONBLOCK;
    const std::pair<const char*, std::function<int(const std::string&)>> opens[] = {
        {"open_shared_file", [](const std::string& path) { return helper::open_shared_file(path, kFlags, 0777); }},
        {"open_existing_shared_file",
         [](const std::string& path) { return helper::open_existing_shared_file(path, kFlags); }},
    };
    for (const auto& [name, open_shared] : opens) {
        for (const Planted& p : kPlanted) {
            SCOPED_TRACE(testing::Message() << name << ", " << p.what);
            testsupport::TempFolder dir;
            dir.write("victim", "victim's own");
            // Set to 0600 so that an fchmod to 0777 reaching the victim through a link would show
            // in the mode check.
            ASSERT_EQ(chmod(dir.file("victim").c_str(), 0600), 0);
            p.plant(dir, dir.file("work"));
            // Neither open goes on to create a file here: the links fail with ELOOP, the pipe with
            // ENXIO and the folder with EISDIR, none of them ENOENT, while the hard link is opened
            // but refused for its link count of 2 before any truncation.
            EXPECT_EQ(open_shared(dir.file("work")), -1);
            EXPECT_EQ(dir.read("victim"), "victim's own");
            EXPECT_EQ(status_of(dir.file("victim")).st_mode & 07777, 0600u);
            EXPECT_FALSE(fs::exists(dir.file("nowhere")));
        }
    }
}

TEST(WriteInPlace, WritesTheFileWhereItStandsAndMakesNone)
{
    testsupport::TempFolder dir;
    // Longer than the new text, so a write without truncation would leave its tail behind.
    dir.write("conf", "an older and longer text");
    ASSERT_EQ(chmod(dir.file("conf").c_str(), 0640), 0);
    // The same inode afterwards shows that the file was written where it stands and not replaced
    // by a rename.
    const ino_t inode = status_of(dir.file("conf")).st_ino;
    ASSERT_TRUE(helper::write_in_place(dir.file("conf"), "new", helper::Durability::synced));
    EXPECT_EQ(dir.read("conf"), "new");
    EXPECT_EQ(status_of(dir.file("conf")).st_ino, inode);
    EXPECT_EQ(status_of(dir.file("conf")).st_mode & 07777, 0640u);

    // A missing file is an error here, because write_in_place never creates one.
    EXPECT_FALSE(helper::write_in_place(dir.file("missing"), "new", helper::Durability::unsynced));
    EXPECT_EQ(dir.names(), std::set<std::string>{"conf"});

    for (const Planted& p : kPlanted) {
        SCOPED_TRACE(p.what);
        testsupport::TempFolder planted;
        planted.write("victim", "victim's own");
        p.plant(planted, planted.file("work"));
        EXPECT_FALSE(helper::write_in_place(planted.file("work"), "new", helper::Durability::unsynced));
        EXPECT_EQ(planted.read("victim"), "victim's own");
        EXPECT_FALSE(fs::exists(planted.file("nowhere")));
    }
}

}  // namespace
