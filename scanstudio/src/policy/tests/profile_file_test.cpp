// Loading and saving scanApp.conf: the stored text, the version rule, load
// failures and the way the file is replaced.
#include "libpolicy.h"
#include "other_user.h"
#include "profile_text.h"
#include "temp_folder.h"
#include "utils.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <taliro/install_root.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace {

// Builds a preset whose dpi and style move with seed and whose gray stream flag follows its
// parity, so presets made from different seeds differ; seed 2 gives dpi 602, style 5 and gray
// true.
std::shared_ptr<vuro::policy> make_policy(const std::string& name, int seed)
{
    auto p = std::make_shared<vuro::policy>();
    p->name = name;
    p->category = 1;
    p->color = color_mono;
    p->image = image_ofd;
    p->medium = medium_idcard;
    p->dpi = 600 + seed;
    p->sendto = true;
    p->style = 3 + seed;
    p->quality = 4;
    p->muilt_out_stream_color = true;
    p->muilt_out_stream_gray = seed % 2 == 0;
    p->muilt_out_stream_mono = true;
    return p;
}

// Every stored field away from its default.
vuro::profile make_full_profile(const std::string& default_path)
{
    vuro::profile prof(default_path);
    vuro::config& c = prof.config;
    c.paper_type = 2;
    c.paper_width = "215.5";
    c.paper_height = "355";
    c.paper_unit = unit_inch;
    c.use_erase_background = true;
    c.use_detectOrientation = true;
    c.use_erase_black = true;
    c.use_deskew = true;
    c.erase_background_value = 12;
    c.light = -20;
    c.contrast = 35;
    c.file_rule = "scan_%date%";
    c.save_directory = "/home/anna/Scans";

    auto first = std::make_shared<vuro::scanner>();
    first->name = "vuro_q804:libusb:001:004";
    first->driver = "q804";
    // The quotes in the uuid must be escaped in the saved JSON and restored on load.
    first->uuid = "6a0f\"quoted\"";
    first->policys = {make_policy("Receipts", 0), make_policy("Photos", 1)};
    // The last preset is a separate object from those in the list, and the round-trip test checks
    // that load keeps it separate.
    first->last = make_policy("last", 2);
    auto second = std::make_shared<vuro::scanner>();
    // The second scanner keeps only what a new scanner holds, covering a device with nothing else
    // set.
    second->name = "net";
    prof.scanners = {first, second};
    // Any value other than 0 shows whether policy_index is stored and read back.
    prof.policy_index = 7;
    return prof;
}

// Compares each field that make_policy sets.
void expect_same_policy(const vuro::policy& got, const vuro::policy& want)
{
    EXPECT_EQ(got.name, want.name);
    EXPECT_EQ(got.category, want.category);
    EXPECT_EQ(got.color, want.color);
    EXPECT_EQ(got.image, want.image);
    EXPECT_EQ(got.medium, want.medium);
    EXPECT_EQ(got.dpi, want.dpi);
    EXPECT_EQ(got.sendto, want.sendto);
    EXPECT_EQ(got.style, want.style);
    EXPECT_EQ(got.quality, want.quality);
    EXPECT_EQ(got.muilt_out_stream_color, want.muilt_out_stream_color);
    EXPECT_EQ(got.muilt_out_stream_gray, want.muilt_out_stream_gray);
    EXPECT_EQ(got.muilt_out_stream_mono, want.muilt_out_stream_mono);
}

