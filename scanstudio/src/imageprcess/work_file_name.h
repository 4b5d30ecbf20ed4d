#pragma once

#include <QString>

namespace vuro {

namespace work_files {
class PrivateFolder;
}

// A page's work file base name: the local time as "yyyyMMddHHmmss", "r" and
// a number 0..999.
QString workFileBaseName();

// Creates `base` in `folder` as a new empty file (mode 0600) or, when that
// name is taken, a free name of the same form in the current second. Returns
// the name created, or empty when the folder refuses new files or the second
// has no free name.
QString reserveWorkFile(const work_files::PrivateFolder &folder, const QString &base);

} // namespace vuro
