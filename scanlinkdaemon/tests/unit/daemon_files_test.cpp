// The daemon's files in a folder every user writes: whatever stands at one of
// its names is moved aside untouched and the daemon's file is made there; the
// share of a file system kept for root is left alone.

#include "daemon_files.h"

#include "temp_folder.h"

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What another user (uid 65534) put at a name, and how to tell it is still whole.
struct Planted {
    // what only labels the case in SCOPED_TRACE; type is the S_IFMT kind that lstat must still
    // report at the moved-aside name, so a link must stay a link and a folder a folder.
    const char* what;
    std::function<void(const std::string& path)> plant;
    mode_t type;
    std::string content;  // of the file, or of the file inside the folder
};

// Text of the file that the planted link points to; it is read after every case to show that
// neither opener wrote through the link.
const std::string kVictimText = "someone's file";

std::vector<Planted> plantedKinds(const std::string& victim)
{
    return {
        {"a folder",
         [](const std::string& path) {
             mkdir(path.c_str(), 0777);
             testsupport::writeText(path + "/inside", "kept");
         },
         S_IFDIR, "kept"},
        {"a pipe", [](const std::string& path) { mkfifo(path.c_str(), 0666); }, S_IFIFO, ""},
        {"a link", [victim](const std::string& path) { symlink(victim.c_str(), path.c_str()); }, S_IFLNK, ""},
        {"a file of its own",
         [](const std::string& path) {
             testsupport::writeText(path, "theirs");
             // lchown changes the owner of the entry itself; giving a file to uid and gid 65534
             // needs the privilege to change owners.
             lchown(path.c_str(), 65534, 65534);
         },
         S_IFREG, "theirs"},
    };
}

// Wraps one entry point so both tests run the same cases through each; open returns a descriptor
// and sets movedAside to the new name of a displaced entry.
struct Opener {
    const char* name;
    std::function<int(const std::string& path, std::string& movedAside)> open;
};

// The second test picks these by index, so kOpeners[0] must stay createFileAnew and kOpeners[1]
// openForAppend.
const Opener kOpeners[] = {
    {"createFileAnew", [](const std::string& path, std::string& moved) { return createFileAnew(path, 0, moved); }},
    {"openForAppend", [](const std::string& path, std::string& moved) { return openForAppend(path, moved); }},
};

// Gives the text that shows an entry is whole: the file inside a folder, a regular file itself,
// and for pipes and links an empty path, whose expected content is the empty string.
std::string contentOf(const std::string& path, mode_t type)
{
    return testsupport::readText(type == S_IFDIR ? path + "/inside" : type == S_IFREG ? path : "");
}