// Compares field by field rather than as text, so a member that load drops or misreads is named in
// the failure; version is left out and is checked by the tests where it matters.
void expect_same_profile(const vuro::profile& got, const vuro::profile& want)
{
    const vuro::config& a = got.config;
    const vuro::config& b = want.config;
    EXPECT_EQ(a.paper_type, b.paper_type);
    EXPECT_EQ(a.paper_width, b.paper_width);
    EXPECT_EQ(a.paper_height, b.paper_height);
    EXPECT_EQ(a.paper_unit, b.paper_unit);
    EXPECT_EQ(a.use_erase_background, b.use_erase_background);
    EXPECT_EQ(a.use_detectOrientation, b.use_detectOrientation);
    EXPECT_EQ(a.use_erase_black, b.use_erase_black);
    EXPECT_EQ(a.use_deskew, b.use_deskew);
    EXPECT_EQ(a.erase_background_value, b.erase_background_value);
    EXPECT_EQ(a.light, b.light);
    EXPECT_EQ(a.contrast, b.contrast);
    EXPECT_EQ(a.file_rule, b.file_rule);
    EXPECT_EQ(a.save_directory, b.save_directory);
    EXPECT_EQ(got.policy_index, want.policy_index);
    // ASSERT stops the comparison before the loop could index past the shorter list.
    ASSERT_EQ(got.scanners.size(), want.scanners.size());
    for (std::size_t i = 0; i < got.scanners.size(); ++i) {
        const vuro::scanner& s = *got.scanners[i];
        const vuro::scanner& t = *want.scanners[i];
        EXPECT_EQ(s.name, t.name);
        EXPECT_EQ(s.driver, t.driver);
        EXPECT_EQ(s.uuid, t.uuid);
        ASSERT_EQ(s.policys.size(), t.policys.size());
        for (std::size_t j = 0; j < s.policys.size(); ++j)
            expect_same_policy(*s.policys[j], *t.policys[j]);
        // Either both scanners have a last preset or neither does, checked before the contents are
        // compared.
        ASSERT_EQ(static_cast<bool>(s.last), static_cast<bool>(t.last));
        if (s.last)
            expect_same_policy(*s.last, *t.last);
    }
}

// Reads a stored expected file from the PROFILE_FIXTURES folder.
std::string fixture(const std::string& name)
{
    return testsupport::readText(std::string(PROFILE_FIXTURES) + "/" + name);
}

TEST(ProfileFile, SavedTextHasSortedKeysNullArraysAndTheStyledLayout)
{
    testsupport::TempFolder dir;
    vuro::profile prof = make_full_profile(dir.file("default.conf"));
    ASSERT_TRUE(prof.save(dir.file("scanApp.conf").c_str()));
    // The saved text must equal the fixture byte for byte, so any change to key order, indentation
    // or layout in to_value or styled fails here.
    EXPECT_EQ(testsupport::readText(dir.file("scanApp.conf")), fixture("full_profile.conf"));

    // A profile without scanners must still save, and to_value leaves its scanners member null,
    // which the empty_profile fixture records.
    vuro::profile blank(dir.file("default.conf"));
    // Only save_directory is set, to the folder that the fixture holds.
    blank.config.save_directory = "/home/anna/taliroScan";
    ASSERT_TRUE(blank.save(dir.file("blank.conf").c_str()));
    EXPECT_EQ(testsupport::readText(dir.file("blank.conf")), fixture("empty_profile.conf"));
}

TEST(ProfileFile, LoadAndSaveKeepEveryStoredField)
{
    testsupport::TempFolder dir;
    vuro::profile want = make_full_profile(dir.file("default.conf"));
    ASSERT_TRUE(want.save(dir.file("scanApp.conf").c_str()));

    vuro::profile got(dir.file("default.conf"));
    ASSERT_TRUE(got.load(dir.file("scanApp.conf").c_str()));
    expect_same_profile(got, want);
    // load keeps the version read from the file, and save wrote the current one.
    EXPECT_EQ(got.version, "1.0");
    // The last preset is an object of its own, not one of the list.
    EXPECT_NE(got.scanners[0]->last, got.scanners[0]->policys[0]);

    // A second save of the loaded profile must give the same bytes, so neither load nor save loses
    // or changes anything.
    ASSERT_TRUE(got.save(dir.file("again.conf").c_str()));
    EXPECT_EQ(testsupport::readText(dir.file("again.conf")), testsupport::readText(dir.file("scanApp.conf")));
}

