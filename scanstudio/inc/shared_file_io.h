#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include <sys/types.h>

// Files in folders that other users of the machine may write: a name there
// may hold a link or a pipe by the time it is opened.
namespace helper {

enum class Durability { synced, unsynced };

// Whether a replaced file's permission bits pass to the new one.
enum class OldMode { kept, ignored };

// Writes `content` to a new file beside `path` and renames it over `path`,
// so readers see the old file or the new one, never a part, and a link at
// `path` is replaced, never written through. The new file is created 0600
// and gets its final mode before the rename: with OldMode::kept the
// permission bits (0777) of an old regular file at `path`, otherwise `mode`
// less the umask; the owner's read and write always stay, so no set-id bit
// comes from whatever stood at the name and the owner is never locked out.
// `synced` flushes it to the disk before the rename. False, with the old
// file untouched, when any step fails.
bool replace_file(const std::string& path, std::string_view content, mode_t mode, OldMode old_mode,
                  Durability durability);

// The process's umask, read without changing it (other threads may create
// files meanwhile).
mode_t current_umask();

// Opens the file at `path` for reading when it is a regular file: a link at
// the name is not followed, and a pipe there can not hold the open. The
// descriptor, or -1.
int open_regular_file(const std::string& path);

// The same for `name` in the open folder `folder` (or AT_FDCWD).
int open_regular_file_at(int folder, const std::string& name);

// Opens the file at `path` for appending, creating it (mode 0666 less the
// umask) when missing, when it is a regular file: a link at the name is not
// followed, and a pipe there can not hold the open. The descriptor, or -1.
int open_regular_for_append(const std::string& path);

// Opens a file that several users share, at a name in a folder every user
// may write, with `flags` (O_TRUNC applies once the file is checked;
// O_NOFOLLOW and O_CLOEXEC are added). A file that is there is opened
// without O_CREAT: with fs.protected_regular the kernel refuses an O_CREAT
// open of another user's file in a sticky folder, root's included. A missing
// file is created with O_EXCL and given `mode` on its descriptor, whatever
// the umask; when another process makes it first, that file is opened. A
// link at the name, anything but a regular file, and a file with another
// name besides are refused. The descriptor, or -1.
int open_shared_file(const std::string& path, int flags, mode_t mode);

// Opens the shared file at `path` as `open_shared_file` does when it is
// there, with the same checks, and never creates it: -1 with errno ENOENT
// when it is missing.
int open_existing_shared_file(const std::string& path, int flags);

// True when a regular file of another user than the effective one is at the
// name (a link is not followed). In a sticky folder such a file can be
// neither replaced nor removed.
bool is_other_users_file(const std::string& path);

// Writes `content` over the regular file at `path` where it stands: opened
// for writing without following a link or blocking, never created, then
// truncated and written. For a file in a sticky folder that belongs to
// another user, which `replace_file` cannot rename over. `synced` flushes it
// to the disk. False when the file cannot be opened as `open_shared_file`
// checks it or a step fails; a failed write may leave it cut short.
bool write_in_place(const std::string& path, std::string_view content, Durability durability);

}  // namespace helper
