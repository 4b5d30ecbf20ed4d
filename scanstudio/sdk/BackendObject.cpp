/*
 * Opens the object without following a link or blocking on a pipe, then checks the open
 * descriptor's type, write bits and owner, and passes dlopen the /proc/self/fd path of that same
 * descriptor.
 */
#include "BackendObject.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace {

bool trustedOwner(uid_t owner, const std::string &path)
{
    if (owner == 0)
        return true;
    // Two parents up from the object: for "a/scan/b.so" this is "a", while a path with fewer parts
    // gives an empty root and is refused.
    const std::string installRoot = std::filesystem::path(path).parent_path().parent_path();
    struct stat root {};
    return !installRoot.empty() && stat(installRoot.c_str(), &root) == 0 && root.st_uid == owner;
}

}  // namespace

void *loadBackendObject(const std::string &path)
{
    // Non-blocking: a pipe at the name cannot hold the start.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    void *library = nullptr;
    struct stat object {};
    if (fstat(fd, &object) == 0 && S_ISREG(object.st_mode) && (object.st_mode & (S_IWGRP | S_IWOTH)) == 0 &&
        trustedOwner(object.st_uid, path)) {
        char opened[32];
        std::snprintf(opened, sizeof opened, "/proc/self/fd/%d", fd);
        library = dlopen(opened, RTLD_NOW);
    }
    close(fd);
    return library;
}