TEST(ProfileFile, ProfileWithoutScannersReadsBackEmpty)
{
    testsupport::TempFolder dir;
    testsupport::writeText(dir.file("scanApp.conf"), fixture("empty_profile.conf"));
    vuro::profile prof(dir.file("default.conf"));
    bool existed = false;
    // A scanner added before load must be gone afterwards, because load_value empties the profile
    // before it reads.
    prof.add_scanner("stale", existed);
    ASSERT_TRUE(prof.load(dir.file("scanApp.conf").c_str()));
    EXPECT_TRUE(prof.scanners.empty());
    EXPECT_EQ(prof.config.save_directory, "/home/anna/taliroScan");
}

TEST(ProfileFile, NullOrEmptyPathMeansTheDefaultFile)
{
    testsupport::TempFolder dir;
    // The default file lies in a folder that does not exist yet, so save must create it.
    std::string default_file = dir.file("scan/scanApp.conf");
    vuro::profile prof = make_full_profile(default_file);
    EXPECT_EQ(prof.get_default_profile(), default_file);
    // A null path and an empty path both go to the default file.
    ASSERT_TRUE(prof.save(nullptr));
    ASSERT_TRUE(fs::exists(default_file));
    fs::remove(default_file);
    ASSERT_TRUE(prof.save(""));
    ASSERT_TRUE(fs::exists(default_file));

    for (const char* path : {static_cast<const char*>(nullptr), ""}) {
        vuro::profile got(default_file);
        ASSERT_TRUE(got.load(path));
        expect_same_profile(got, prof);
    }
    // The constructor without arguments puts the default file under the install root.
    EXPECT_EQ(vuro::profile().get_default_profile(), std::string(taliro::kInstallRoot) + "scan/scanApp.conf");
}

// Loading `file` fails and leaves a filled profile as it was.
void loads_nothing(const std::string& file, const testsupport::TempFolder& dir, bool file_stays)
{
    // The profile is filled with values that a failed load must not touch, and version must stay
    // empty because a failed load returns before load_value runs.
    vuro::profile prof(dir.file("default.conf"));
    bool existed = false;
    prof.add_scanner("kept", existed);
    prof.policy_index = 4;
    prof.config.file_rule = "kept_%datetime%";

    EXPECT_FALSE(prof.load(file.c_str()));
    ASSERT_EQ(prof.scanners.size(), 1u);
    EXPECT_EQ(prof.scanners[0]->name, "kept");
    EXPECT_EQ(prof.policy_index, 4);
    EXPECT_EQ(prof.config.file_rule, "kept_%datetime%");
    EXPECT_EQ(prof.version, "");
    // file_stays tells whether the file was there at the start; load never deletes a file that it
    // refused.
    EXPECT_EQ(fs::exists(file), file_stays);
}

TEST(ProfileFile, UnreadableFileLeavesTheProfileAsItWas)
{
    // Each text fails in read_file or parse: empty text is refused at the read, blanks and broken
    // text fail to parse, values other than an object fail the object check, 20000 nested brackets
    // make the reader throw, and the padded text is kMaxFileSize plus 10 bytes, so the read stops
    // before parsing.
    struct case_t {
        const char* what;
        std::optional<std::string> text;  // none: no file at all
    } cases[] = {
        {"missing file", std::nullopt},
        {"empty file", ""},
        {"only blanks", " \n\t "},
        {"not JSON", "scanners=1"},
        {"cut short", "{\"version\":\"1.0\",\"config\":{"},
        {"array at the top", "[{\"version\":\"1.0\"}]"},
        {"number at the top", "5"},
        {"null at the top", "null"},
        {"number beyond any double", "{\"version\":\"1.0\",\"policy_index\":1e999}"},
        {"string at the top", "\"1.0\""},
        {"nested too deeply", std::string(20000, '[') + std::string(20000, ']')},
        {"larger than a profile can be", "{\"pad\":\"" + std::string(vuro::profile_text::kMaxFileSize, ' ') + "\"}"},
    };
    // Each case gets a fresh folder, so no file carries over from the case before.
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempFolder dir;
        std::string file = dir.file("scanApp.conf");
        // Without text no file is written, which gives the missing-file case.
        if (c.text)
            testsupport::writeText(file, *c.text);
        loads_nothing(file, dir, c.text.has_value());
    }
}

