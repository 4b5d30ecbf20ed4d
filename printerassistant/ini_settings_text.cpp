#include "ini_settings_text.h"

#include <QStringList>
#include <QTextCodec>

// The rules below are QSettings' own for IniFormat (lines, comments,
// quotes, escapes, lists and groups), so a file reads the same here as
// through QSettings.

namespace {

bool IsSpace(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r';
}

bool IsSpecial(char ch)
{
    return ch == '\n' || ch == '\r' || ch == '"' || ch == ';' || ch == '=' || ch == '\\';
}

// The next line from `pos`: where it starts, how long it is and where its
// first '=' outside quotes is (-1: none). A line ends at a line end or at a
// ';' outside quotes; a ';' at its start makes it a comment, which is
// skipped. False when no line is left.
bool NextLine(const QByteArray& data, int& pos, int& lineStart, int& lineLength, int& equalsPos)
{
    const int size = data.size();
    bool inQuotes = false;
    equalsPos = -1;
    lineStart = pos;
    while (lineStart < size && IsSpace(data.at(lineStart)))
        ++lineStart;

    int i = lineStart;
    bool ended = false;
    while (i < size && !ended) {
        const char ch = data.at(i++);
        if (!IsSpecial(ch))
            continue;
        if (ch == '=') {
            if (!inQuotes && equalsPos == -1)
                equalsPos = i - 1;
        } else if (ch == '\n' || ch == '\r') {
            if (i == lineStart + 1) {
                ++lineStart;
            } else if (!inQuotes) {
                --i;
                ended = true;
            }
        } else if (ch == '\\') {
            // The escaped character, a line end among them, is part of the line.
            if (i < size) {
                const char escaped = data.at(i++);
                if (i < size) {
                    const char next = data.at(i);
                    if ((escaped == '\n' && next == '\r') || (escaped == '\r' && next == '\n'))
                        ++i;
                }
            }
        } else if (ch == '"') {
            inQuotes = !inQuotes;
        } else if (i == lineStart + 1) {  // ';' opening a comment
            while (i < size && data.at(i) != '\n' && data.at(i) != '\r')
                ++i;
            while (i < size && IsSpace(data.at(i)))
                ++i;
            lineStart = i;
        } else if (!inQuotes) {  // ';' ending the line
            --i;
            ended = true;
        }
    }
    pos = i;
    lineLength = i - lineStart;
    return lineLength > 0;
}

// A key or group name: '\' stands for '/', "%XX" and "%UXXXX" for the
// character of that hexadecimal code, everything else for its Latin-1 self.
QString UnescapedKey(const QByteArray& key, int from, int to)
{
    QString result;
    int i = from;
    while (i < to) {
        const uchar ch = static_cast<uchar>(key.at(i));
        if (ch == '\\') {
            result += QLatin1Char('/');
            ++i;
            continue;
        }
        if (ch != '%' || i == to - 1) {
            result += QLatin1Char(static_cast<char>(ch));
            ++i;
            continue;
        }
        int digits = 2;
        int first = i + 1;
        if (key.at(first) == 'U') {
            ++first;
            digits = 4;
        }
        bool ok = false;
        const int code = first + digits <= to ? key.mid(first, digits).toInt(&ok, 16) : 0;
        if (!ok) {
            result += QLatin1Char('%');
            ++i;
            continue;
        }
        result += QChar(static_cast<ushort>(code));
        i = first + digits;
    }
    return result;
}

void ChopTrailingSpaces(QString& text, int limit)
{
    int n = text.size() - 1;
    while (n >= limit && (text.at(n) == QLatin1Char(' ') || text.at(n) == QLatin1Char('\t')))
        text.truncate(n--);
}

char SimpleEscape(char code)
{
    static const char kEscapes[][2] = {{'a', '\a'}, {'b', '\b'},  {'f', '\f'}, {'n', '\n'},
                                       {'r', '\r'}, {'t', '\t'},  {'v', '\v'}, {'"', '"'},
                                       {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
    for (const auto& escape : kEscapes) {
        if (code == escape[0])
            return escape[1];
    }
    return 0;
}

int HexDigit(char ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    return -1;
}

// A value from `from` to `to`: quoted parts keep their spaces and commas,
// backslash escapes as in C (with "\x" and octal codes of any length),
// runs between them decoded with `codec`. Unquoted commas make it a list;
// returns whether they did, with the list in `list`, else the text in
// `text`.
bool UnescapedValue(const QByteArray& data, int from, int to, QTextCodec* codec, QString& text,
                    QStringList& list)
{
    enum class State { SkipSpaces, Normal, Hex, Octal, End };
    bool isList = false;
    bool inQuotes = false;
    bool quoted = false;
    unsigned code = 0;
    int i = from;
    State state = State::SkipSpaces;
    while (state != State::End) {
        if (state == State::SkipSpaces) {
            while (i < to && (data.at(i) == ' ' || data.at(i) == '\t'))
                ++i;
            state = State::Normal;
        } else if (state == State::Normal) {
            // Trailing spaces of an unquoted part go, but not those an escape gave.
            int chopLimit = text.size();
            State next = State::Normal;
            while (i < to && next == State::Normal) {
                const char ch = data.at(i);
                if (ch == '\\') {
                    if (++i >= to) {
                        next = State::End;
                        break;
                    }
                    const char escaped = data.at(i++);
                    if (const char plain = SimpleEscape(escaped)) {
                        text += QLatin1Char(plain);
                    } else if (escaped == 'x') {
                        code = 0;
                        if (i >= to)
                            next = State::End;
                        else if (HexDigit(data.at(i)) >= 0)
                            next = State::Hex;
                    } else if (escaped >= '0' && escaped <= '7') {
                        code = static_cast<unsigned>(escaped - '0');
                        next = State::Octal;
                    } else if ((escaped == '\n' || escaped == '\r') && i < to) {
                        const char following = data.at(i);
                        if ((following == '\n' || following == '\r') && following != escaped)
                            ++i;
                    }
                    chopLimit = text.size();
                } else if (ch == '"') {
                    ++i;
                    quoted = true;
                    inQuotes = !inQuotes;
                    if (!inQuotes)
                        next = State::SkipSpaces;
                } else if (ch == ',' && !inQuotes) {
                    if (!quoted)
                        ChopTrailingSpaces(text, chopLimit);
                    isList = true;
                    list.append(text);
                    text.clear();
                    quoted = false;
                    ++i;
                    next = State::SkipSpaces;
                } else {
                    int j = i + 1;
                    while (j < to && data.at(j) != '\\' && data.at(j) != '"' && data.at(j) != ',')
                        ++j;
                    text += codec->toUnicode(data.constData() + i, j - i);
                    i = j;
                }
            }
            if (next == State::Normal) {
                if (!quoted)
                    ChopTrailingSpaces(text, chopLimit);
                next = State::End;
            }
            state = next;
        } else {
            // The digits of a "\x" or octal code, as many as follow.
            const int digit = i < to ? HexDigit(data.at(i)) : -1;
            if (digit >= 0 && (state == State::Hex || digit <= 7)) {
                code = (code << (state == State::Hex ? 4 : 3)) + static_cast<unsigned>(digit);
                ++i;
            } else {
                text += QChar(static_cast<ushort>(code & 0xffff));
                state = i < to ? State::Normal : State::End;
            }
        }
    }
    if (isList)
        list.append(text);
    return isList;
}

// A text value as a setting: "@@..." stands for a text beginning with '@';
// "@String(...)", "@ByteArray(...)" and "@Invalid()" are read as QSettings
// reads them. The forms of other types, never written for texts or
// numbers, read as their text.
QVariant TextToSetting(const QString& text)
{
    if (!text.startsWith(QLatin1Char('@')))
        return text;
    if (text.endsWith(QLatin1Char(')'))) {
        if (text.startsWith(QLatin1String("@ByteArray(")))
            return text.mid(11, text.size() - 12).toLatin1();
        if (text.startsWith(QLatin1String("@String(")))
            return text.mid(8, text.size() - 9);
        if (text == QLatin1String("@Invalid()"))
            return QVariant();
    }
    if (text.startsWith(QLatin1String("@@")))
        return text.mid(1);
    return text;
}

// The key lines of one group's text into `settings`, a later line winning.
void ReadGroup(const QString& group, const QByteArray& data, QTextCodec* codec, QMap<QString, QVariant>& settings)
{
    int pos = 0;
    int lineStart = 0;
    int lineLength = 0;
    int equalsPos = -1;
    while (NextLine(data, pos, lineStart, lineLength, equalsPos)) {
        if (equalsPos == -1)
            continue;
        int keyEnd = equalsPos;
        while (keyEnd > lineStart && (data.at(keyEnd - 1) == ' ' || data.at(keyEnd - 1) == '\t'))
            --keyEnd;
        const QString key = group + UnescapedKey(data, lineStart, keyEnd);
        QString text;
        QStringList list;
        // A list has two entries or more, so it reads as no text and no number.
        if (UnescapedValue(data, equalsPos + 1, lineStart + lineLength, codec, text, list))
            settings.insert(key, list);
        else
            settings.insert(key, TextToSetting(text));
    }
}

}  // namespace

QMap<QString, QVariant> ReadIniSettings(const QByteArray& text, QTextCodec* codec)
{
    int pos = 0;
    if (text.startsWith("\xef\xbb\xbf")) {
        pos = 3;
        codec = QTextCodec::codecForName("UTF-8");
    }
    if (codec == nullptr)
        codec = QTextCodec::codecForName("ISO-8859-1");

    // Each group's lines, a group named twice gathering both parts; "" for
    // the lines before the first group and those of [General].
    QMap<QString, QByteArray> groups;
    QString group;
    int groupStart = pos;
    const auto closeGroup = [&](int end) {
        QByteArray& lines = groups[group];
        if (!lines.isEmpty())
            lines.append('\n');
        lines += text.mid(groupStart, end - groupStart);
    };
    int lineStart = 0;
    int lineLength = 0;
    int equalsPos = -1;
    while (NextLine(text, pos, lineStart, lineLength, equalsPos)) {
        if (text.at(lineStart) != '[')
            continue;
        closeGroup(lineStart);
        const int close = text.indexOf(']', lineStart);
        const int nameLength = close == -1 || close >= lineStart + lineLength ? lineLength - 1 : close - lineStart - 1;
        const QByteArray name = text.mid(lineStart + 1, nameLength).trimmed();
        if (qstricmp(name.constData(), "general") == 0) {
            group.clear();
        } else {
            group = qstricmp(name.constData(), "%general") == 0 ? QString::fromLatin1(name.constData() + 1)
                                                                : UnescapedKey(name, 0, name.size());
            group += QLatin1Char('/');
        }
        groupStart = pos;
    }
    closeGroup(text.size());

    QMap<QString, QVariant> settings;
    for (auto it = groups.cbegin(); it != groups.cend(); ++it)
        ReadGroup(it.key(), it.value(), codec, settings);
    return settings;
}

QStringList TopLevelGroups(const QMap<QString, QVariant>& settings)
{
    QStringList groups;
    for (auto it = settings.cbegin(); it != settings.cend(); ++it) {
        const int slash = it.key().indexOf(QLatin1Char('/'));
        if (slash != -1)
            groups.append(it.key().left(slash));
    }
    groups.removeDuplicates();
    return groups;
}
