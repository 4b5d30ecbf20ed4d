// The one place where the page list runs another program.

#include "libimageprocess.h"

#include "file_routines.h"

#include <QDebug>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The child gets the parent's environment through this POSIX global.
extern char **environ;

namespace vuro {

namespace {

// The command as a reader would type it, for the log only.
QString commandText(const QString &program, const QStringList &arguments, const QString &outputFile,
                    const QString &errorFile)
{
    // Empty arguments and arguments with spaces are quoted so that the logged line shows word
    // boundaries.
    QStringList words{program};
    for (const QString &argument : arguments)
        words.append(argument.contains(' ') || argument.isEmpty() ? '"' + argument + '"' : argument);
    if (!outputFile.isEmpty())
        words.append("1>" + outputFile);
    if (!errorFile.isEmpty())
        words.append("2>" + errorFile);
    return words.join(' ');
}

// A new capture file `name` in the folder; -1 without a name.
int createCapture(int folder, const QString &name)
{
    // The file is made relative to the folder descriptor, not the current directory.
    return name.isEmpty() ? -1 : helper::create_file_at(folder, QFile::encodeName(name).toStdString());
}

} // namespace

// Returns the raw waitpid status, or -1 when a capture could not be made, the spawn failed or the
// wait failed.
int Libimageprocess::systemsh(const QString &program, const QStringList &arguments, int folder,
                              const QString &outputFile, const QString &errorFile)
{
    const QString command = commandText(program, arguments, outputFile, errorFile);
    qDebug() << "sh:" << command;
    qDebug("sh: %s", command.toUtf8().constData());

    // The byte arrays own the argument bytes; argv is built only after every push, so its pointers
    // are not moved by reallocation.
    std::vector<QByteArray> words;
    words.push_back(QFile::encodeName(program));
    for (const QString &argument : arguments)
        words.push_back(QFile::encodeName(argument));
    std::vector<char *> argv;
    for (QByteArray &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    // The captures are made here, in the folder, and handed over open.
    const int output = createCapture(folder, outputFile);
    const int error = createCapture(folder, errorFile);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // If a named capture is missing or a file action cannot be queued, nothing is spawned and the
    // status stays -1. Inside the child the working folder becomes `folder`, and the captures
    // replace standard output and standard error.
    const bool ready = (outputFile.isEmpty() || output >= 0) && (errorFile.isEmpty() || error >= 0) &&
                       posix_spawn_file_actions_addfchdir_np(&actions, folder) == 0 &&
                       (output < 0 || posix_spawn_file_actions_adddup2(&actions, output, 1) == 0) &&
                       (error < 0 || posix_spawn_file_actions_adddup2(&actions, error, 2) == 0);
    pid_t child = 0;
    int status = -1;
    if (ready && posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        pid_t waited;
        // Retries when a signal interrupts the wait, so the child's status is not lost.
        do {
            waited = waitpid(child, &status, 0);
        } while (waited < 0 && errno == EINTR);
        if (waited < 0)
            status = -1;
    }
    // The actions were initialised on every path, so they are destroyed on every path; the
    // parent's copies of the captures are closed after the child has finished.
    posix_spawn_file_actions_destroy(&actions);
    for (const int capture : {output, error})
        if (capture >= 0)
            close(capture);
    qDebug("result: %d", status);
    return status;
}

} // namespace vuro