// A folder and a pipe both fail read_file, which opens only regular files; if the open waited on
// the pipe, this test would hang instead of failing.
TEST(ProfileFile, SomethingOtherThanAFileInItsPlaceLoadsNothing)
{
    testsupport::TempFolder dir;
    std::string folder = dir.file("folder");
    std::string pipe = dir.file("pipe");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& file : {folder, pipe}) {
        SCOPED_TRACE(file);
        loads_nothing(file, dir, true);
    }
}

TEST(ProfileFile, ALinkAtTheNameIsNoProfileAndItsTargetStaysAlone)
{
    testsupport::TempFolder dir;
    const std::string default_file = dir.file("scan/scanApp.conf");
    const std::string private_file = dir.file("private.conf");
    fs::create_directories(dir.file("scan"));
    // The target holds a valid profile, so a load that followed the link would find one scanner
    // and policy_index 9.
    const std::string secret = "{\"version\":\"1.0\",\"scanners\":[{\"name\":\"secret\"}],\"policy_index\":9}";
    testsupport::writeText(private_file, secret);
    ASSERT_EQ(chmod(private_file.c_str(), 0600), 0);
    // The default name becomes a link to the private file.
    ASSERT_EQ(symlink(private_file.c_str(), default_file.c_str()), 0);

    vuro::profile prof(default_file);
    // load(nullptr) reads the default path, where read_file refuses the link.
    EXPECT_FALSE(prof.load(nullptr));
    EXPECT_TRUE(prof.scanners.empty());
    EXPECT_EQ(prof.policy_index, 0);
    // The save replaces the link itself with a new regular file and leaves the target's text as it
    // was.
    ASSERT_TRUE(prof.save(nullptr));
    EXPECT_EQ(testsupport::readText(private_file), secret);
    // symlink_status looks at the name itself, not at what a link there would point to.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(default_file)));
    // The new file holds the empty profile, with nothing in it read through the link.
    EXPECT_EQ(testsupport::readText(default_file).find("secret"), std::string::npos);

    // A shared profile that another user made is still read.
    if (geteuid() == 0) {
        // When run as root, the file is handed to a different owner so that the load reads another
        // user's file; otherwise the file stays the test user's own.
        ASSERT_EQ(chown(default_file.c_str(), 65534, 65534), 0);
    }
    // A regular file now holds the profile at the default name, so this load must succeed.
    testsupport::writeText(default_file, secret);
    vuro::profile shared(default_file);
    EXPECT_TRUE(shared.load(nullptr));
    ASSERT_EQ(shared.scanners.size(), 1u);
    EXPECT_EQ(shared.scanners[0]->name, "secret");
}

TEST(ProfileFile, CommentsAreAccepted)
{
    testsupport::TempFolder dir;
    // A line comment before the object and a block comment inside it must both be accepted.
    testsupport::writeText(dir.file("scanApp.conf"),
               "// written by hand\n{ \"version\" : \"1.0\", /* one scanner */ \"scanners\" : [ { \"name\" : \"S\" } ] }\n");
    vuro::profile prof(dir.file("default.conf"));
    ASSERT_TRUE(prof.load(dir.file("scanApp.conf").c_str()));
    ASSERT_EQ(prof.scanners.size(), 1u);
    EXPECT_EQ(prof.scanners[0]->name, "S");
}

