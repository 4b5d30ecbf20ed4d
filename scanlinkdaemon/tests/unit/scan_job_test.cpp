// Scan jobs through the command server (jobs run in the test process):
// start replies, progress records, page files, abort and file deletion.

#include "scan_job.h"
#include "server_fixture.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <csignal>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>

namespace {

// Helpers over the fixture's client, folder, scanner and dataProcess; each one sends a single
// request and waits at most 2000 ms for what answers it.
class ScanJobTest : public ServerFixture {
protected:
    int32_t firstDevice()
    {
        int32_t count = 0;
        std::vector<USBFindDevRes> devices;
        // EXPECT rather than ASSERT, since gtest's fatal assertions only work in functions
        // returning void; with no device the helper gives -1.
        EXPECT_TRUE(client.findDevices(0x2f7a, 0, false, count, devices));
        EXPECT_EQ(count, 1);
        return devices.empty() ? -1 : devices[0].fd;
    }

    // Starts a USB scan and gives the start reply's result and base.
    std::pair<int32_t, std::string> startUsbScan(int32_t devfd)
    {
        USBCommonReq request{devfd};
        USBScanStartRes reply;
        EXPECT_TRUE(client.sendRequest(USB_SCAN_START, request));
        EXPECT_TRUE(client.receiveReply(reply, 2000));
        return {reply.result, reply.fileName};
    }

    std::pair<int32_t, std::string> startNetworkScan(const std::string& address = "127.0.0.2")
    {
        TCPScanStartReq request;
        // Zeroed first so the bytes copyText does not fill are sent as zeros in the fixed-size
        // record.
        zeroRecord(request);
        copyText(request.socket.szScannerIP, address);
        TCPScanStartRes reply;
        EXPECT_TRUE(client.sendRequest(TCP_SCAN_START, request));
        EXPECT_TRUE(client.receiveReply(reply, 2000));
        return {reply.result, reply.fileName};
    }

    // The records of the job up to its last one (the first whose result is not
    // 0), as "st/fileIndex/dataSize/result" for USB jobs or
    // "result/bufferLen/fileIndex/st" for network jobs; then nothing more came.
    std::vector<std::string> records(JobKind kind)
    {
        std::vector<std::string> result;
        for (;;) {
            // A record is four int32 fields, 16 bytes, read whole; a USB record holds its result
            // in the fourth field and a network record in the first.
            int32_t fields[4];
            if (!client.receiveBytes(fields, sizeof fields, 2000)) {
                ADD_FAILURE() << "the job ended without its last record";
                break;
            }
            result.push_back(std::to_string(fields[0]) + "/" + std::to_string(fields[1]) + "/" +
                             std::to_string(fields[2]) + "/" + std::to_string(fields[3]));
            // E.g. USB "1/2/0/5" ends the list since its fourth field 5 is not kSaneGood, while
            // "9/0/0/0" lets reading go on.
            if ((kind == JobKind::Usb ? fields[3] : fields[0]) != kSaneGood)
                break;
        }
        EXPECT_TRUE(client.checkpoint());
        return result;
    }

    // The number after 4711 is the job's number from the server's counter, which counts starts,
    // failed ones included, as the job counter test shows; pages add _k.tmp to it.
    std::string base(int job) const { return folder.dir() + "taliroscandata_4711_" + std::to_string(job); }
    std::string page(int job, int k) const
    {
        return "taliroscandata_4711_" + std::to_string(job) + "_" + std::to_string(k) + ".tmp";
    }
};

// Script for the fake scanner: block lines give status and result, optionally a size and fill
// byte, and blockhex gives its bytes; a status 9 block begins a page.
const char kTwoPageJob[] = R"(
device 0x2f7a 0x5a01 Taliro Q804 SN0001
job
block 9 0
block 0 0 4096 0xAB
block 7 0
block 9 0
blockhex 0 0 00010203040506070809
block 7 0
block 1 5
)";

