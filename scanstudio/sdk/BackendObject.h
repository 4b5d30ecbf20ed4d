#pragma once

#include <string>

// Loads the backend object at `path` (RTLD_NOW). Its code runs as whoever
// scans, so it is loaded only when it is a regular file owned by root or by
// the owner of the install root (the folder above the object's own,
// "<root>/scan/<object>") that neither group nor others may write. The checks
// are made on the opened file, no link followed, and the object is loaded
// through that same descriptor: a file put at the name after the checks is
// never loaded. The dlopen handle, or null.
void *loadBackendObject(const std::string &path);