TEST(ProfileFile, OlderVersionsAreDeletedNewerOnesLoad)
{
    struct case_t {
        // Each entry is spliced in right after the opening brace, so a non-empty member ends with
        // a comma.
        const char* version_member;  // empty: no "version"
        bool loads;
        const char* version_after;
    } cases[] = {
        {"", false, "1.0"},
        {"\"version\":\"0.9\",", false, "1.0"},
        {"\"version\":\"0.99.99\",", false, "1.0"},
        {"\"version\":\"\",", false, "1.0"},
        {"\"version\":null,", false, "1.0"},
        {"\"version\":{\"major\":2},", false, "1.0"},
        {"\"version\":\"1.0\",", true, "1.0"},
        {"\"version\":\"1.0.0.0\",", true, "1.0.0.0"},
        {"\"version\":\"1.1\",", true, "1.1"},
        {"\"version\":\"2\",", true, "2"},
        {"\"version\":\"v1.0-beta\",", true, "v1.0-beta"},
        {"\"version\":2,", true, "2.000000"},
        // Parts stop at their largest value instead of wrapping round to 0.
        {"\"version\":\"4294967296\",", true, "4294967296"},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.version_member);
        testsupport::TempFolder dir;
        std::string loaded = dir.file("other.conf");
        std::string default_file = dir.file("scanApp.conf");
        // Each file has one scanner and policy_index 3, so a refused old version shows as no
        // scanners and an index of 0.
        testsupport::writeText(loaded, std::string("{") + c.version_member + "\"scanners\":[{\"name\":\"S\"}],\"policy_index\":3}");
        // The default file is written as well, to show that only the loaded file is deleted.
        testsupport::writeText(default_file, "{}");

        vuro::profile prof(default_file);
        EXPECT_TRUE(prof.load(loaded.c_str()));
        // An old version is replaced by the current one, and a newer one is kept as written.
        EXPECT_EQ(prof.version, c.version_after);
        // For v1.0-beta, the letters and the dash are skipped and the parts become 1,0,0,0, equal
        // to the current version, so the file loads.
        EXPECT_EQ(prof.scanners.size(), c.loads ? 1u : 0u);
        EXPECT_EQ(prof.policy_index, c.loads ? 3 : 0);
        // A loaded old file is deleted, and a file with a current or newer version stays.
        EXPECT_EQ(fs::exists(loaded), c.loads);
        // Only the file that was loaded goes.
        EXPECT_TRUE(fs::exists(default_file));
    }
}

TEST(ProfileFile, OldDefaultFileIsDeletedAndTheNextSaveStartsFresh)
{
    testsupport::TempFolder dir;
    std::string default_file = dir.file("scanApp.conf");
    // 0.9 is older than 1.0, so this file counts as old.
    testsupport::writeText(default_file, "{\"version\":\"0.9\",\"scanners\":[{\"name\":\"S\"}]}");
    vuro::profile prof(default_file);
    // load still returns true for an old file, because it was read and parsed; it is then deleted
    // and the profile left empty.
    EXPECT_TRUE(prof.load(nullptr));
    EXPECT_FALSE(fs::exists(default_file));
    ASSERT_TRUE(prof.save(nullptr));
    // With the profile emptied, the next save writes scanners as null.
    EXPECT_NE(testsupport::readText(default_file).find("\"scanners\" : null"), std::string::npos);
}