// Trace: the first status 9 record still shows fileIndex 0, then page 0 takes 4096 bytes of 0xAB
// under fileIndex 1; the second 9 moves to page 1 for the ten hex bytes under fileIndex 2, and
// "block 1 5" ends the job.
TEST_F(ScanJobTest, TwoPageUsbJobWritesBothPagesAndCountsPagesInFileIndex)
{
    start(kTwoPageJob);
    const auto [result, base0] = startUsbScan(firstDevice());
    EXPECT_EQ(result, 0);
    EXPECT_EQ(base0, base(0));
    EXPECT_EQ(records(JobKind::Usb), (std::vector<std::string>{"9/0/0/0", "0/1/4096/0", "7/1/0/0", "9/1/0/0", "0/2/10/0",
                                                   "7/2/0/0", "1/2/0/5"}));
    EXPECT_EQ(folder.names(), (std::set<std::string>{page(0, 0), page(0, 1)}));
    EXPECT_EQ(folder.read(page(0, 0)), std::string(4096, '\xAB'));
    EXPECT_EQ(folder.read(page(0, 1)), std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09", 10));
}

// The three scripted start results 0, 3 and 0 meet a USB, a USB and a network start in that order.
TEST_F(ScanJobTest, UsbAndNetworkStartsShareOneJobCounterThatFailedStartsUseUp)
{
    start(R"(
device 0x2f7a 0x5a01 Taliro Q804 SN0001
result start 0 3 0
job
block 9 0
block 1 5
)");
    const int32_t devfd = firstDevice();
    EXPECT_EQ(startUsbScan(devfd), std::make_pair(0, base(0)));
    EXPECT_EQ(records(JobKind::Usb), (std::vector<std::string>{"9/0/0/0", "1/1/0/5"}));
    // The start that got 3 runs no job but still uses job number 1, so the network job gets base 2
    // and only pages of jobs 0 and 2 exist.
    EXPECT_EQ(startUsbScan(devfd), std::make_pair(3, base(1)));
    EXPECT_TRUE(client.checkpoint()) << "records of a job that did not run";
    EXPECT_EQ(startNetworkScan(), std::make_pair(0, base(2)));
    EXPECT_EQ(records(JobKind::Network), (std::vector<std::string>{"0/0/0/9", "5/0/1/1"}));
    EXPECT_EQ(folder.names(), (std::set<std::string>{page(0, 0), page(2, 0)}));
}

struct FirstBlockCase {
    const char* name;
    const char* blocks;
    std::vector<std::string> records;
    std::string page0;
};

// gtest finds this PrintTo by argument lookup and prints just the case name instead of the
// struct's bytes.
void PrintTo(const FirstBlockCase& c, std::ostream* out) { *out << c.name; }


class NetworkFirstBlockTest : public ScanJobTest, public ::testing::WithParamInterface<FirstBlockCase> {};

// No device line and no page-begin block: the network job still makes page 0, whereas USB data
// before any page is dropped, as a later test shows.
TEST_P(NetworkFirstBlockTest, NetworkJobsFirstBlockAlwaysBeginsPageZero)
{
    start(std::string("job\n") + GetParam().blocks);
    EXPECT_EQ(startNetworkScan().first, 0);
    EXPECT_EQ(records(JobKind::Network), GetParam().records);
    EXPECT_EQ(folder.names(), std::set<std::string>{page(0, 0)});
    EXPECT_EQ(folder.read(page(0, 0)), GetParam().page0);
}

// The generator names each instance after its case, e.g.
// Blocks/NetworkFirstBlockTest.NetworkJobsFirstBlockAlwaysBeginsPageZero/DataBlockIsStoredInPageZero.
INSTANTIATE_TEST_SUITE_P(
    Blocks, NetworkFirstBlockTest,
    ::testing::Values(FirstBlockCase{"DataBlockIsStoredInPageZero", "blockhex 0 0 414243\nblock 1 5\n",
                                     {"0/3/0/9", "5/0/1/1"}, "ABC"},
                      FirstBlockCase{"FailedFirstReadLeavesAnEmptyPageZero", "block 0 9\n", {"9/0/0/9"}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScanJobTest, StartEndsTheEarlierJobAndStopsItsScannerBeforeAnythingOfItReachesAScanner)
{
    start(R"(
device 0x2f7a 0x5a01 Taliro Q804 SN0001
device 0x2f7a 0x5a02 Taliro Q805 SN0002
job
block 9 0
job
block 9 0
blockhex 0 0 41424344
block 7 0
block 1 5
)");
    int32_t count = 0;
    std::vector<USBFindDevRes> devices;
    ASSERT_TRUE(client.findDevices(0x2f7a, 0, false, count, devices));
    ASSERT_EQ(count, 2);
    // The scanner logs USB starts and aborts with the descriptor as text, so the expected entries
    // are built from these.
    const std::string first = std::to_string(devices[0].fd), second = std::to_string(devices[1].fd);
    // Where each stop came among the starts and aborts the scanner saw.
    std::vector<size_t> stopsAt;
    dataProcess.onStop([&] { stopsAt.push_back(scanner.startsAndAborts().size()); });
    struct Case {
        JobKind kind;
        std::function<std::pair<int32_t, std::string>(bool second)> start;
        std::vector<std::string> secondJob;
        std::vector<std::string> startsAndAborts;
    };
    // Each case runs three starts: one on the first scanner, held, and two on the second; the
    // expected log shows one abort, of the first scanner only.
    const Case cases[] = {
        {JobKind::Usb,
         [&](bool onSecond) { return startUsbScan(onSecond ? devices[1].fd : devices[0].fd); },
         {"9/0/0/0", "0/1/4/0", "7/1/0/0", "1/1/0/5"},
         {"start " + first, "abort " + first, "start " + second, "start " + second}},
        {JobKind::Network,
         [&](bool onSecond) { return startNetworkScan(onSecond ? "127.0.0.3" : "127.0.0.2"); },
         {"0/0/0/9", "0/4/1/0", "0/0/1/7", "5/0/1/1"},
         {"netstart 127.0.0.2", "netabort 127.0.0.2", "netstart 127.0.0.3", "netstart 127.0.0.3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind == JobKind::Usb ? "usb" : "network");
        const size_t before = scanner.startsAndAborts().size();
        stopsAt.clear();
        // The first job still reads its scanner when the second start comes.
        dataProcess.holdNextJob();
        EXPECT_EQ(c.start(false).first, 0);
        EXPECT_TRUE(client.checkpoint());
        EXPECT_EQ(c.start(true).first, 0);
        EXPECT_EQ(records(c.kind), c.secondJob);
        // The second job ended on its own: the next start asks its scanner for nothing.
        EXPECT_EQ(c.start(true).first, 0);
        EXPECT_EQ(records(c.kind), c.secondJob);
        const std::vector<std::string>& seen = scanner.startsAndAborts();
        EXPECT_EQ(std::vector<std::string>(seen.begin() + static_cast<long>(before), seen.end()), c.startsAndAborts);
        // Worked order: each start stops the data process first, at sizes before, before+1 and
        // before+3; the second stop comes after the first scanner's start but before its abort,
        // and the third after the second job ended, with no abort.
        EXPECT_EQ(stopsAt, (std::vector<size_t>{before, before + 1, before + 3}));
    }
    // A start that this server refuses (a descriptor it never handed out) leaves the running job alone.
    dataProcess.holdNextJob();
    EXPECT_EQ(startUsbScan(devices[0].fd).first, 0);
    // Counts taken before the refused start must be unchanged after it.
    const int stops = dataProcess.stopped();
    const size_t seen = scanner.startsAndAborts().size();
    EXPECT_EQ(startUsbScan(999).first, 9);
    EXPECT_TRUE(client.checkpoint());
    EXPECT_EQ(dataProcess.stopped(), stops);
    EXPECT_EQ(scanner.startsAndAborts().size(), seen);
}

// Trace: the first three bytes come before any page begin, so they get record "0/0/3/0" but no
// file; after block 9, "D" goes into page 0 under fileIndex 1.
TEST_F(ScanJobTest, UsbPayloadBeforeAnyPageIsNotStoredButItsRecordIsSent)
{
    start(R"(
device 0x2f7a 0x5a01 Taliro Q804 SN0001
job
blockhex 0 0 414243
block 9 0
blockhex 0 0 44
block 1 5
)");
    startUsbScan(firstDevice());
    EXPECT_EQ(records(JobKind::Usb), (std::vector<std::string>{"0/0/3/0", "9/0/0/0", "0/1/1/0", "1/1/0/5"}));
    EXPECT_EQ(folder.names(), std::set<std::string>{page(0, 0)});
    EXPECT_EQ(folder.read(page(0, 0)), "D");
}

TEST_F(ScanJobTest, PageFileThatCannotBeCreatedEndsTheJobWithAccessDeniedAndStopsTheScanner)
{
    // The second argument points the page files at a folder that does not exist, so no page file
    // can be made for either kind.
    start(kTwoPageJob, "/nonexistent-scan-folder/");
    startUsbScan(firstDevice());
    // The USB job's only record carries 11 in its result field; the network job's below carries it
    // in its first field.
    EXPECT_EQ(records(JobKind::Usb), std::vector<std::string>{"0/0/0/11"});
    startNetworkScan();
    EXPECT_EQ(records(JobKind::Network), std::vector<std::string>{"11/0/0/0"});
    // Each kind calls its scanner's abort exactly once when the page file fails.
    EXPECT_EQ(scanner.calls("abort"), 1);
    EXPECT_EQ(scanner.calls("netabort"), 1);
}

TEST_F(ScanJobTest, DataProcessThatCannotBeCreatedAnswersNoMemory)
{
    start(kTwoPageJob);
    dataProcess.failStarts();
    const int32_t devfd = firstDevice();
    // failStarts makes each start answer 10, yet both still use up a job number, giving bases 0
    // and 1.
    EXPECT_EQ(startUsbScan(devfd), std::make_pair(10, base(0)));
    EXPECT_EQ(startNetworkScan(), std::make_pair(10, base(1)));
    EXPECT_TRUE(client.checkpoint()) << "records of a job that did not run";
    EXPECT_TRUE(folder.names().empty());
}

TEST_F(ScanJobTest, AbortStopsTheJobDeletesOnlyItsPagesAndRepliesTheDeviceAbortResult)
{
    // Scripted abort results: -1 for USB and 9 for network, which come back as the 4-byte
    // little-endian replies ffffffff and 09000000.
    start(R"(
device 0x2f7a 0x5a01 Taliro Q804 SN0001
result abort -1
result netabort 9
)");
    const int32_t devfd = firstDevice();
    // What had happened when the job was stopped: the device abort, but neither deletion nor reply.
    std::vector<std::string> atStop;
    // Runs inside the stop and snapshots the scanner's abort count, whether job 1's pages still
    // exist and whether a reply is already waiting on the client socket.
    dataProcess.onStop([&] {
        pollfd reply{client.fd(), POLLIN, 0};
        atStop.push_back("device aborts " + std::to_string(scanner.calls("abort") + scanner.calls("netabort")) +
                         (folder.names().count(page(1, 0)) ? ", pages kept" : ", pages deleted") +
                         (poll(&reply, 1, 0) > 0 ? ", replied" : ", not replied"));
    });
    struct Case {
        int32_t command;
        std::string reply;
    };
    for (const Case& c : {Case{USB_SCAN_ABORT, "ffffffff"}, Case{TCP_SCAN_ABORT, "09000000"}}) {
        // page(10, 0) begins with the same text as base(1), so deletion must match job 1's page
        // names exactly, not by prefix.
        for (const std::string& name : {page(1, 0), page(1, 1), page(10, 0), std::string("scanApp.conf")})
            folder.write(name, "x");
        const int stopsBefore = dataProcess.stopped();
        if (c.command == USB_SCAN_ABORT) {
            USBScanAbortReq request;
            zeroRecord(request);
            request.devfd = devfd;
            copyText(request.fileName, base(1));
            ASSERT_TRUE(client.sendRequest(c.command, request));
        } else {
            TCPScanAbortReq request;
            zeroRecord(request);
            copyText(request.fileName, base(1));
            ASSERT_TRUE(client.sendRequest(c.command, request));
        }
        std::vector<uint8_t> reply(4);
        ASSERT_TRUE(client.receiveBytes(reply.data(), reply.size(), 2000));
        EXPECT_EQ(toHex(reply), c.reply);
        EXPECT_TRUE(client.checkpoint());
        EXPECT_EQ(dataProcess.stopped(), stopsBefore + 1);
        EXPECT_EQ(folder.names(), (std::set<std::string>{page(10, 0), "scanApp.conf"}));
    }
    // Both snapshots show the device abort done but pages kept and no reply, so the stop comes
    // after the device abort and before deletion and reply.
    EXPECT_EQ(atStop, (std::vector<std::string>{"device aborts 1, pages kept, not replied",
                                                 "device aborts 2, pages kept, not replied"}));
}

TEST_F(ScanJobTest, DeleteRemovesOnlyExactPageFilesAndNeverReplies)
{
    start("");
    folder.write(page(3, 0), "x");
    folder.write("scanApp.conf", "x");
    folder.write("taliroscandata_4711_3.tmp", "x");
    // A folder with a page name is not deleted, unlike the regular page file beside it.
    std::filesystem::create_directory(folder.dir() + page(3, 1));
    // Of these only page(3, 0) goes: a missing page, non-page names, a base without a page index,
    // the folder itself and / all stay.
    for (const std::string& path :
         {folder.dir() + page(3, 0), folder.dir() + page(3, 1), folder.dir() + page(3, 2), folder.dir() + "scanApp.conf",
          folder.dir() + "taliroscandata_4711_3.tmp", folder.path(), std::string("/")}) {
        CmdDeleteFileReq request;
        zeroRecord(request);
        copyText(request.fileName, path);
        ASSERT_TRUE(client.sendRequest(CMD_DELETE_FILE, request));
    }
    // A name that fills the whole array without a NUL.
    CmdDeleteFileReq unterminated;
    std::memset(unterminated.fileName, 'a', sizeof unterminated.fileName);
    ASSERT_TRUE(client.sendRequest(CMD_DELETE_FILE, unterminated));
    // rest() is empty: none of the eight delete requests got any reply.
    EXPECT_EQ(rest(), "");
    EXPECT_EQ(folder.names(), (std::set<std::string>{page(3, 1), "scanApp.conf", "taliroscandata_4711_3.tmp"}));
}

// A block source that hands out scripted blocks and leaves the status as it
// was when a block carries none, as the USB transport does.
class StatuslessBlocks : public BlockSource {
public:
    // Step 0 begins a page with status 9, step 1 gives data and leaves status untouched, and every
    // later read ends the job with status 1 and result 5.
    int readBlock(int32_t& status, std::vector<uint8_t>& data, size_t& dataSize) override
    {
        switch (step_++) {
        case 0: status = 9; return 0;
        case 1: data.assign({'A', 'B'}); dataSize = 2; return 0;  // no status of its own
        default: status = 1; return 5;
        }
    }
    void stopScanner() override {}

private:
    int step_ = 0;
};

// Trace: status 9 begins page 0; the data block sets no status, yet it lands in page 0 rather than
// opening page 1, and the last read's 5 is what runScanJob returns.
TEST(ScanJob, BlockWithoutStatusDoesNotBeginAnotherPage)
{
    testsupport::TempFolder folder;
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    StatuslessBlocks blocks;
    EXPECT_EQ(runScanJob(JobKind::Usb, blocks, pair[1], folder.dir() + "taliroscandata_1_0"), 5);
    EXPECT_EQ(folder.names(), std::set<std::string>{"taliroscandata_1_0_0.tmp"});
    EXPECT_EQ(folder.read("taliroscandata_1_0_0.tmp"), "AB");
    close(pair[0]);
    close(pair[1]);
}

// A long page: a begin-of-page block, then 4 KiB data blocks up to the
// 64th read, which ends the data (5), so a job that is not cut short still ends.
class LongPage : public BlockSource {
public:
    // Read 1 begins a page, reads 2 to 63 give 4096 bytes each, and read 64 ends with result 5;
    // reads counts calls so tests see where a job stopped.
    int readBlock(int32_t& status, std::vector<uint8_t>& data, size_t& dataSize) override
    {
        if (++reads == 1) {
            status = 9;
            return 0;
        }
        if (reads == 64) {
            status = 1;
            return 5;
        }
        data.assign(4096, 'P');
        dataSize = data.size();
        return 0;
    }
    void stopScanner() override { ++stops; }

    int reads = 0;
    int stops = 0;
};

// MSG_DONTWAIT takes only records already queued; the loop stops at the first recv that does not
// return a whole 16-byte record.
std::vector<std::string> recordsIn(int fd)
{
    std::vector<std::string> records;
    int32_t fields[4];
    while (recv(fd, fields, sizeof fields, MSG_DONTWAIT) == static_cast<ssize_t>(sizeof fields))
        records.push_back(std::to_string(fields[0]) + "/" + std::to_string(fields[1]) + "/" +
                          std::to_string(fields[2]) + "/" + std::to_string(fields[3]));
    return records;
}

TEST(ScanJob, PageThatCannotBeWrittenEndsTheJobAndStopsTheScanner)
{
    struct Case {
        JobKind kind;
        std::vector<std::string> records;
    };
    const Case cases[] = {
        {JobKind::Usb, {"9/0/0/0", "0/1/4096/0", "0/1/4096/0", "0/1/4096/9"}},
        {JobKind::Network, {"0/0/0/9", "0/4096/1/0", "0/4096/1/0", "9/4096/1/0"}},
    };
    // The file size limit makes the page's third data block fail to be written whole.
    signal(SIGXFSZ, SIG_IGN);
    // The current limits are saved so the soft limit can be put back after each job.
    rlimit unlimited{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &unlimited), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind == JobKind::Usb ? "usb" : "network");
        testsupport::TempFolder folder;
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        LongPage blocks;
        // A 10240-byte soft limit lets two 4096-byte blocks through whole; the third writes only
        // 2048 bytes, so the page holds 10240 bytes and the job stops after 4 reads.
        const rlimit small{10240, unlimited.rlim_max};
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const int result = runScanJob(c.kind, blocks, pair[1], folder.dir() + "taliroscandata_1_0");
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &unlimited), 0);
        EXPECT_EQ(result, 9);
        EXPECT_EQ(blocks.reads, 4);
        EXPECT_EQ(blocks.stops, 1);
        // The third block's record still goes out, carrying result 9: fourth field for USB, first
        // for network.
        EXPECT_EQ(recordsIn(pair[0]), c.records);
        EXPECT_EQ(folder.read("taliroscandata_1_0_0.tmp"), std::string(10240, 'P'));
        close(pair[0]);
        close(pair[1]);
    }
    signal(SIGXFSZ, SIG_DFL);
}

// With pair[0] closed, the first record send on pair[1] fails, so the job ends after one read,
// stops the scanner once and returns 0.
TEST(ScanJob, RecordThatCannotBeSentEndsTheJobAndStopsTheScanner)
{
    // The data process would end by SIGPIPE here; the test process lives on.
    signal(SIGPIPE, SIG_IGN);
    for (const JobKind kind : {JobKind::Usb, JobKind::Network}) {
        testsupport::TempFolder folder;
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        close(pair[0]);
        LongPage blocks;
        EXPECT_EQ(runScanJob(kind, blocks, pair[1], folder.dir() + "taliroscandata_1_0"), 0);
        EXPECT_EQ(blocks.reads, 1);
        EXPECT_EQ(blocks.stops, 1);
        close(pair[1]);
    }
    signal(SIGPIPE, SIG_DFL);
}

// File systems whose figures show room for ordinary users until a chosen
// look: the folder's before page files are made, the page file's before
// each block is written.
class FillingFileSystems : public FileSystemFigures {
public:
    // Counts of looks that still see room, one for the folder and one for the page file; each look
    // uses one up.
    FillingFileSystems(int folderLooksWithRoom, int fileLooksWithRoom)
        : folderLooks_(folderLooksWithRoom), fileLooks_(fileLooksWithRoom)
    {
    }
    bool ofFile(int, struct statvfs& figures) const override { return describe(fileLooks_, figures); }
    bool ofFolder(const std::string&, struct statvfs& figures) const override
    {
        return describe(folderLooks_, figures);
    }

private:
    // Room for 1 GiB and many files while looks are left, then only what root keeps.
    static bool describe(int& looksWithRoom, struct statvfs& figures)
    {
        figures = {};
        figures.f_frsize = 4096;
        figures.f_blocks = 1 << 20;
        figures.f_bfree = 1 << 18;
        figures.f_files = figures.f_ffree = 1 << 16;
        // Post-decrement: with 2 looks, the first two see room and the third sees f_bavail and
        // f_favail 0; the count goes on below zero, still giving no room.
        if (looksWithRoom-- > 0) {
            figures.f_bavail = figures.f_bfree;
            figures.f_favail = figures.f_ffree;
        }
        return true;
    }

    // mutable because ofFile and ofFolder are const overrides that still count looks down.
    mutable int folderLooks_;
    mutable int fileLooks_;
};

TEST(ScanJob, FileSystemWithNoRoomLeftForUsersEndsTheJobAsAFailedWriteAndStopsTheScanner)
{
    struct Case {
        const char* what;
        JobKind kind;
        int folderLooks, fileLooks;
        std::vector<std::string> records;
        int result;
        size_t pageSize;
    };
    // folderLooks 0 fails the first page file with 11 and leaves no file; fileLooks 2 lets two
    // blocks in, 8192 bytes, and the third look ends the job with 9 as in the size-limit test.
    const Case cases[] = {
        {"usb, before the first page file", JobKind::Usb, 0, 100, {"0/0/0/11"}, 11, 0},
        {"network, before the first page file", JobKind::Network, 0, 100, {"11/0/0/0"}, 11, 0},
        {"usb, before the third block", JobKind::Usb, 100, 2, {"9/0/0/0", "0/1/4096/0", "0/1/4096/0", "0/1/4096/9"}, 9,
         8192},
        {"network, before the third block", JobKind::Network, 100, 2,
         {"0/0/0/9", "0/4096/1/0", "0/4096/1/0", "9/4096/1/0"}, 9, 8192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempFolder folder;
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        LongPage blocks;
        const FillingFileSystems fileSystems(c.folderLooks, c.fileLooks);
        EXPECT_EQ(runScanJob(c.kind, blocks, pair[1], folder.dir() + "taliroscandata_1_0", fileSystems), c.result);
        // Either way the scanner is stopped exactly once.
        EXPECT_EQ(blocks.stops, 1);
        EXPECT_EQ(recordsIn(pair[0]), c.records);
        const std::set<std::string> pages =
            c.pageSize > 0 ? std::set<std::string>{"taliroscandata_1_0_0.tmp"} : std::set<std::string>{};
        EXPECT_EQ(folder.names(), pages);
        if (c.pageSize > 0)
            EXPECT_EQ(folder.read("taliroscandata_1_0_0.tmp"), std::string(c.pageSize, 'P'));
        close(pair[0]);
        close(pair[1]);
    }
}

}  // namespace