TEST(DaemonFiles, AnotherUsersEntryAtTheNameIsMovedAsideUntouchedAndTheFileMadeThere)
{
    testsupport::TempFolder folder;
    const std::string victim = folder.dir() + "victim";
    testsupport::writeText(victim, kVictimText);
    for (const Opener& opener : kOpeners) {
        for (const Planted& planted : plantedKinds(victim)) {
            SCOPED_TRACE(std::string(opener.name) + " over " + planted.what);
            const std::string path = folder.dir() + "taliro_scan_err.log";
            planted.plant(path);
            std::string movedAside;
            const int fd = opener.open(path, movedAside);
            ASSERT_GE(fd, 0);
            EXPECT_EQ(write(fd, "new", 3), 3);
            close(fd);

            struct stat info {};
            ASSERT_EQ(lstat(path.c_str(), &info), 0);
            // The whole st_mode is compared, so the entry at the name must now be a regular file,
            // not a link to one, with exactly kDaemonFileMode permission bits.
            EXPECT_EQ(info.st_mode, S_IFREG | kDaemonFileMode);
            EXPECT_EQ(info.st_uid, geteuid());
            EXPECT_EQ(testsupport::readText(path), "new");
            // rfind from position 0 is a prefix test: the moved name must begin with path plus
            // ".moved-"; on failure the name is printed.
            ASSERT_EQ(movedAside.rfind(path + ".moved-", 0), 0u) << movedAside;
            ASSERT_EQ(lstat(movedAside.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & S_IFMT, planted.type);
            EXPECT_EQ(contentOf(movedAside, planted.type), planted.content);
            EXPECT_EQ(testsupport::readText(victim), kVictimText);
            std::filesystem::remove_all(path);
            std::filesystem::remove_all(movedAside);
        }
    }
}

TEST(DaemonFiles, TheDaemonsOwnFileIsAppendedToOrMadeAnewAndNeverMovedAside)
{
    testsupport::TempFolder folder;
    const std::string path = folder.dir() + "taliroscandata_1_0_0.tmp";
    struct Case {
        const Opener& opener;
        bool secondName;  // the file also has another name
        std::string after;
    };
    // createFileAnew leaves only "new" in both cases; openForAppend gives "oldnew" when the file
    // has one name.
    const Case cases[] = {
        {kOpeners[0], false, "new"},
        {kOpeners[0], true, "new"},
        {kOpeners[1], false, "oldnew"},
        // A file with two names is not opened for appending: its other name could be anywhere.
        {kOpeners[1], true, "new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.opener.name) + (c.secondName ? " with a second name" : ""));
        testsupport::writeText(path, "old");
        const std::string other = folder.dir() + "other-name";
        if (c.secondName) {
            ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
        }
        std::string movedAside;
        const int fd = c.opener.open(path, movedAside);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(write(fd, "new", 3), 3);
        close(fd);
        EXPECT_EQ(testsupport::readText(path), c.after);
        // movedAside stays empty: the daemon's own file is reused or replaced, never moved aside.
        EXPECT_EQ(movedAside, "");
        if (c.secondName) {
            // The other name still reads "old", so the new text went into a new file instead of
            // truncating the shared one.
            EXPECT_EQ(testsupport::readText(other), "old");
        }
        unlink(other.c_str());
        unlink(path.c_str());
    }
}

TEST(DaemonFiles, RenameOverMovesAFolderAsideAndReplacesTheDaemonsOwnFile)
{
    testsupport::TempFolder folder;
    const std::string from = folder.dir() + "taliro_scan_info.log";
    const std::string to = from + ".1";
    for (const bool folderThere : {true, false}) {
        SCOPED_TRACE(folderThere ? "folder" : "own file");
        testsupport::writeText(from, "log");
        if (folderThere) {
            ASSERT_EQ(mkdir(to.c_str(), 0777), 0);
            testsupport::writeText(to + "/inside", "kept");
        } else {
            testsupport::writeText(to, "older log");
        }
        std::string movedAside;
        ASSERT_TRUE(renameOver(from, to, movedAside));
        EXPECT_EQ(testsupport::readText(to), "log");
        EXPECT_FALSE(std::filesystem::exists(from));
        // movedAside is filled only when a folder stood at the destination; an older log file
        // there is overwritten by the rename.
        EXPECT_EQ(movedAside.empty(), !folderThere);
        if (folderThere) {
            EXPECT_EQ(testsupport::readText(movedAside + "/inside"), "kept");
        }
        std::filesystem::remove_all(movedAside);
    }
}

TEST(DaemonFiles, WritesLeaveTheShareKeptForRootAlone)
{
    struct Case {
        const char* what;
        fsblkcnt_t freeBlocks;       // for root
        fsblkcnt_t availableBlocks;  // for everyone
        fsfilcnt_t inodes, availableInodes;
        size_t bytes;
        bool newFile;
        bool fits;
    };
    // With f_frsize 4096 and 10 blocks for users, 40960 bytes fit and 40961 do not; root's f_bfree
    // never adds room, an empty write to an existing file fits even with no blocks left, and a new
    // file needs at least one block and one inode for users.
    const Case cases[] = {
        {"room for users", 100, 10, 50, 5, 4096 * 10, false, true},
        {"one byte more than users have", 100, 10, 50, 5, 4096 * 10 + 1, false, false},
        {"only root's reserve left", 100, 0, 50, 5, 1, false, false},
        {"an empty write", 100, 0, 50, 5, 0, false, true},
        {"a new file without inodes for users", 100, 10, 50, 0, 0, true, false},
        {"a new file without blocks for users", 100, 0, 50, 5, 0, true, false},
        {"a new file", 100, 1, 50, 1, 0, true, true},
        {"a file system without inode figures", 100, 10, 0, 0, 0, true, true},
        {"a file system without figures", 0, 0, 0, 0, 1 << 20, true, true},
    };
    for (const Case& c : cases) {
        struct statvfs figures {};
        figures.f_frsize = 4096;
        // f_blocks is 0 only when freeBlocks is 0, so the last case is a file system that reports
        // no block figures at all, and then even 1 MiB fits.
        figures.f_blocks = c.freeBlocks ? 1000 : 0;
        figures.f_bfree = c.freeBlocks;
        figures.f_bavail = c.availableBlocks;
        // f_files and f_ffree both follow inodes, so inodes 0 means no inode figures and a new
        // file is let through though f_favail is 0.
        figures.f_files = c.inodes;
        figures.f_ffree = c.inodes;
        figures.f_favail = c.availableInodes;
        EXPECT_EQ(fitsUsersShare(figures, c.bytes, c.newFile), c.fits) << c.what;
    }
}

}  // namespace