// Only the permission bits, with the file type masked off; a failed stat gives 0 because info
// starts zeroed.
mode_t mode_of(const std::string& path)
{
    struct stat info{};
    stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// The inode number tells a replaced file from one rewritten in place; a failed stat gives 0.
ino_t inode_of(const std::string& path)
{
    struct stat info{};
    stat(path.c_str(), &info);
    return info.st_ino;
}

// Counts the names in the folder, so a temporary file that save left behind shows up.
std::size_t entries_in(const std::string& folder)
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(ProfileSave, ReplacesTheFileAndKeepsItsMode)
{
    testsupport::TempFolder dir;
    std::string file = dir.file("scanApp.conf");
    testsupport::writeText(file, "old text");
    // 0640 differs from the mode a new file gets, so the test shows that the replace keeps the old
    // mode.
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    ino_t old_inode = inode_of(file);

    vuro::profile prof = make_full_profile(dir.file("default.conf"));
    ASSERT_TRUE(prof.save(file.c_str()));
    EXPECT_EQ(testsupport::readText(file), fixture("full_profile.conf"));
    EXPECT_EQ(mode_of(file), 0640u);
    // A new file took the old one's name: a reader never sees half a file.
    EXPECT_NE(inode_of(file), old_inode);
    // No temporary file is left beside the profile.
    EXPECT_EQ(entries_in(dir.path()), 1u);
}

TEST(ProfileSave, NewFileGetsTheUsualModeAndItsFolders)
{
    testsupport::TempFolder dir;
    std::string file = dir.file("root/scan/scanApp.conf");
    // A umask of 022 applied to the 0666 that save asks for gives 0644.
    mode_t mask = umask(022);
    vuro::profile prof(dir.file("default.conf"));
    bool ok = prof.save(file.c_str());
    // The umask is restored before anything is asserted, so a failure does not leave it changed
    // for later tests.
    umask(mask);
    ASSERT_TRUE(ok);
    EXPECT_EQ(mode_of(file), 0644u);
    // save created both missing folders.
    EXPECT_TRUE(fs::is_directory(dir.file("root/scan")));
}

// The shared scan folder is sticky: another user's file there (root's, as
// the install makes it) can be neither removed nor replaced.
TEST(ProfileSave, AnotherUsersFileInAStickyFolderIsWrittenWhereItStands)
{
    testsupport::TempFolder dir;
    // 01777 makes the folder sticky and writable by every user.
    ASSERT_EQ(chmod(dir.path().c_str(), 01777), 0);
    const std::string file = dir.file("scanApp.conf");
    testsupport::writeText(file, "{\"version\":\"0.9\",\"scanners\":[{\"name\":\"S\"}]}");
    // 0777 lets the other user write the file, while the sticky folder keeps that user from
    // removing or replacing it.
    ASSERT_EQ(chmod(file.c_str(), 0777), 0);
    const ino_t old_inode = inode_of(file);

    // The body runs as the user named nobody, who does not own the file.
    testsupport::runAs("nobody", [&] {
        vuro::profile prof(file);
        // Too old: the delete fails and the defaults load.
        EXPECT_TRUE(prof.load(nullptr));
        EXPECT_TRUE(prof.scanners.empty());
        EXPECT_TRUE(fs::exists(file));
        bool existed = true;
        prof.add_scanner("T", existed);
        // The file belongs to another user, so save takes the branch that writes in place.
        EXPECT_TRUE(prof.save(nullptr));
    });

    // The same inode and mode show that the file was rewritten where it stands, not replaced.
    EXPECT_EQ(inode_of(file), old_inode);
    EXPECT_EQ(mode_of(file), 0777u);
    EXPECT_EQ(entries_in(dir.path()), 1u) << "no temporary left";
    vuro::profile saved(file);
    ASSERT_TRUE(saved.load(nullptr));
    ASSERT_EQ(saved.scanners.size(), 1u);
    EXPECT_EQ(saved.scanners[0]->name, "T");
}

TEST(ProfileSave, WriteErrorIsReportedAndTheOldFileStays)
{
    testsupport::TempFolder dir;
    std::string file = dir.file("scanApp.conf");
    testsupport::writeText(file, "old text");

    // Writes beyond 64 bytes fail with EFBIG instead of raising SIGXFSZ.
    signal(SIGXFSZ, SIG_IGN);
    rlimit old_limit{};
    getrlimit(RLIMIT_FSIZE, &old_limit);
    rlimit small = old_limit;
    // 64 bytes is far below the size of the full profile's text, so the write fails partway
    // through.
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    vuro::profile prof = make_full_profile(dir.file("default.conf"));
    bool ok = prof.save(file.c_str());
    // The limit and the signal are restored before any assertion, so a failure cannot leave later
    // writes limited.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, SIG_DFL);

    EXPECT_FALSE(ok);
    // The failed save leaves the old text in place and removes its temporary file.
    EXPECT_EQ(testsupport::readText(file), "old text");
    EXPECT_EQ(entries_in(dir.path()), 1u);
}

TEST(ProfileSave, UnwritablePlacesFail)
{
    testsupport::TempFolder dir;
    testsupport::writeText(dir.file("plain"), "x");
    fs::create_directory(dir.file("folder"));
    // A folder name of kMaxPathLength characters makes the path too long to use.
    std::string overlong = dir.file(std::string(helper::kMaxPathLength, 'n') + "/scanApp.conf");
    vuro::profile prof(dir.file("default.conf"));
    // Output printed by the failing saves is captured and thrown away.
    testing::internal::CaptureStdout();
    // A regular file cannot serve as the folder.
    EXPECT_FALSE(prof.save(dir.file("plain/scanApp.conf").c_str()));
    // The path names a folder, which cannot be replaced by a file.
    EXPECT_FALSE(prof.save(dir.file("folder").c_str()));
    EXPECT_FALSE(prof.save(overlong.c_str()));
    testing::internal::GetCapturedStdout();
    // Only plain and folder remain, so no failed save left anything behind.
    EXPECT_EQ(entries_in(dir.path()), 2u);
    EXPECT_TRUE(fs::is_empty(dir.file("folder")));
}

TEST(ProfileBounds, RoundTripAtTheBoundAndLoadKeepsTheNewest)
{
    testsupport::TempFolder dir;
    // One scanner and one preset beyond the bounds; the first of each is the oldest.
    vuro::profile prof(dir.file("default.conf"));
    // Creates kMaxScanners plus one scanners numbered from 0; add_scanner appends each new name,
    // so scanner 0 is the oldest.
    for (std::size_t i = 0; i <= vuro::kMaxScanners; ++i) {
        bool existed = true;
        prof.add_scanner("scanner " + std::to_string(i), existed);
    }
    // The extra presets all go on the last scanner.
    auto& presets = prof.scanners.back()->policys;
    for (std::size_t i = 0; i <= vuro::kMaxPresetsPerScanner; ++i)
        presets.push_back(make_policy("preset " + std::to_string(i), static_cast<int>(i)));
    // All of them are written, because save does not trim.
    ASSERT_TRUE(prof.save(dir.file("beyond.conf").c_str()));

    vuro::profile loaded(dir.file("default.conf"));
    ASSERT_TRUE(loaded.load(dir.file("beyond.conf").c_str()));
    // load keeps the newest kMaxScanners scanners, so scanner 0 is dropped.
    ASSERT_EQ(loaded.scanners.size(), vuro::kMaxScanners);
    EXPECT_EQ(loaded.scanners.front()->name, "scanner 1");
    EXPECT_EQ(loaded.scanners.back()->name, "scanner " + std::to_string(vuro::kMaxScanners));
    const auto& kept = loaded.scanners.back()->policys;
    ASSERT_EQ(kept.size(), vuro::kMaxPresetsPerScanner);
    // Preset 0 is dropped in the same way.
    EXPECT_EQ(kept.front()->name, "preset 1");
    // The newest preset comes back with every field intact.
    expect_same_policy(*kept.back(), *presets.back());

    // At the bound nothing more is lost: it saves and loads back to the same text.
    ASSERT_TRUE(loaded.save(dir.file("bound.conf").c_str()));
    vuro::profile again(dir.file("default.conf"));
    ASSERT_TRUE(again.load(dir.file("bound.conf").c_str()));
    ASSERT_TRUE(again.save(dir.file("again.conf").c_str()));
    EXPECT_EQ(testsupport::readText(dir.file("again.conf")), testsupport::readText(dir.file("bound.conf")));
}

TEST(ProfileBounds, SaveLongerThanALoadAcceptsIsRefusedAndTheOldFileStays)
{
    testsupport::TempFolder dir;
    const std::string file = dir.file("scanApp.conf");
    testsupport::writeText(file, "old text");
    vuro::profile prof(dir.file("default.conf"));
    bool existed = true;
    // This name alone makes the styled text longer than kMaxFileSize, so save refuses before it
    // writes anything.
    prof.add_scanner(std::string(vuro::profile_text::kMaxFileSize, 'n'), existed);
    EXPECT_FALSE(prof.save(file.c_str()));
    // The refused save leaves the old file untouched and creates no temporary file.
    EXPECT_EQ(testsupport::readText(file), "old text");
    EXPECT_EQ(entries_in(dir.path()), 1u);
}

}  // namespace
