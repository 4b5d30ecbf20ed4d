#pragma once

#include <sys/stat.h>

#include <functional>
#include <string>

// File routines of the OFD writer and its callers.
namespace helper {

// dir, a "/" when a non-empty dir does not end with one, then file without
// its leading spaces and without one leading "/".
std::string combine_path_file(const std::string& dir, const std::string& file);

// Copies the regular file `src` of the open folder `src_folder` (or
// AT_FDCWD) in 8 KiB blocks to the new file `dest` of the open folder
// `dest_folder`. No link is followed at either name and a pipe can not hold
// the copy. False when src cannot be read, or dest is taken or cannot be
// written.
bool copy_file(int src_folder, const std::string& src, int dest_folder, const std::string& dest);

// A new folder of this user's own, readable by its owner only, below
// `parent` (made with its parents when missing), named by `prefix` and 16
// random lower-case hex digits. It is opened right after it is made and
// refused unless it is a folder of this user with mode 0700; from then on
// everything in it goes through its descriptor, so whoever may write
// `parent` can swap its name for a link or another folder without effect.
// Removed with everything in it when it goes.
class PrivateDirectory {
public:
    explicit PrivateDirectory(const std::string& parent, const std::string& prefix = "");
    ~PrivateDirectory();
    PrivateDirectory(const PrivateDirectory&) = delete;
    PrivateDirectory& operator=(const PrivateDirectory&) = delete;

    // False when no folder could be made and opened as above.
    bool made() const { return fd_ >= 0; }
    // The folder's descriptor; -1 when none was made.
    int fd() const { return fd_; }
    // The path it was made at, for messages.
    const std::string& path() const { return path_; }

private:
    int parent_ = -1;
    int fd_ = -1;
    std::string name_;
    std::string path_;
};

// Makes the folder `relative` ("a" or "a/b/c") below the open folder
// `folder`, each missing step with mode 0700, and opens it as
// PrivateDirectory opens its folder: no link followed, a folder of this
// user with mode 0700 only. Its descriptor, or -1.
int create_directory_at(int folder, const std::string& relative);

// Makes the new file `name` in the open folder `folder` for writing (mode
// 0600), never through a link or over anything there. Its descriptor, or -1.
int create_file_at(int folder, const std::string& name);

// Opens the sub-folder `name` of the open folder `folder` for reading, not
// through a link. Its descriptor, or -1.
int open_directory_at(int folder, const std::string& name);

// Calls `visit` with the name and the status (of the entry itself, never of
// a link's target) of every entry of the open folder `folder` but "." and
// "..", in directory-listing order.
void for_each_entry(int folder, const std::function<void(const std::string& name, const struct stat& info)>& visit);

// Removes everything in the open folder `folder` through descriptors, never
// following a link at any depth, then the folder itself from the open folder
// `parent`, where it was made as `name`, while that name still holds it.
void remove_directory_tree(int parent, const std::string& name, int folder);

// A new file written under a temporary name beside `target` (created empty
// and exclusively, mode 0666 less the umask) and renamed over the target by
// commit(), so readers never see a part; removed unless committed (when its
// name still holds it). It is written through its descriptor only: whatever
// another user puts at the temporary name is never opened.
class PendingFile {
public:
    explicit PendingFile(const std::string& target);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // The temporary file, open for reading and writing; -1 when none could
    // be created.
    int descriptor() const { return fd_; }
    // A new close-on-exec descriptor of the temporary file, for a writer that
    // closes what it is given; -1 when there is none.
    int duplicate() const;
    // Renames the temporary file over the target. False, with the target
    // left alone, when the temporary name no longer holds this file; false
    // too when the rename fails or the target does not hold it afterwards.
    bool commit();

private:
    // True when `name` in the folder is this file itself, not a link to it.
    bool holds_this_file(const std::string& name) const;

    std::string folder_path_;
    std::string target_name_;
    std::string part_name_;
    int folder_ = -1;
    int fd_ = -1;
    bool renamed_ = false;
};

// For tests: when set, every PendingFile calls it with its temporary file's
// path once the file is made, and with the target's path once the file has
// been renamed there.
extern std::function<void(const std::string& path)> pending_file_hook;

// Lower-case hex digits of `count` bytes from the system's random source.
std::string random_hex_bytes(std::size_t count);

}  // namespace helper
