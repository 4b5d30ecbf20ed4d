#include "daemon_files.h"

#include "shared_file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int createFileAnew(const std::string& path, int flags)
{
    unlink(path.c_str());
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | flags, kDaemonFileMode);
}

int openForAppend(const std::string& path)
{
    // Non-blocking, so that a pipe at the name cannot hold the open.
    const int fd = helper::open_shared_file(path, O_WRONLY | O_APPEND | O_NONBLOCK, kDaemonFileMode);
    if (fd < 0)
        return -1;
    // Another user's file at the name is none of the daemon's: a new one
    // takes its place.
    struct stat info {};
    if (fstat(fd, &info) != 0 || info.st_uid != geteuid()) {
        close(fd);
        return createFileAnew(path, O_APPEND);
    }
    fcntl(fd, F_SETFL, O_APPEND);
    return fd;
}
