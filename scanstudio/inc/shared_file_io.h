#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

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

}  // namespace helper
