/*
 * Names and reserves a page's work files. workFileBaseName builds a name from the local time and a
 * random number. reserveWorkFile claims that name by creating the file exclusively in a private
 * folder. When the name is taken, it tries the other numbers of the current second.
 */
#include "work_file_name.h"

#include "file_routines.h"
#include "work_files.h"

#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <unistd.h>

namespace vuro {

namespace {

constexpr int kNumbersPerSecond = 1000;

QString nameAt(const QString &time, int number)
{
    return time + "r" + QString::number(number);
}

// 1 created (readable by the user alone), 0 taken, -1 refused.
int createExclusive(const work_files::PrivateFolder &folder, const QString &name)
{
    const int fd = helper::create_file_at(folder.descriptor(), QFile::encodeName(name).toStdString());
    if (fd < 0)
        return errno == EEXIST ? 0 : -1;
    ::close(fd);
    return 1;
}

} // namespace

QString workFileBaseName()
{
    const QString time = QDateTime::currentDateTime().toString("yyyyMMddHHmmss");
    return nameAt(time, static_cast<int>(QRandomGenerator::global()->bounded(kNumbersPerSecond)));
}

QString reserveWorkFile(const work_files::PrivateFolder &folder, const QString &base)
{
    // Only a taken name (0) moves on to other numbers; a refusal (-1) ends the search at once with
    // an empty result.
    int created = createExclusive(folder, base);
    if (created != 0)
        return created > 0 ? base : QString();
    // Taken: walk the numbers of the current second from a random start.
    const QString time = QDateTime::currentDateTime().toString("yyyyMMddHHmmss");
    const int start = static_cast<int>(QRandomGenerator::global()->bounded(kNumbersPerSecond));
    // The walk tries each number once, wrapping at 1000; a start of 997 tries 997, 998, 999, 0, 1
    // and so on up to 996.
    for (int i = 0; i < kNumbersPerSecond; ++i) {
        const QString candidate = nameAt(time, (start + i) % kNumbersPerSecond);
        created = createExclusive(folder, candidate);
        if (created != 0)
            return created > 0 ? candidate : QString();
    }
    return QString();
}

} // namespace vuro
