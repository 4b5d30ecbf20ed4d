#pragma once

// The scripted recogniser (data/scripted_taliroocr.sh) installed as
// <root>/bin/taliroocr, with the answers it gives and the runs it logged.

#include <QDir>
#include <QFile>
#include <QString>

#include <string>
#include <vector>

class ScriptedRecogniser {
public:
    using Runs = std::vector<std::vector<std::string>>;

    explicit ScriptedRecogniser(const QString &root) : m_root(root)
    {
        QDir().mkpath(root + "bin");
        const QString program = root + "bin/taliroocr";
        QFile::copy(SCRIPTED_RECOGNISER, program);
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Replaces any earlier answer of the same name, so a test can change an answer between runs.
    void answer(const QString &name, const QByteArray &content) const
    {
        QFile file(m_root + name);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(content);
    }

    // The argument lists of every run so far.
    Runs runs() const
    {
        // Starts with one open list, and each "--" line opens the next one. pop_back drops the
        // list after the last "--", so a run counts only once its "--" line is in the log.
        // Example: "a\nb\n--\nc\n--\n" gives [[a, b], [c]]. A missing or empty log gives no runs.
        Runs result(1);
        for (const std::string &line : splitLines(readFile(m_root + "argv.log"))) {
            if (line == "--")
                result.emplace_back();
            else
                result.back().push_back(line);
        }
        result.pop_back();
        return result;
    }

    static std::string readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }

private:
    // Text after the last newline is dropped, so only complete lines are returned.
    static std::vector<std::string> splitLines(const std::string &text)
    {
        std::vector<std::string> lines;
        std::string line;
        for (char c : text) {
            if (c == '\n') {
                lines.push_back(line);
                line.clear();
            } else {
                line += c;
            }
        }
        return lines;
    }

    QString m_root;
};
