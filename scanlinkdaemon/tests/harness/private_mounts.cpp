/*
 * Every successful mount is recorded by target, in order. The destructor detaches them newest
 * first, and unmount removes the newest entry for one target. ownDev builds a replacement /dev
 * from a folder on the install root's tmpfs, holding only a null file bound to the real /dev/null,
 * and can put an empty tmpfs at /dev/bus/usb.
 */
#include "private_mounts.h"

#include "daemon_process.h"

#include <taliro/install_root.h>

#include <algorithm>
#include <filesystem>
#include <linux/magic.h>
#include <sys/mount.h>
#include <sys/vfs.h>

Mounts::~Mounts()
{
    // Reverse order undoes stacked mounts from the top down. MNT_DETACH lets busy mounts go
    // lazily.
    for (auto target = targets_.rbegin(); target != targets_.rend(); ++target)
        umount2(target->c_str(), MNT_DETACH);
}

bool Mounts::bind(const std::string& source, const std::string& target)
{
    return add(mount(source.c_str(), target.c_str(), nullptr, MS_BIND | MS_REC, nullptr), target);
}

bool Mounts::tmpfs(const std::string& target, const std::string& options)
{
    return add(mount("tmpfs", target.c_str(), "tmpfs", 0, options.c_str()), target);
}

bool Mounts::unmount(const std::string& target)
{
    const auto found = std::find(targets_.rbegin(), targets_.rend(), target);
    if (found == targets_.rend() || umount2(target.c_str(), MNT_DETACH) != 0)
        return false;
    // std::next(found).base() turns the reverse iterator into the forward iterator of the same
    // element, so the latest record for the target is erased.
    targets_.erase(std::next(found).base());
    return true;
}

bool Mounts::ownDev(bool usbBus)
{
    const std::string root = taliro::kInstallRoot;
    // The replacement /dev must sit on tmpfs. The isTmpfs("/dev/") check below confirms the bind
    // took effect.
    if (!isTmpfs(root))
        return false;
    const std::string dev = root + "own-dev";
    std::error_code error;
    std::filesystem::create_directories(dev, error);
    writeWholeFile(dev + "/null", "");
    // null is bound before the folder is bound over /dev, while the real /dev/null is still
    // reachable at that path.
    if (!bind("/dev/null", dev + "/null") || !bind(dev, "/dev") || !isTmpfs("/dev/"))
        return false;
    if (!usbBus)
        return true;
    std::filesystem::create_directories("/dev/bus/usb", error);
    return tmpfs("/dev/bus/usb");
}

bool Mounts::hideProcBus()
{
    return !std::filesystem::exists("/proc/bus/usb") || tmpfs("/proc/bus");
}

bool Mounts::add(int result, const std::string& target)
{
    if (result != 0)
        return false;
    targets_.push_back(target);
    return true;
}

bool isTmpfs(const std::string& path)
{
    struct statfs info {};
    return statfs(path.c_str(), &info) == 0 && info.f_type == TMPFS_MAGIC;
}
