/*
 * Packs the regular files below a folder into a zip archive, with each entry stored uncompressed
 * (method 0, level 0). EnumDirFiles gathers the paths, and each file is reopened by descriptor,
 * folder by folder, from the open base folder. The archive goes to a helper::PendingFile whose
 * descriptor minizip writes through. That file is committed only when every entry and the closing
 * of the archive succeed, and write_package then returns 0, otherwise -1.
 */
#include "zip_compress.h"

#include "file_routines.h"
#include "shared_file_io.h"

#include <minizip/ioapi.h>
#include <minizip/zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>
#include <vector>

namespace zip {

namespace {

constexpr std::size_t kBlock = 1 << 16;

// Opens the regular file at `relative` below the open folder `folder`,
// stepping through each folder on the way by descriptor, no link followed.
int open_regular_below(int folder, const std::string& relative)
{
    // "Doc_0/Res/image_2.jpg" opens Doc_0, then Res while closing Doc_0, then the file while
    // closing Res; the caller's folder is never closed.
    int current = folder;
    std::size_t start = 0;
    for (std::size_t slash; (slash = relative.find('/', start)) != std::string::npos; start = slash + 1) {
        const int next = helper::open_directory_at(current, relative.substr(start, slash - start));
        if (current != folder)
            close(current);
        if (next < 0)
            return -1;
        current = next;
    }
    const int fd = helper::open_regular_file_at(current, relative.substr(start));
    if (current != folder)
        close(current);
    return fd;
}

// Writes the content of the file at `relative` below `folder` into the open
// entry; an empty file writes nothing.
bool WriteInZipFile(zipFile archive, int folder, const std::string& relative)
{
    const int fd = open_regular_below(folder, relative);
    if (fd < 0)
        return false;
    // Reads in 64 KiB blocks, retrying on EINTR. End of file ends the loop, so an empty file gives
    // an empty entry.
    std::vector<char> block(kBlock);
    bool ok = true;
    for (;;) {
        const ssize_t got = read(fd, block.data(), block.size());
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        if (zipWriteInFileInZip(archive, block.data(), static_cast<unsigned>(got)) != ZIP_OK) {
            ok = false;
            break;
        }
    }
    close(fd);
    return ok;
}

bool add_entry(zipFile archive, const std::string& name, int folder, const std::string& relative)
{
    // A zeroed zip_fileinfo leaves the entry's date and attributes at zero.
    zip_fileinfo info{};
    if (zipOpenNewFileInZip(archive, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0) != ZIP_OK)
        return false;
    const bool written = WriteInZipFile(archive, folder, relative);
    // The entry is closed even after a failed write, and the result needs both the write and the
    // close to succeed.
    return zipCloseFileInZip(archive) == ZIP_OK && written;
}

// minizip's open function on the pending file (the opaque value): a stream on
// a new descriptor of it, which minizip closes.
voidpf ZCALLBACK open_pending_file(voidpf opaque, const void*, int)
{
    // minizip's file name and mode are ignored. The pending file's descriptor is duplicated so the
    // package keeps its own for commit, and minizip's close of this stream closes only the copy.
    const int fd = static_cast<const helper::PendingFile*>(opaque)->duplicate();
    if (fd < 0)
        return nullptr;
    std::FILE* stream = fdopen(fd, "wb");
    if (stream == nullptr)
        close(fd);
    return stream;
}

// Writes the entries (zip name, file path below `folder`) into a new
// package at zip_path.
int write_package(int folder, const std::vector<std::pair<std::string, std::string>>& entries,
                  const std::string& zip_path)
{
    helper::PendingFile package(zip_path);
    if (package.descriptor() < 0)
        return -1;
    // Stdio defaults cover the other operations and only open is replaced, so zip_path reaches
    // zipOpen2_64 just as a name that open_pending_file ignores.
    zlib_filefunc64_def functions{};
    fill_fopen64_filefunc(&functions);
    functions.zopen64_file = open_pending_file;
    functions.opaque = &package;
    zipFile archive = zipOpen2_64(zip_path.c_str(), APPEND_STATUS_CREATE, nullptr, &functions);
    bool ok = archive != nullptr;
    for (std::size_t i = 0; ok && i < entries.size(); ++i)
        ok = add_entry(archive, entries[i].first, folder, entries[i].second);
    if (archive != nullptr)
        ok = zipClose(archive, nullptr) == ZIP_OK && ok;
    return ok && package.commit() ? 0 : -1;
}

// Packs every file below the open folder, each named by `prefix` and its
// path relative to the folder.
int pack_folder(int folder, const std::string& prefix, const std::string& zip_path)
{
    std::vector<std::string> names;
    // The empty prefix makes the names relative to folder; each serves as the path to reopen and,
    // after prefix, as the entry name.
    EnumDirFiles(folder, "", names);
    std::vector<std::pair<std::string, std::string>> entries;
    for (const std::string& name : names)
        entries.emplace_back(prefix + name, name);
    return write_package(folder, entries, zip_path);
}

}  // namespace

void EnumDirFiles(int folder, const std::string& prefix, std::vector<std::string>& names)
{
    // Only regular files and folders count, and other entries are skipped. A folder that cannot be
    // opened is skipped silently, and empty folders produce no names.
    helper::for_each_entry(folder, [&](const std::string& name, const struct stat& info) {
        if (S_ISREG(info.st_mode)) {
            names.push_back(prefix + name);
        } else if (S_ISDIR(info.st_mode)) {
            const int child = helper::open_directory_at(folder, name);
            if (child >= 0) {
                EnumDirFiles(child, prefix + name + "/", names);
                close(child);
            }
        }
    });
}

int zip_compress(int folder, const std::string& zip_path)
{
    return pack_folder(folder, "", zip_path);
}

int zip_compress(const std::string& source, const std::string& zip_path, bool strip_root)
{
    std::string path = source;
    // A trailing slash is dropped except on "/" itself, so "pkg/" and "pkg" behave alike.
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
    struct stat info{};
    // stat follows links, so a link to a file or folder is taken as its target. A missing source
    // or any other type returns 0 with no archive made.
    if (stat(path.c_str(), &info) != 0 || !(S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)))
        return 0;
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // For "/x" the parent is "/", and for a bare "x" it is ".".
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int folder = open(S_ISDIR(info.st_mode) ? path.c_str() : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return -1;
    // A folder is opened itself and packed with the prefix "pkg/" unless strip_root is set. A
    // single file is opened through its parent and stored under its base name.
    const int result = S_ISDIR(info.st_mode) ? pack_folder(folder, strip_root ? "" : name + "/", zip_path)
                                             : write_package(folder, {{name, name}}, zip_path);
    close(folder);
    return result;
}

}  // namespace zip
