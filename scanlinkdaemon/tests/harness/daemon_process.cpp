/*
 * Starts the daemon through a forked starter that execs it and must exit with 0. It then finds the
 * daemonised listener by matching the inode of the TCP socket listening on the command port
 * against every process's descriptors. From then on, all the daemon's processes are followed by
 * the session id read from /proc/<pid>/stat, which start stores and which processes and killAll
 * depend on. killAll repeats SIGKILL on that session until none is left, and the destructor calls
 * it. Sanitizer reports of every process go to one folder under the install root, which
 * sanitizerReports concatenates.
 */
#include "daemon_process.h"

#include "scan_client.h"
#include "temp_folder.h"

#include <taliro/install_root.h>

#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The started program's environment names this folder, and sanitizerReports reads it back.
std::string reportFolder() { return std::string(taliro::kInstallRoot) + "sanitizer-reports"; }

// Field n (1-based) of /proc/<pid>/stat, after the command name.
long statField(pid_t pid, int n)
{
    // The command name sits in parentheses and may hold spaces, so parsing starts after the last
    // ')'; close + 2 skips ") " and lands on field 3. For "12 (a b) S 1 12 12 …", field 4 is 1 and
    // field 6 is 12. It returns -1 when there is no ')', when n is below 3, or when the line has
    // too few fields.
    const std::string stat = readWholeFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    for (int i = 3; i <= n && fields >> field; ++i) {
        if (i == n)
            return std::atol(field.c_str());
    }
    return -1;
}

std::vector<pid_t> allProcesses()
{
    std::vector<pid_t> pids;
    if (DIR* proc = opendir("/proc")) {
        while (const dirent* entry = readdir(proc)) {
            // atoi gives 0 for names such as "self" or "net", which are skipped.
            const pid_t pid = std::atoi(entry->d_name);
            if (pid > 0)
                pids.push_back(pid);
        }
        closedir(proc);
    }
    return pids;
}

std::string withLogPath(const char* variable, const std::string& file)
{
    const char* current = std::getenv(variable);
    // Appends log_path after any options already set, so those options are kept.
    return std::string(current ? current : "") + ":log_path=" + file;
}

}  // namespace

std::string readWholeFile(const std::string& path) { return testsupport::readText(path); }

void writeWholeFile(const std::string& path, const std::string& content) { testsupport::writeText(path, content); }

bool processExists(pid_t pid)
{
    // A zombie has ended too, and so has a process that its parent is reaping (X).
    const std::string stat = readWholeFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    // The state letter is the first character after ") ". Text with no ')' counts as no process.
    return close != std::string::npos && stat.compare(close + 2, 1, "Z") != 0 && stat.compare(close + 2, 1, "X") != 0;
}

pid_t parentOf(pid_t pid) { return static_cast<pid_t>(statField(pid, 4)); }

std::vector<pid_t> childrenOf(pid_t parent)
{
    std::vector<pid_t> children;
    for (pid_t pid : allProcesses()) {
        // Zombies are left out, so an ended child is not reported as a child.
        if (parentOf(pid) == parent && processExists(pid))
            children.push_back(pid);
    }
    return children;
}

std::string descriptorTarget(pid_t pid, int fd)
{
    std::error_code error;
    // The error_code overload gives an empty string for a closed or vanished descriptor instead of
    // throwing.
    return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), error)
        .string();
}

std::vector<std::string> descriptorTargets(pid_t pid)
{
    std::vector<std::string> targets;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error))
        targets.push_back(std::filesystem::read_symlink(entry.path(), error).string());
    return targets;
}

bool findListeningSocket(int port, std::string& localAddress, std::string& inode)
{
    std::istringstream table(readWholeFile("/proc/net/tcp"));
    std::string line;
    // Skips the header line of the table.
    std::getline(table, line);
    char portText[8];
    // /proc/net/tcp writes the port as four uppercase hex digits, so 7003 becomes ":1B5B".
    std::snprintf(portText, sizeof portText, ":%04X", port);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, node;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> node;
        // State 0A is a listening socket. Only /proc/net/tcp is read, so only IPv4 listeners are
        // found.
        if (state == "0A" && local.size() > 5 && local.compare(local.size() - 5, 5, portText) == 0) {
            localAddress = local;
            inode = node;
            return true;
        }
    }
    return false;
}

DaemonProcess::~DaemonProcess() { killAll(); }

bool DaemonProcess::start(const std::string& program, const std::vector<std::string>& arguments)
{
    std::filesystem::create_directories(reportFolder());
    // The starter child sets the sanitizer log paths before execv. _exit(127) runs only if execv
    // fails.
    const pid_t starter = fork();
    if (starter == 0) {
        setenv("ASAN_OPTIONS", withLogPath("ASAN_OPTIONS", reportFolder() + "/asan").c_str(), 1);
        setenv("UBSAN_OPTIONS", withLogPath("UBSAN_OPTIONS", reportFolder() + "/ubsan").c_str(), 1);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    // The program daemonises itself, so the starter exiting with 0 is the success signal; the real
    // daemon processes live on without it.
    if (starter < 0 || waitpid(starter, &status, 0) != starter || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    std::string address, inode;
    if (!waitUntil([&] { return findListeningSocket(kScanCommandPort, address, inode); }, 5000))
        return false;
    const std::string socketName = "socket:[" + inode + "]";
    // The process holding the listening socket's inode is the listener. If several hold it, the
    // last one in /proc order is kept.
    for (pid_t pid : allProcesses()) {
        for (const std::string& target : descriptorTargets(pid)) {
            if (target == socketName)
                listener_ = pid;
        }
    }
    // Field 6 is the session id. It also groups the data processes whose connection process has
    // ended, which the parent links alone would lose.
    session_ = static_cast<pid_t>(statField(listener_, 6));
    return listener_ > 0 && session_ > 0;
}

std::vector<pid_t> DaemonProcess::processes() const
{
    std::vector<pid_t> pids;
    for (pid_t pid : allProcesses()) {
        // With no session found (0) nothing matches, and -1 from an unreadable stat never equals a
        // positive session.
        if (session_ > 0 && statField(pid, 6) == session_ && processExists(pid))
            pids.push_back(pid);
    }
    return pids;
}

void DaemonProcess::killAll()
{
    if (session_ <= 0)
        return;
    // Each pass kills whatever is still alive and repeats every 10 ms, so processes forked
    // meanwhile are caught on the next pass. The attempt gives up after 5000 ms, and the result is
    // not checked.
    waitUntil(
        [&] {
            const std::vector<pid_t> left = processes();
            for (pid_t pid : left)
                kill(pid, SIGKILL);
            return left.empty();
        },
        5000);
    // Reset so that a second call, such as the destructor's after an explicit killAll, returns
    // early.
    session_ = 0;
    listener_ = 0;
}

std::string DaemonProcess::sanitizerReports() const
{
    std::string reports;
    std::error_code error;
    // A missing folder ends the iteration through the error code, and the result is then an empty
    // string.
    for (const auto& entry : std::filesystem::directory_iterator(reportFolder(), error))
        reports += readWholeFile(entry.path().string());
    return reports;
}
