// Which backend object a session loads: only one that no user but root or
// the install root's owner can have written, loaded through the very file it
// checked. Every object here holds a constructor that marks its load, as a
// planted object's code would run.

#include "StandinFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>

namespace {

namespace fs = std::filesystem;

constexpr uid_t kOtherUser = 65534;  // nobody

// loads says whether the session must accept the object that place puts there.
struct ObjectCase {
    const char *name;
    // Puts an object at `object`, below the install root `root`.
    std::function<void(const std::string &root, const std::string &object)> place;
    bool loads;
};

// Gives each case its name in gtest's messages.
void PrintTo(const ObjectCase &c, std::ostream *out)
{
    *out << c.name;
}

void copyMarked(const std::string &to, mode_t mode)
{
    fs::copy_file(STANDIN_BACKEND_WITH_LOAD_MARKER, to);
    ASSERT_EQ(chmod(to.c_str(), mode), 0);
}

void chownToOther(const std::string &path)
{
    // lchown changes a link itself rather than its target; giving files to uid 65534 needs
    // privileges.
    ASSERT_EQ(lchown(path.c_str(), kOtherUser, kOtherUser), 0) << path;
}

class BackendObject : public StandinFixture, public ::testing::WithParamInterface<ObjectCase> {};

TEST_P(BackendObject, LoadsOnlyAnObjectNoOtherUserCanHaveWritten)
{
    const ObjectCase &c = GetParam();
    const std::string root = folder() + "/root";
    // The object lies below the root as defaultBackendPath places it.
    const std::string object = root + "/scan/sane-taliro-q804.so";
    const std::string marker = folder() + "/loaded";
    fs::create_directories(root + "/scan");
    c.place(root, object);
    // Set before InitContext, since the object's constructor runs as soon as it is loaded.
    setenv("TALIRO_STANDIN_LOAD_MARKER", marker.c_str(), 1);
    {
        // The scope ends the session, unloading any object, before the marker is checked.
        VuroScanSDK session;
        testing::internal::CaptureStderr();
        const int status = session.InitContext(object);
        const std::string errors = testing::internal::GetCapturedStderr();
        std::vector<SANE_Device> devices;
        session.GetAllDevice(devices);
        EXPECT_EQ(status, c.loads ? SANE_STATUS_GOOD : SANE_STATUS_IO_ERROR);
        EXPECT_EQ(errors.find("dlopen err\n") != std::string::npos, !c.loads) << errors;
        EXPECT_EQ(devices.size(), c.loads ? 1u : 0u);
    }
    unsetenv("TALIRO_STANDIN_LOAD_MARKER");
    // The marker shows whether a refused object never ran any code at all, not merely whether it
    // went unbound.
    EXPECT_EQ(fs::exists(marker), c.loads) << "whether the object's own code ran";
}

INSTANTIATE_TEST_SUITE_P(
    Objects, BackendObject,
    ::testing::Values(
        ObjectCase{"Roots", [](const std::string &, const std::string &object) { copyMarked(object, 0755); }, true},
        ObjectCase{"InstallRootOwners",
                   [](const std::string &root, const std::string &object) {
                       copyMarked(object, 0755);
                       // Root folder and object share the same owner, so that owner counts as the
                       // install root's owner.
                       chownToOther(root);
                       chownToOther(object);
                   },
                   true},
        ObjectCase{"AnotherUsers",
                   [](const std::string &, const std::string &object) {
                       copyMarked(object, 0755);
                       // Only the object is given away; the root folder stays the test's, so this
                       // owner counts for nothing.
                       chownToOther(object);
                   },
                   false},
        ObjectCase{"WritableByTheGroup",
                   [](const std::string &, const std::string &object) { copyMarked(object, 0775); }, false},
        ObjectCase{"WritableByOthers",
                   [](const std::string &, const std::string &object) { copyMarked(object, 0757); }, false},
        ObjectCase{"LinkToRootsObject",
                   [](const std::string &root, const std::string &object) {
                       copyMarked(root + "/elsewhere.so", 0755);
                       // The link's target would itself be accepted, yet the link is refused.
                       ASSERT_EQ(symlink((root + "/elsewhere.so").c_str(), object.c_str()), 0);
                   },
                   false}),
    [](const ::testing::TestParamInfo<ObjectCase> &info) { return info.param.name; });

}  // namespace
