// The file routines under the OFD writer: path joining, copies, private work
// folders held by descriptor, their removal, and stored zip packages.
#include "child_process.h"
#include "file_routines.h"
#include "temp_folder.h"
#include "zip_compress.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <regex>
#include <set>
#include <thread>

namespace {

namespace fs = std::filesystem;

// A trailing slash on the folder is not doubled. Leading blanks and one leading slash of the file
// are dropped, while a second slash stays. An empty folder gives the file without its slash, and
// an empty file gives the folder with a slash.
TEST(FileRoutines, CombinePathFile)
{
    struct Case {
        const char* dir;
        const char* file;
        const char* joined;
    };
    const Case cases[] = {
        {"/a/b", "c.xml", "/a/b/c.xml"},     {"/a/b/", "c.xml", "/a/b/c.xml"},
        {"/a/b", "/c.xml", "/a/b/c.xml"},    {"/a/b", "  /c.xml", "/a/b/c.xml"},
        {"/a/b", "//c.xml", "/a/b//c.xml"},  {"", "c.xml", "c.xml"},
        {"", "/c.xml", "c.xml"},             {"/a", "", "/a/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(helper::combine_path_file(c.dir, c.file), c.joined) << c.dir << " + " << c.file;
}

// An open folder, closed when the test is done with it.
class OpenFolder {
public:
    // O_DIRECTORY makes the open fail on anything but a folder, leaving fd_ at -1 for the ASSERTs
    // to catch.
    explicit OpenFolder(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~OpenFolder()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

TEST(FileRoutines, CopyFileMakesANewFileAndFollowsNoLink)
{
    testsupport::TempFolder dir;
    const std::string content(20000, 'x');  // more than two copy blocks
    dir.write("src.jpg", content);
    dir.write("victim", "keep");
    // planted points at victim, linked.jpg points at the source and pipe.jpg is a FIFO; copy_file
    // must refuse each of them.
    ASSERT_EQ(symlink(dir.file("victim").c_str(), dir.file("planted").c_str()), 0);
    ASSERT_EQ(symlink(dir.file("src.jpg").c_str(), dir.file("linked.jpg").c_str()), 0);
    ASSERT_EQ(mkfifo(dir.file("pipe.jpg").c_str(), 0666), 0);
    const OpenFolder folder(dir.path());
    ASSERT_GE(folder.fd(), 0);

    EXPECT_TRUE(helper::copy_file(folder.fd(), "src.jpg", folder.fd(), "copy.jpg"));
    EXPECT_EQ(dir.read("copy.jpg"), content);
    // AT_FDCWD with an absolute source path works as well as an open folder with a relative name.
    EXPECT_TRUE(helper::copy_file(AT_FDCWD, dir.file("src.jpg"), folder.fd(), "copy2.jpg"));
    EXPECT_EQ(dir.read("copy2.jpg"), content);

    // A link as destination is refused and victim keeps its content, so the copy never writes
    // through the link.
    EXPECT_FALSE(helper::copy_file(folder.fd(), "src.jpg", folder.fd(), "planted"));
    EXPECT_FALSE(helper::copy_file(folder.fd(), "src.jpg", folder.fd(), "copy.jpg")) << "the name is taken";
    EXPECT_EQ(dir.read("victim"), "keep");
    EXPECT_TRUE(fs::is_symlink(dir.file("planted")));
    // A linked source, a FIFO and a missing file all fail, and a refused copy leaves no
    // destination file behind.
    for (const char* source : {"linked.jpg", "pipe.jpg", "missing.jpg"}) {
        EXPECT_FALSE(helper::copy_file(folder.fd(), source, folder.fd(), "copy3.jpg")) << source;
        EXPECT_FALSE(fs::exists(dir.file("copy3.jpg"))) << source;
    }
}

TEST(FileRoutines, PrivateFoldersAreRemovedWithoutFollowingLinks)
{
    testsupport::TempFolder dir;
    dir.write("outside.txt", "keep");
    ASSERT_TRUE(fs::create_directory(dir.file("outside")));
    dir.write("outside/inner.txt", "keep");

    std::string first;
    {
        // The base scan/tmp does not exist yet and is made on the way. Two folders from the same
        // base and prefix get distinct names made of the prefix and sixteen hex digits, each with
        // mode 0700.
        const helper::PrivateDirectory folder(dir.file("scan/tmp"), "ofd");
        const helper::PrivateDirectory second(dir.file("scan/tmp"), "ofd");
        ASSERT_TRUE(folder.made());
        first = folder.path();
        EXPECT_NE(first, second.path());
        EXPECT_TRUE(std::regex_match(first, std::regex(dir.file("scan/tmp/ofd[0-9a-f]{16}"))));
        struct stat info{};
        ASSERT_EQ(stat(first.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0700u);

        // create_directory_at accepts a nested path here and returns the innermost folder.
        const int resources = helper::create_directory_at(folder.fd(), "Doc_0/Res");
        ASSERT_GE(resources, 0);
        const int image = helper::create_file_at(resources, "image_2.jpg");
        EXPECT_GE(image, 0);
        close(image);
        EXPECT_EQ(helper::create_file_at(resources, "image_2.jpg"), -1) << "made only once";
        close(resources);
        // Links planted inside, one to a folder and one to a file outside, check that removal
        // deletes the links and not their targets.
        fs::create_symlink(dir.file("outside"), first + "/Doc_0/linked-folder");
        fs::create_symlink(dir.file("outside.txt"), first + "/linked-file");
    }
    // Leaving the block removed the folder, emptied scan/tmp and kept both outside files.
    EXPECT_FALSE(fs::exists(first));
    EXPECT_EQ(dir.names(), (std::set<std::string>{"outside", "outside.txt", "scan"}));
    EXPECT_TRUE(fs::is_empty(dir.file("scan/tmp")));
    EXPECT_EQ(dir.read("outside.txt"), "keep");
    EXPECT_EQ(dir.read("outside/inner.txt"), "keep");

    dir.write("plain", "");
    // A regular file where the base folder should be makes made() false.
    EXPECT_FALSE(helper::PrivateDirectory(dir.file("plain")).made());
}

// A folder is taken only when it is this user's own with mode 0700, never
// through a link: what someone else put at a name is not used.
TEST(FileRoutines, OnlyOwnPrivateFoldersAreOpened)
{
    testsupport::TempFolder dir;
    const OpenFolder top(dir.path());
    ASSERT_TRUE(fs::create_directory(dir.file("own")));
    ASSERT_EQ(chmod(dir.file("own").c_str(), 0700), 0);
    ASSERT_TRUE(fs::create_directory(dir.file("open")));
    ASSERT_EQ(chmod(dir.file("open").c_str(), 0755), 0);
    ASSERT_TRUE(fs::create_directory(dir.file("foreign")));
    ASSERT_EQ(chmod(dir.file("foreign").c_str(), 0700), 0);
    // Giving the folder another owner needs the privilege to change owners, so the test asserts
    // the call instead of assuming it worked.
    ASSERT_EQ(chown(dir.file("foreign").c_str(), 65534, 65534), 0);
    fs::create_symlink(dir.file("own"), dir.file("link"));
    ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);

    struct Case {
        const char* name;
        bool opened;
    };
    // Only an owned 0700 folder or a new one opens. A 0755 folder, another owner's folder, a link,
    // a path through a link and a FIFO are all refused.
    for (const Case& c : {Case{"own", true}, Case{"new", true}, Case{"open", false}, Case{"foreign", false},
                          Case{"link", false}, Case{"link/below", false}, Case{"pipe", false}}) {
        const int fd = helper::create_directory_at(top.fd(), c.name);
        EXPECT_EQ(fd >= 0, c.opened) << c.name;
        if (fd >= 0)
            close(fd);
    }
    // The refused path through the link did not create below in the link's target.
    EXPECT_FALSE(fs::exists(dir.file("own/below")));
}

// Another user swaps a private folder, and a sub-folder once it is listed,
// for links to folders of files while the folder is removed: the files
// behind the links all stay.
TEST(FileRoutines, RemovalRacedByLinksKeepsTheirTargetsFiles)
{
    testsupport::TempFolder dir;
    const std::string work = dir.file("tmp");
    ASSERT_TRUE(fs::create_directory(work));
    // The work folder is writable by everyone, like a shared temporary folder.
    ASSERT_EQ(chmod(work.c_str(), 0777), 0);
    const std::set<std::string> kept = {"a.jpg", "b.xml", "c.txt"};
    for (const char* target : {"outside-top", "outside-sub"}) {
        ASSERT_TRUE(fs::create_directory(dir.file(target)));
        for (const std::string& name : kept)
            dir.write(std::string(target) + "/" + name, "keep");
    }
    // The fixed seed repeats the same delays on every run.
    std::mt19937 random(7);
    int swaps = 0;
    for (int round = 0; round < 300; ++round) {
        // Each round builds a folder with the three files at top level and in sub, a link to
        // outside-sub beside sub, and a link to outside-top beside the folder.
        auto folder = std::make_unique<helper::PrivateDirectory>(work, "ocr");
        ASSERT_TRUE(folder->made());
        const int sub = helper::create_directory_at(folder->fd(), "sub");
        ASSERT_GE(sub, 0);
        for (const std::string& name : kept) {
            close(helper::create_file_at(folder->fd(), name));
            close(helper::create_file_at(sub, name));
        }
        close(sub);
        ASSERT_EQ(symlinkat(dir.file("outside-sub").c_str(), folder->fd(), "sub-link"), 0);
        ASSERT_EQ(symlink(dir.file("outside-top").c_str(), (work + "/top-link").c_str()), 0);

        std::atomic<bool> go{false};
        const int delay = static_cast<int>(random() % 4000);
        const int held = folder->fd();
        const std::string name = folder->path().substr(work.size() + 1);
        // The racer waits for go and spins a random delay so the swaps land at different points of
        // the removal. It then exchanges sub with sub-link inside the held folder, and the folder
        // itself with top-link.
        std::thread racer([&] {
            while (!go)
                std::this_thread::yield();
            for (volatile int spin = 0; spin < delay; spin = spin + 1) {
            }
            // swaps is written only by the racer and read after join, which orders the accesses.
            swaps += renameat2(held, "sub", held, "sub-link", RENAME_EXCHANGE) == 0;
            swaps += renameat2(AT_FDCWD, (work + "/" + name).c_str(), AT_FDCWD, (work + "/top-link").c_str(),
                               RENAME_EXCHANGE) == 0;
        });
        go = true;
        // Destroying the folder starts its removal while the racer runs.
        folder.reset();
        racer.join();

        // Whatever the timing, each outside folder must still hold all three files.
        for (const char* target : {"outside-top", "outside-sub"}) {
            std::set<std::string> names;
            for (const auto& entry : fs::directory_iterator(dir.file(target)))
                names.insert(entry.path().filename());
            ASSERT_EQ(names, kept) << target << " in round " << round;
        }
        // Whatever the round left in work, moved links or folders, is cleared so the next round
        // starts empty.
        for (const auto& entry : fs::directory_iterator(work))
            fs::remove_all(entry.path());
    }
    // At least one exchange must have succeeded in 300 rounds, or the race was never exercised.
    EXPECT_GT(swaps, 0);
}

std::string zipNames(const std::string& zipFile)
{
    std::string names;
    // unzip -Z1 prints one entry name per line.
    testbed::runProgram({"/usr/bin/unzip", "-Z1", zipFile}, 10000, &names);
    return names;
}

TEST(ZipCompress, EntriesAreNamedFromTheSource)
{
    testsupport::TempFolder dir;
    fs::create_directories(dir.file("pkg/sub"));
    dir.write("pkg/sub/b.txt", "bee");
    dir.write("single.txt", "one");
    // Links are no entries, neither to a file nor to a folder.
    fs::create_symlink(dir.file("single.txt"), dir.file("pkg/sub/linked.txt"));
    fs::create_symlink(dir.file("pkg/sub"), dir.file("pkg/linked-folder"));

    // With strip_root false, a trailing slash on the source is dropped and the folder name
    // prefixes each entry; with true, entry names start below the folder.
    ASSERT_EQ(zip::zip_compress(dir.file("pkg/"), dir.file("kept.zip"), false), 0);
    EXPECT_EQ(zipNames(dir.file("kept.zip")), "pkg/sub/b.txt\n");
    ASSERT_EQ(zip::zip_compress(dir.file("pkg"), dir.file("stripped.zip"), true), 0);
    EXPECT_EQ(zipNames(dir.file("stripped.zip")), "sub/b.txt\n");
    // A single file is stored under its base name, and unzip -t then checks the archive's
    // integrity.
    ASSERT_EQ(zip::zip_compress(dir.file("single.txt"), dir.file("single.zip"), true), 0);
    EXPECT_EQ(zipNames(dir.file("single.zip")), "single.txt\n");
    EXPECT_EQ(testbed::runProgram({"/usr/bin/unzip", "-t", dir.file("single.zip")}, 10000), 0);

    fs::create_directories(dir.file("empty"));
    ASSERT_EQ(zip::zip_compress(dir.file("empty"), dir.file("empty.zip"), true), 0);
    // An empty folder still yields an archive; with no entries, it starts directly with the
    // end-of-central-directory signature.
    EXPECT_EQ(dir.read("empty.zip").substr(0, 4), std::string("PK\x05\x06"));

    // A missing source reports success without making an archive, while an output path in a
    // missing folder fails with -1.
    EXPECT_EQ(zip::zip_compress(dir.file("missing"), dir.file("missing.zip"), true), 0);
    EXPECT_FALSE(fs::exists(dir.file("missing.zip")));
    EXPECT_EQ(zip::zip_compress(dir.file("pkg"), dir.file("no/such/folder.zip"), true), -1);
    // The final listing shows that no call left a stray or partial file.
    const std::set<std::string> left = {"empty", "empty.zip", "kept.zip", "pkg", "single.txt",
                                        "single.zip", "stripped.zip"};
    EXPECT_EQ(dir.names(), left);
}

}  // namespace
