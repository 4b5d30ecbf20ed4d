/*
 * Checks GetPrinterInfo against printer lists written under a temporary install root, either by
 * the test helper or by hand as cfg/printerlist.ini. The tests cover reading back awkward names, a
 * rewrite that the file's size and time cannot reveal, a damaged Count or damaged groups, and
 * missing keys.
 */
#include "printer_list_reader.h"

#include "assistant_test_files.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <QString>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>

namespace {

using assistant_test::Printer;

QString Root(const testsupport::TempFolder& folder)
{
    return QString::fromStdString(folder.dir());
}

// Fields are compared one by one so that a failure names the field, and index names the printer.
void ExpectSame(const stPrinterInfo& got, const stPrinterInfo& want, int index)
{
    EXPECT_EQ(got.strName, want.strName) << index;
    EXPECT_EQ(got.strModel, want.strModel) << index;
    EXPECT_EQ(got.iConnectType, want.iConnectType) << index;
    EXPECT_EQ(got.strPort, want.strPort) << index;
    EXPECT_EQ(got.strURI, want.strURI) << index;
}

TEST(GetPrinterInfo, ReadsWhatTheSettingsWriterWroteInOrder)
{
    testsupport::TempFolder folder;
    // The names hold '=', ',', ';', shell characters and non-Latin text, all of which the writer
    // must escape and the reader must decode back.
    const QList<stPrinterInfo> printers = {
        Printer(QStringLiteral("Q1"), 1, QStringLiteral("Taliro/TX%20560MDW?serial=ABC123"),
                QStringLiteral("usb://Taliro/TX%20560MDW?serial=ABC123")),
        Printer(QStringLiteral("办公室=二楼, 打印机"), 2, QStringLiteral("127.0.0.2"),
                QStringLiteral("socket://127.0.0.2:9100"), QStringLiteral("taliro tx 560pdn")),
        Printer(QStringLiteral("Q;$(x)`y`"), 0, QString(), QStringLiteral("ipp://h/")),
    };
    assistant_test::WritePrinterList(Root(folder), printers);

    const QList<stPrinterInfo> read = GetPrinterInfo(Root(folder));
    ASSERT_EQ(read.size(), printers.size());
    for (int i = 0; i < printers.size(); ++i)
        ExpectSame(read[i], printers[i], i);
}

// The service may write the list again within one tick of the clock, so
// the new file has the old one's size and modification time: the reader
// must read it, not what it read before.
TEST(GetPrinterInfo, ReadsAListRewrittenWithTheSameSizeAndTime)
{
    testsupport::TempFolder folder;
    const stPrinterInfo a = Printer(QStringLiteral("A"), 1, QStringLiteral("Taliro/TX%20560MDW?serial=1"));
    const auto network = [](const char* address) {
        return Printer(QStringLiteral("B"), 2, QString::fromLatin1(address),
                       QStringLiteral("socket://") + QString::fromLatin1(address) + QStringLiteral(":9100"));
    };
    assistant_test::WritePrinterList(Root(folder), {a, network("127.0.0.2")});
    // Had the reader gone through QSettings, this read would leave a cached copy of the file, and
    // the read below would show whether that stale copy comes back.
    ASSERT_EQ(GetPrinterInfo(Root(folder)).value(1).strPort, QStringLiteral("127.0.0.2"));
    const std::string file = folder.file("cfg/printerlist.ini");
    struct stat before {};
    ASSERT_EQ(stat(file.c_str(), &before), 0);

    assistant_test::WritePrinterList(Root(folder), {a, network("127.0.0.3")});
    // Restoring the first file's access and modification times, with the size checked as equal
    // below, leaves nothing by which a cache keyed on size and time could notice the change.
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    struct stat after {};
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    ASSERT_EQ(after.st_size, before.st_size);

    const QList<stPrinterInfo> read = GetPrinterInfo(Root(folder));
    ASSERT_EQ(read.size(), 2);
    ExpectSame(read[1], network("127.0.0.3"), 1);
}

TEST(GetPrinterInfo, DamagedOrPartialFiles)
{
    // 300 printer groups with Count=300, more than kMaxListedPrinters, are built for the check
    // after the loop.
    const QString groupsOf300 = [] {
        QString text = QStringLiteral("[Main]\nCount=300\n");
        for (int i = 0; i < 300; ++i)
            text += QStringLiteral("[printer_%1]\nName=P%1\n").arg(i);
        return text;
    }();
    struct Case {
        const char* what;
        QString content;  // null: no file
        QStringList names;
    };
    // The expected names follow min(Count, printer groups, kMaxListedPrinters). Count=-3 or "two"
    // (toInt gives 0) yields no printer. Count=3 with only printer_0 yields one printer.
    // printer_x, printer_01 and Other are not counted as printer groups.
    const Case cases[] = {
        {"missing file", QString(), {}},
        {"no Count", QStringLiteral("[printer_0]\nName=A\n"), {}},
        {"Count 0", QStringLiteral("[Main]\nCount=0\n[printer_0]\nName=A\n"), {}},
        {"negative Count", QStringLiteral("[Main]\nCount=-3\n[printer_0]\nName=A\n"), {}},
        {"text Count", QStringLiteral("[Main]\nCount=two\n[printer_0]\nName=A\n"), {}},
        {"Count below the printer groups: groups beyond Count are ignored",
         QStringLiteral("[Main]\nCount=1\n[printer_0]\nName=A\n[printer_1]\nName=B\n"), {QStringLiteral("A")}},
        {"Count equal to the printer groups",
         QStringLiteral("[Main]\nCount=2\n[printer_0]\nName=A\n[printer_1]\nName=B\n"),
         {QStringLiteral("A"), QStringLiteral("B")}},
        {"Count above the printer groups adds no blank printer",
         QStringLiteral("[Main]\nCount=3\n[printer_0]\nName=A\n"), {QStringLiteral("A")}},
        {"Count with no printer group at all", QStringLiteral("[Main]\nCount=3\n"), {}},
        {"other groups are no printers",
         QStringLiteral("[Main]\nCount=3\n[printer_0]\nName=A\n[printer_x]\nName=X\n[printer_01]\nName=Z\n"
                        "[Other]\nName=O\n"),
         {QStringLiteral("A")}},
        {"a huge Count is held to the printer groups the file holds",
         QStringLiteral("[Main]\nCount=2000000000\n[printer_0]\nName=A\n[printer_1]\nName=B\n"),
         {QStringLiteral("A"), QStringLiteral("B")}},
    };
    for (const Case& c : cases) {
        testsupport::TempFolder folder;
        // cfg is created in every case, so "missing file" tests an absent file and not an absent
        // folder.
        std::filesystem::create_directories(folder.file("cfg"));
        // A null content writes nothing, while an empty content would still create the file.
        if (!c.content.isNull())
            folder.write("cfg/printerlist.ini", c.content.toStdString());
        const QList<stPrinterInfo> read = GetPrinterInfo(Root(folder));
        QStringList names;
        for (const stPrinterInfo& info : read)
            names.append(info.strName);
        EXPECT_EQ(names, c.names) << c.what;
    }

    testsupport::TempFolder folder;
    std::filesystem::create_directories(folder.file("cfg"));
    folder.write("cfg/printerlist.ini", groupsOf300.toStdString());
    const QList<stPrinterInfo> read = GetPrinterInfo(Root(folder));
    // Count=300 with 300 groups is held to 256, so the last printer is printer_255, named P255.
    ASSERT_EQ(read.size(), kMaxListedPrinters);
    EXPECT_EQ(read.last().strName, QStringLiteral("P255"));
}

TEST(GetPrinterInfo, MissingKeysGiveEmptyTextAndTypeZero)
{
    testsupport::TempFolder folder;
    std::filesystem::create_directories(folder.file("cfg"));
    // ConnectType=usb is text, so toInt gives 0; Model, Port and URI are absent and read as empty.
    folder.write("cfg/printerlist.ini", "[Main]\nCount=1\n[printer_0]\nName=A\nConnectType=usb\n");
    const QList<stPrinterInfo> read = GetPrinterInfo(Root(folder));
    ASSERT_EQ(read.size(), 1);
    ExpectSame(read[0], stPrinterInfo{QStringLiteral("A"), QString(), 0, QString(), QString()}, 0);
}

}  // namespace
