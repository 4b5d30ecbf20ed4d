#include "file_routines.h"

#include "utils.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

namespace helper {

namespace {

constexpr std::size_t kCopyBlock = 8192;
constexpr int kNameAttempts = 32;

bool is_folder(const std::string& path)
{
    struct stat info{};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool lstat_is_folder(const std::string& path)
{
    struct stat info{};
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string file_name_of(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool copy_contents(int from, int to)
{
    char block[kCopyBlock];
    for (;;) {
        const ssize_t got = read(from, block, sizeof block);
        if (got == 0)
            return true;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (!write_all(to, block, static_cast<std::size_t>(got)))
            return false;
    }
}

}  // namespace

std::string combine_path_file(const std::string& dir, const std::string& file)
{
    std::string result = dir;
    if (!result.empty() && result.back() != '/')
        result += '/';
    std::size_t start = file.find_first_not_of(' ');
    if (start == std::string::npos)
        return result;
    if (file[start] == '/')
        ++start;
    return result + file.substr(start);
}

bool copy_file(const std::string& src, const std::string& dest, bool overwrite)
{
    const int from = open(src.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0)
        return false;
    std::string target = dest;
    if (is_folder(target)) {
        target = combine_path_file(target, file_name_of(src));
    } else {
        const std::string folder = get_file_directory(target);
        if (!folder.empty() && !is_folder(folder))
            create_directory(folder);
    }
    int flags = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC;
    if (overwrite) {
        unlink(target.c_str());
        flags |= O_EXCL;
    }
    const int to = open(target.c_str(), flags, 0666);
    bool copied = false;
    if (to >= 0) {
        copied = copy_contents(from, to);
        copied = close(to) == 0 && copied;
    }
    close(from);
    return copied;
}

void enum_directory(const std::string& dir, std::vector<std::string>& list, bool recursive)
{
    DIR* folder = opendir(dir.c_str());
    if (folder == nullptr)
        return;
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string path = combine_path_file(dir, name);
        list.push_back(path);
        if (recursive && lstat_is_folder(path))
            enum_directory(path, list, true);
    }
    closedir(folder);
}

std::string random_hex_bytes(std::size_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::random_device source;
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned byte = source() & 0xFFu;
        text += digits[byte >> 4];
        text += digits[byte & 0x0Fu];
    }
    return text;
}

std::string create_private_directory(const std::string& parent, const std::string& prefix)
{
    if (!is_folder(parent) && !create_directory(parent))
        return {};
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string path = combine_path_file(parent, prefix + random_hex_bytes(8));
        if (mkdir(path.c_str(), 0700) == 0)
            return path;
        if (errno != EEXIST)
            return {};
    }
    return {};
}

std::function<void(const std::string& path)> pending_file_hook;

PendingFile::PendingFile(const std::string& target)
{
    const std::size_t slash = target.rfind('/');
    folder_path_ = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    target_name_ = slash == std::string::npos ? target : target.substr(slash + 1);
    if (target_name_.empty())
        return;
    // The folder is held, so every step below happens in the same one.
    folder_ = open(folder_path_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0)
        return;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string name = target_name_ + "." + random_hex_bytes(4) + ".part";
        const int fd = openat(folder_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            fd_ = fd;
            part_name_ = name;
            if (pending_file_hook)
                pending_file_hook(combine_path_file(folder_path_, part_name_));
            return;
        }
        if (errno != EEXIST)
            return;
    }
}

PendingFile::~PendingFile()
{
    if (fd_ >= 0) {
        if (!renamed_ && holds_this_file(part_name_))
            unlinkat(folder_, part_name_.c_str(), 0);
        close(fd_);
    }
    if (folder_ >= 0)
        close(folder_);
}

int PendingFile::duplicate() const
{
    return fd_ < 0 ? -1 : fcntl(fd_, F_DUPFD_CLOEXEC, 0);
}

bool PendingFile::holds_this_file(const std::string& name) const
{
    struct stat at_name{};
    struct stat open_file{};
    return fstatat(folder_, name.c_str(), &at_name, AT_SYMLINK_NOFOLLOW) == 0 && fstat(fd_, &open_file) == 0 &&
           at_name.st_dev == open_file.st_dev && at_name.st_ino == open_file.st_ino;
}

bool PendingFile::commit()
{
    if (fd_ < 0 || renamed_ || !holds_this_file(part_name_))
        return false;
    if (renameat(folder_, part_name_.c_str(), folder_, target_name_.c_str()) != 0)
        return false;
    renamed_ = true;
    if (pending_file_hook)
        pending_file_hook(combine_path_file(folder_path_, target_name_));
    return holds_this_file(target_name_);
}

void remove_directory_tree(const std::string& dir)
{
    if (!lstat_is_folder(dir)) {
        unlink(dir.c_str());
        return;
    }
    std::vector<std::string> entries;
    enum_directory(dir, entries, true);
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
        std::remove(entry->c_str());
    rmdir(dir.c_str());
}

}  // namespace helper
