// The INI settings text reader against QSettings itself: every file, one
// QSettings wrote and hand-written ones alike, must give the same keys,
// groups, texts and numbers.

#include "ini_settings_text.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QTextCodec>

#include <string>

namespace {

// Each case in a folder of its own: QSettings keeps what it read of a path.
void ExpectReadAsQSettingsReads(const testsupport::TempFolder& folder, const char* what)
{
    // The same file is read twice: through QSettings, and as raw bytes through ReadIniSettings.
    // Both decode values as UTF-8, so the two results can be compared key by key.
    const std::string file = folder.file("list.ini");
    QSettings reference(QString::fromStdString(file), QSettings::IniFormat);
    reference.setIniCodec("utf-8");
    const QMap<QString, QVariant> read =
        ReadIniSettings(QByteArray::fromStdString(folder.read("list.ini")), QTextCodec::codecForName("utf-8"));

    // Comparing the whole key lists catches extra keys, missing keys and differently decoded names
    // alike.
    EXPECT_EQ(read.keys(), reference.allKeys()) << what;
    QStringList groups = TopLevelGroups(read);
    // TopLevelGroups follows the map's order, so it is sorted to match the order of childGroups.
    groups.sort();
    EXPECT_EQ(groups, reference.childGroups()) << what;
    for (const QString& key : reference.allKeys()) {
        // QSettings looks a key up by its normal form ("/b" as "b"): one
        // read from a group "[]" or with an empty name has no value there.
        if (key.startsWith(QLatin1Char('/')) || key.endsWith(QLatin1Char('/')))
            continue;
        // Each value is compared both as text and as a number, so lists, byte arrays and invalid
        // values must agree in what they convert to.
        EXPECT_EQ(read.value(key).toString(), reference.value(key).toString()) << what << ": " << key.toStdString();
        EXPECT_EQ(read.value(key).toInt(), reference.value(key).toInt()) << what << ": " << key.toStdString();
    }
}

TEST(ReadIniSettings, ReadsWhatQSettingsWroteAsQSettingsReadsIt)
{
    // These texts cover what QSettings must quote or escape when it writes: empty text, commas,
    // semicolons and '=', quotes and backslashes, a leading '@', control characters, non-Latin
    // text, a NUL, numeric text and a long value.
    const QStringList texts = {
        QString(),
        QStringLiteral("plain"),
        QStringLiteral("Taliro/TX%20560MDW?serial=ABC123"),
        QStringLiteral("a, b; c = d"),
        QStringLiteral("  spaces around  "),
        QStringLiteral("\"quoted\" and \\ back\\slash"),
        QStringLiteral("@at the start"),
        QStringLiteral("@@two"),
        QStringLiteral("tab\tnew\nline\rreturn\x01" "control\x7f"),
        QStringLiteral("\x01" "1 escape before a digit"),
        QStringLiteral("办公室=二楼, 打印机"),
        QString(QChar(0)) + QStringLiteral("7 after a nul"),
        QStringLiteral("12"),
        QStringLiteral("-3"),
        QString(3000, QLatin1Char('x')),
    };
    testsupport::TempFolder folder;
    {
        // The writer is kept in its own scope so that its destructor writes the file before the
        // file is read back.
        QSettings writer(QString::fromStdString(folder.file("list.ini")), QSettings::IniFormat);
        writer.setIniCodec("utf-8");
        writer.setValue(QStringLiteral("top"), QStringLiteral("outside any group"));
        for (int i = 0; i < texts.size(); ++i)
            writer.setValue(QStringLiteral("printer_%1/Name").arg(i), texts[i]);
        writer.setValue(QStringLiteral("Main/Count"), QString::number(texts.size()));
        writer.setValue(QStringLiteral("odd group name/key with spaces"), QStringLiteral("x"));
        // A non-Latin group and key make QSettings write %U escapes in names.
        writer.setValue(QStringLiteral("组/键"), QStringLiteral("y"));
    }
    ExpectReadAsQSettingsReads(folder, "written by QSettings");
}

TEST(ReadIniSettings, ReadsHandWrittenFilesAsQSettingsReadsThem)
{
    struct Case {
        const char* what;
        std::string text;
    };
    // Hand-written cases reach forms QSettings never writes itself: comments, ';' ending a line,
    // unclosed or empty brackets, CR-only line ends, a byte order mark and invalid UTF-8.
    const Case cases[] = {
        {"comments", "; comment\n[Main]\n;Count=9\nCount=2 ; after\nName=a;b\n# hash=1\n"},
        {"quotes and escapes", "[g]\na=\"x, y\"\nb=\"tab\\there\"\nc=\\x4e2d\\101\\0\nd=\"q\\\"uote\"\ne=\\q\\\n"},
        {"lists", "[g]\na=x, y\nb=x,\nc=\"x\",\"y\"\nd=,\ne=@@x,@y\nf=12,13\n"},
        {"spaces", "[ g ]\n  a  =  spaced  \nb\t=\t\"kept \"\t\nc = \\  \n"},
        {"line ends", "[g]\r\na=1\r\nb=continued\\\r\n still\r\n\r\n[h]\rc=3\r"},
        {"general groups", "top=1\n[General]\ng=2\n[%General]\nk=3\n[general]\nl=4\n"},
        {"escaped names", "[printer%5F0]\nName=A\n[a\\b]\nk=1\n[x]\nsub\\key=2\n%55RI=u\n[%U4e2d]\nk=3\n"},
        {"repeated keys and groups", "[g]\na=1\n[h]\nb=2\n[g]\na=3\nc=4\na=5\n"},
        {"broken lines", "[g\na=1\n=empty key\nno equals\n[]\nb=2\n[k]x\nc=3\n"},
        {"at forms", "[g]\na=@String(s)\nb=@ByteArray(bytes)\nc=@Invalid()\nd=@@e\ne=@\n"},
        {"numbers", "[g]\na=\"3\"\nb= 4 \nc=5x\nd=0x10\ne=2147483648\nf=+7\n"},
        {"byte order mark", "\xef\xbb\xbf[Main]\nCount=1\n"},
        {"bad utf-8", "[g]\na=\xff\xfe ok\nb=\xe4\xb8\n"},
        {"nothing but a comment", ";only\n"},
    };
    for (const Case& c : cases) {
        testsupport::TempFolder folder;
        folder.write("list.ini", c.text);
        ExpectReadAsQSettingsReads(folder, c.what);
    }
}

}  // namespace
