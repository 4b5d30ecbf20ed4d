#pragma once

#include <functional>
#include <string>
#include <vector>

// File routines of the OFD writer and its callers.
namespace helper {

// dir, a "/" when a non-empty dir does not end with one, then file without
// its leading spaces and without one leading "/".
std::string combine_path_file(const std::string& dir, const std::string& file);

// Copies src to dest in 8 KiB blocks. The folder of dest is made when
// missing; when dest is a folder, src's file name is appended to it; with
// overwrite, an existing dest is removed first. A link at dest is never
// written through. False when src cannot be read or dest not written.
bool copy_file(const std::string& src, const std::string& dest, bool overwrite);

// Appends the full path of every entry of dir but "." and ".."; with
// recursive set, descends into each sub-folder right after appending it.
// Links are listed, never followed.
void enum_directory(const std::string& dir, std::vector<std::string>& list, bool recursive);

// Makes a new folder, readable by its owner only, below `parent` (made with
// its parents when missing), named by `prefix` and 16 random lower-case hex
// digits. Its path, or "" when none could be made.
std::string create_private_directory(const std::string& parent, const std::string& prefix = "");

// Removes the folder and everything below it without following links.
void remove_directory_tree(const std::string& dir);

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
