#include "shared_file_io.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

// What may be at a name in a folder that others write, planted before the
// call; "victim" is a file elsewhere.
struct Planted {
    const char* what;
    std::function<void(const testsupport::TempFolder&, const std::string&)> plant;
};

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
        const bool folder = fs::is_directory(fs::symlink_status(name));
        EXPECT_EQ(helper::replace_file(name, "new", 0666, helper::OldMode::kept, helper::Durability::unsynced), !folder);
        EXPECT_EQ(dir.read("victim"), "victim's own");
        EXPECT_FALSE(fs::exists(dir.file("nowhere")));
        if (!folder) {
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(name)));
            EXPECT_EQ(dir.read("work"), "new");
        }
        EXPECT_EQ(dir.names(), (std::set<std::string>{"victim", "work"})) << "no temporary left";
    }
}

mode_t modeOf(const std::string& path)
{
    struct stat info{};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST(ReplaceFile, TakesOnlyThePermissionBitsOfAnotherUsersFileAndKeepsTheOwnersAccess)
{
    struct Case {
        mode_t planted;
        mode_t kept;  // with OldMode::kept; with OldMode::ignored always 0600
    };
    const Case cases[] = {
        {04777, 0777}, {06777, 0777}, {01777, 0777}, {02755, 0755}, {0000, 0600}, {0400, 0600},
        {0200, 0600},  {0044, 0644},  {0777, 0777},  {0644, 0644},  {0640, 0640}, {0600, 0600},
    };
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
    char text[8] = {};
    EXPECT_EQ(read(fd, text, sizeof text - 1), 4);
    EXPECT_STREQ(text, "text");
    close(fd);
    EXPECT_EQ(helper::open_regular_file(dir.file("missing")), -1);
}

}  // namespace
