#include "daemon_log.h"

#include "daemon_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A rotation or a name that changes under a line is followed this often before the line is dropped.
constexpr int kWriteAttempts = 4;
// Room for a line naming two paths in scan/.
constexpr size_t kMovedLineSize = 8192;

struct Log {
    Log(const char* fileName, off_t lockByte) : name(fileName), lockByte(lockByte) {}

    const char* name;
    off_t lockByte;
    std::string path;
    int fd = -1;

    void close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    std::string previousCopy() const { return path + ".1"; }
};

Log infoLog{"taliro_scan_info.log", 0};
Log errorLog{"taliro_scan_err.log", 1};

// Orders the lines of the daemon's processes: one byte per log of a memory
// file that the listener makes before it forks, so no other user can reach
// it (any user may open the logs themselves and would hold a lock on them).
// Record locks are each process's own, though the file is shared, and end
// with their process, a killed data process too.
int lineLock = -1;

void makeLineLock()
{
    if (lineLock < 0)
        lineLock = memfd_create("taliro-scan-log-lock", MFD_CLOEXEC);
}

void lockLines(const Log& log, short type)
{
    if (lineLock < 0)
        return;
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = log.lockByte;
    range.l_len = 1;
    while (fcntl(lineLock, F_SETLKW, &range) != 0 && errno == EINTR) {
    }
}

bool namesThisFile(const std::string& path, int fd, off_t& size)
{
    struct stat own {}, named {};
    if (fstat(fd, &own) != 0 || lstat(path.c_str(), &named) != 0)
        return false;
    size = own.st_size;
    return own.st_ino == named.st_ino && own.st_dev == named.st_dev;
}

// Says in the log just opened what stood at one of its names and where it went.
void noteMovedAside(const Log& log, const std::string& name, const std::string& movedAside)
{
    if (log.fd < 0 || movedAside.empty())
        return;
    char line[kMovedLineSize];
    const int length = std::snprintf(line, sizeof line, "[TaliroScanSDK] moved %s aside to %s\n", name.c_str(),
                                     movedAside.c_str());
    if (length > 0) {
        [[maybe_unused]] const ssize_t written =
            write(log.fd, line, std::min(static_cast<size_t>(length), sizeof line - 1));
    }
}

void openLog(Log& log)
{
    std::string movedAside;
    log.fd = openForAppend(log.path, movedAside);
    noteMovedAside(log, log.path, movedAside);
}

// Appends one line under the log's lock. Another process may have turned the
// file into the previous copy since this one opened it: the name is followed first.
void writeLine(Log& log, const char* text, size_t length)
{
    lockLines(log, F_WRLCK);
    // A log that could not be opened is tried again for each line.
    if (log.fd < 0)
        openLog(log);
    for (int attempt = 0; attempt < kWriteAttempts && log.fd >= 0; ++attempt) {
        off_t size = 0;
        if (!namesThisFile(log.path, log.fd, size)) {
            log.close();
            openLog(log);
            continue;
        }
        if (size > 0 && static_cast<size_t>(size) + length > kLogBound) {
            // Still locked: a process that waits for this log finds the new file at its name.
            std::string movedAside;
            renameOver(log.path, log.previousCopy(), movedAside);
            log.close();
            openLog(log);
            noteMovedAside(log, log.previousCopy(), movedAside);
            continue;
        }
        [[maybe_unused]] const ssize_t written = write(log.fd, text, length);
        break;
    }
    lockLines(log, F_UNLCK);
}

void writeFormatted(Log& log, const char* format, va_list args)
{
    // No log before the daemon names its folder (the unit tests).
    if (log.path.empty())
        return;
    char line[1024];
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(line, sizeof line, format, args);
    if (length >= 0 && static_cast<size_t>(length) < sizeof line) {
        writeLine(log, line, static_cast<size_t>(length));
    } else if (length > 0) {
        std::vector<char> longLine(static_cast<size_t>(length) + 1);
        std::vsnprintf(longLine.data(), longLine.size(), format, again);
        writeLine(log, longLine.data(), static_cast<size_t>(length));
    }
    va_end(again);
}

void setPaths(const std::string& scanDir)
{
    for (Log* log : {&infoLog, &errorLog}) {
        log->close();
        log->path = scanDir + log->name;
    }
}

}  // namespace

void VuroInitDbg(const std::string& scanDir)
{
    makeLineLock();
    setPaths(scanDir);
    for (Log* log : {&infoLog, &errorLog}) {
        std::string previousMovedAside, movedAside;
        clearName(log->previousCopy(), previousMovedAside);
        log->fd = createFileAnew(log->path, O_APPEND, movedAside);
        noteMovedAside(*log, log->previousCopy(), previousMovedAside);
        noteMovedAside(*log, log->path, movedAside);
    }
}

void VuroReopenDbg(const std::string& scanDir)
{
    makeLineLock();
    setPaths(scanDir);
    for (Log* log : {&infoLog, &errorLog})
        openLog(*log);
}

void logInfo(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    writeFormatted(infoLog, format, args);
    va_end(args);
}

void logError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    writeFormatted(errorLog, format, args);
    va_end(args);
}
