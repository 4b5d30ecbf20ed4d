// The command server on one end of a socketpair, with the scripted scanner
// and jobs run in the test process: exact reply bytes for each command.

#include "server_fixture.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

const char kScript[] = R"(
device 0x2f7a 0x5a01 Taliro Q804 SN0001
device 0x2f7a 0x5a02 Taliro Q805 SN0002
device 0x1234 0x0001 Other Thing X
result reset 9
result lock 3
result abort 0
result netabort 0
adfstatus 2
netadfstatus 3
props 1b530300100080000102000304050000060000000700080a
osl <a>hello</a>
caps 1 0 75 1200 2 5 0 1 216 356 300
)";

// The number of bytes a hex text as toHex() writes it stands for.
size_t bytesIn(const std::string& hex)
{
    // Counts the hex digits and ignores the spaces that group them, then halves the count:
    // "02000000 00000000" has 16 digits, so it stands for 8 bytes.
    return static_cast<size_t>(std::count_if(hex.begin(), hex.end(), [](char c) { return c != ' '; })) / 2;
}

class CommandServerTest : public ServerFixture {
protected:
    // Defaults to kScript: three devices, two of them of vendor 0x2f7a, and fixed results that the
    // reply tables below rely on.
    void start(const std::string& script = kScript) { ServerFixture::start(script); }

    // Reads exactly `size` bytes within the 2000 limit given to receiveBytes. A short or late
    // reply becomes a marker text that no expected hex string equals, so the comparison fails and
    // prints it.
    std::string reply(size_t size)
    {
        std::vector<uint8_t> bytes(size);
        if (!client.receiveBytes(bytes.data(), size, 2000))
            return "(no complete reply)";
        return toHex(bytes);
    }

    // Returns the descriptors of the listed records in the order they came. The count is only
    // checked through findDevices' own success; it is not returned.
    std::vector<int32_t> listDevices(int vid, int pid, bool comparePid)
    {
        int32_t count = -2;
        std::vector<USBFindDevRes> devices;
        EXPECT_TRUE(client.findDevices(vid, pid, comparePid, count, devices));
        std::vector<int32_t> fds;
        for (const USBFindDevRes& device : devices)
            fds.push_back(device.fd);
        return fds;
    }

    // The first record of vendor 0x2f7a without a product match is Q804, because the script lists
    // its devices in order. at(0) throws if nothing was listed.
    int32_t firstDevice() { return listDevices(0x2f7a, 0, false).at(0); }
};

// Vendor 0x2f7a matches two of the three script devices; "Other Thing X" belongs to vendor 0x1234
// and stays out.
TEST_F(CommandServerTest, ListsDevicesOfTheVendorOrOfTheProductWithTheirStrings)
{
    start();
    int32_t count = 0;
    std::vector<USBFindDevRes> devices;
    ASSERT_TRUE(client.findDevices(0x2f7a, 0, false, count, devices));
    ASSERT_EQ(count, 2);
    const char* const products[] = {"Q804", "Q805"};
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const USBFindDevRes& device = devices[i];
        const char* product = products[i];
        EXPECT_EQ(device.vid, 0x2f7a);
        EXPECT_STREQ(device.Manufacturer, "Taliro");
        EXPECT_STREQ(device.Product, product);
        // Unused string bytes are zero, so nothing of the daemon's memory leaks out.
        EXPECT_EQ(device.Product[1023], 0);
        // "SN0001" takes bytes 0 to 5 and its terminator byte 6, so bytes 7 to 22 must all be zero
        // as well.
        EXPECT_EQ(std::string(device.SerialNumber + 7, 16), std::string(16, '\0'));
    }
    // With the product compared, 0x5a02 matches only Q805, and 0x5a03 matches no script device.
    EXPECT_EQ(listDevices(0x2f7a, 0x5a02, true).size(), 1u);
    EXPECT_EQ(listDevices(0x2f7a, 0x5a03, true).size(), 0u);
    EXPECT_EQ(rest(), "");
}

// A USB side whose device strings fill their arrays to the last byte.
class FullStringsScanner : public ScriptedScanner {
public:
    // Overwrites every byte of each string, terminator included, so the daemon sees strings with
    // no NUL inside their arrays.
    void describeDevice(const VURO_USB_DEV& device, USBFindDevRes& record) override
    {
        ScriptedScanner::describeDevice(device, record);
        for (char* text : {record.Manufacturer, record.Product, record.SerialNumber})
            std::memset(text, 'S', kUsbStringSize);
    }
};

// The USB side is a separate FullStringsScanner loaded with the same script, because its
// describeDevice starts from the scripted records.
TEST_F(CommandServerTest, DeviceStringsAreSentNulTerminatedAndReopenComparesThemSo)
{
    FullStringsScanner usb;
    std::string error;
    ASSERT_TRUE(usb.load(kScript, error)) << error;
    ServerFixture::start(kScript, "", &usb);
    // The daemon puts a NUL in the last byte, so each string arrives as kUsbStringSize - 1 letters
    // 'S' followed by '\0'.
    const std::string full(kUsbStringSize - 1, 'S');
    int32_t count = 0;
    std::vector<USBFindDevRes> devices;
    ASSERT_TRUE(client.findDevices(0x2f7a, 0, false, count, devices));
    ASSERT_EQ(count, 2);
    for (const USBFindDevRes& device : devices) {
        for (const char* text : {device.Manufacturer, device.Product, device.SerialNumber})
            EXPECT_EQ(std::string(text, kUsbStringSize), full + '\0');
    }
    USBReopenDevReq reopen;
    zeroRecord(reopen);
    reopen.vid = 0x2f7a;
    reopen.pid = 0x5a01;
    // Reopen gets the serial in that cut form, and ret 0 shows the daemon matches it against its
    // own cut copy, not the full array.
    copyText(reopen.SerialNumber, full);
    ASSERT_TRUE(client.sendRequest(USB_REOPEN_DEV, reopen));
    USBReopenDevRes reopened;
    ASSERT_TRUE(client.receiveReply(reopened));
    EXPECT_EQ(reopened.ret, 0);
}

TEST_F(CommandServerTest, NoUsbBusGivesCountMinusOneAndNothingElse)
{
    // "nobus" makes the listing report -1. That arrives as the 4 bytes ffffffff, and no device
    // records follow.
    start("nobus\n");
    USBFindDevReq request;
    zeroRecord(request);
    request.vid = 0x2f7a;
    ASSERT_TRUE(client.sendRequest(USB_FIND_DEV, request));
    EXPECT_EQ(reply(4), "ffffffff");
    EXPECT_EQ(rest(), "");
}

struct ReplyCase {
    const char* name;
    int32_t command;
    bool onDevice;  // devfd is a listed device, else 999
    // Hex of the whole reply with spaces for readability; bytesIn turns it into the number of
    // bytes to read.
    std::string reply;
};

// Lets gtest name a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const ReplyCase& c, std::ostream* out) { *out << c.name; }


class CommandReplyTest : public CommandServerTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(CommandReplyTest, RepliesWithExactBytes)
{
    start();
    const ReplyCase& c = GetParam();
    // 999 is never a descriptor handed to this connection, so those cases show how the daemon
    // answers an unknown device.
    const int32_t devfd = c.onDevice ? firstDevice() : 999;
    VuroSocket scanner;
    zeroRecord(scanner);
    copyText(scanner.szScannerIP, "127.0.0.2");
    // Each command gets a request record of its own shape; commands that take only a descriptor
    // fall to the default.
    switch (c.command) {
    case USB_CLEAR_DEV:
    case USB_RESET_DEVEP: {
        USBClearDevEpReq request{devfd, 0x82};
        ASSERT_TRUE(client.sendRequest(c.command, request));
        break;
    }
    case USB_SCAN_LOCK: {
        USBScanLockReq request;
        zeroRecord(request);
        request.devfd = devfd;
        request.info.bitDepth = 24;
        ASSERT_TRUE(client.sendRequest(c.command, request));
        break;
    }
    case TCP_SEND_OSL: {
        // OSL_CMD_FAMILYTYPE is the query type; the script's "osl" line answers any query the same
        // way.
        TCPOSLReq request{scanner, OSL_CMD_FAMILYTYPE};
        ASSERT_TRUE(client.sendRequest(c.command, request));
        break;
    }
    case TCP_SCAN_ADFST:
    case TCP_SCAN_DEVPROPERTIES: {
        TCPCommonReq request{scanner};
        ASSERT_TRUE(client.sendRequest(c.command, request));
        break;
    }
    default: {
        USBCommonReq request{devfd};
        ASSERT_TRUE(client.sendRequest(c.command, request));
        break;
    }
    }
    EXPECT_EQ(reply(bytesIn(c.reply)), c.reply);
    EXPECT_EQ(rest(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CommandReplyTest,
    ::testing::Values(
        ReplyCase{"OpenDevice", USB_OPEN_DEV, true, "00000000"},
        ReplyCase{"CloseDevice", USB_CLOSE_DEV, true, "00000000"},
        ReplyCase{"CloseUnknownDevice", USB_CLOSE_DEV, false, "00000000"},
        ReplyCase{"ClearHalt", USB_CLEAR_DEV, true, "00000000"},
        ReplyCase{"ClearHaltUnknownDevice", USB_CLEAR_DEV, false, "09000000"},
        ReplyCase{"ResetEndpointFails", USB_RESET_DEVEP, true, "09000000"},
        ReplyCase{"LockBusy", USB_SCAN_LOCK, true, "03000000"},
        ReplyCase{"Unlock", USB_SCAN_UNLOCK, true, "00000000"},
        ReplyCase{"AdfStatusStatusFirst", USB_SCAN_ADFSTATUS, true, "02000000 00000000"},
        ReplyCase{"AdfStatusUnknownDevice", USB_SCAN_ADFSTATUS, false, "00000000 09000000"},
        ReplyCase{"PowerOn", USB_SCAN_POWERON, true, "00000000"},
        ReplyCase{"ScanSizes", USB_SCAN_GETSIZES, false, "09000000"},
        ReplyCase{"DeviceProperties", USB_SCAN_DEVPROPERTIES, true,
                  "1b530300 10008000 01020003 04050000 06000000 0700080a 00000000"},
        ReplyCase{"DevicePropertiesUnknownDevice", USB_SCAN_DEVPROPERTIES, false,
                  "00000000 00000000 00000000 00000000 00000000 00000000 09000000"},
        ReplyCase{"OslAnswerFollowsItsLength", TCP_SEND_OSL, false, "00000000 0c000000 3c613e68 656c6c6f 3c2f613e"},
        ReplyCase{"NetworkAdfStatusResultFirst", TCP_SCAN_ADFST, false, "00000000 03000000"},
        ReplyCase{"NetworkCapabilities", TCP_SCAN_DEVPROPERTIES, false,
                  "00000000 01000000 4b000000 b0040000 02000000 05000000 00010000 d8000000 64010000 2c010000"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ShortCase {
    int32_t command;
    size_t recordSize;
    std::string reply;
};

// Prints the command number, since a ShortCase has no name of its own.
void PrintTo(const ShortCase& c, std::ostream* out) { *out << "command " << std::to_string(c.command); }


class ShortRecordTest : public CommandServerTest, public ::testing::WithParamInterface<ShortCase> {};

TEST_P(ShortRecordTest, ShortRecordGetsNoReplyExceptReopenWhichAnswersIoError)
{
    start();
    // The record is one byte short and then the client stops sending.
    const std::vector<uint8_t> shortRecord(GetParam().recordSize - 1, 0);
    ASSERT_TRUE(client.sendBytes(&GetParam().command, 4));
    ASSERT_TRUE(client.sendBytes(shortRecord.data(), shortRecord.size()));
    EXPECT_EQ(rest(), GetParam().reply);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, ShortRecordTest,
    ::testing::Values(ShortCase{USB_FIND_DEV, sizeof(USBFindDevReq), ""},
                      ShortCase{USB_OPEN_DEV, sizeof(USBCommonReq), ""},
                      ShortCase{USB_CLOSE_DEV, sizeof(USBCommonReq), ""},
                      ShortCase{USB_CLEAR_DEV, sizeof(USBClearDevEpReq), ""},
                      ShortCase{USB_RESET_DEVEP, sizeof(USBResetDevEpReq), ""},
                      ShortCase{USB_SCAN_START, sizeof(USBCommonReq), ""},
                      ShortCase{USB_SCAN_ABORT, sizeof(USBScanAbortReq), ""},
                      ShortCase{USB_SCAN_LOCK, sizeof(USBScanLockReq), ""},
                      ShortCase{USB_SCAN_UNLOCK, sizeof(USBCommonReq), ""},
                      ShortCase{USB_SCAN_ADFSTATUS, sizeof(USBCommonReq), ""},
                      ShortCase{USB_SCAN_POWERON, sizeof(USBCommonReq), ""},
                      ShortCase{USB_SCAN_GETSIZES, sizeof(USBCommonReq), ""},
                      ShortCase{USB_SCAN_DEVPROPERTIES, sizeof(USBCommonReq), ""},
                      ShortCase{TCP_SEND_OSL, sizeof(TCPOSLReq), ""},
                      ShortCase{TCP_SCAN_START, sizeof(TCPScanStartReq), ""},
                      ShortCase{TCP_SCAN_ABORT, sizeof(TCPScanAbortReq), ""},
                      ShortCase{TCP_SCAN_ADFST, sizeof(TCPCommonReq), ""},
                      ShortCase{TCP_SCAN_DEVPROPERTIES, sizeof(TCPCommonReq), ""},
                      ShortCase{USB_REOPEN_DEV, sizeof(USBReopenDevReq), "09000000 00000000"},
                      ShortCase{CMD_DELETE_FILE, sizeof(CmdDeleteFileReq), ""}),
    [](const auto& info) { return "Command" + std::to_string(info.param.command); });

TEST_F(CommandServerTest, UndefinedCommandsAreIgnoredAndTheConnectionGoesOn)
{
    start();
    // 20 and the extreme values -1, INT32_MAX and INT32_MIN are each sent as a bare 4-byte number
    // with no record behind it.
    const int32_t undefined[] = {20, -1, 0x7fffffff, static_cast<int32_t>(0x80000000)};
    for (int32_t command : undefined)
        ASSERT_TRUE(client.sendBytes(&command, sizeof command));
    // Passing the checkpoint shows the connection still answers after the four undefined numbers.
    EXPECT_TRUE(client.checkpoint());
    USBCommonReq open{1};
    // Descriptor 1 was never listed, yet the open still replies 0, as OpenDevice does in the table
    // above.
    ASSERT_TRUE(client.sendRequest(USB_OPEN_DEV, open));
    EXPECT_EQ(reply(4), "00000000");
    EXPECT_EQ(rest(), "");
}

struct FirstBytesCase {
    const char* bytes;
    bool afterACommand;  // sent after a first command of the connection
    bool closes;
};

void PrintTo(const FirstBytesCase& c, std::ostream* out) { *out << '"' << c.bytes << '"'; }

class FirstBytesTest : public CommandServerTest, public ::testing::WithParamInterface<FirstBytesCase> {};

TEST_P(FirstBytesTest, ConnectionThatBeginsLikeAnHttpRequestIsClosedAtOnce)
{
    start();
    const FirstBytesCase& c = GetParam();
    if (c.afterACommand) {
        ASSERT_TRUE(client.checkpoint());
    }
    // Exactly the first four bytes of the connection are compared, case-sensitively and including
    // the trailing space of "GET " and "PUT ".
    ASSERT_TRUE(client.sendBytes(c.bytes, 4));
    if (c.closes) {
        // The rest of the request is never read as commands.
        const std::string request = " / HTTP/1.1\r\nHost: 127.0.0.1:7003\r\n\r\n";
        // The result is not checked, because the daemon may already have closed the connection
        // when this is sent.
        client.sendBytes(request.data(), request.size());
        EXPECT_EQ(rest(), "");
    } else {
        // Any other first number is a command; an undefined one leaves the connection open.
        EXPECT_TRUE(client.checkpoint());
        EXPECT_EQ(rest(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Words, FirstBytesTest,
    ::testing::Values(FirstBytesCase{"GET ", false, true}, FirstBytesCase{"POST", false, true},
                      FirstBytesCase{"PUT ", false, true}, FirstBytesCase{"HEAD", false, true},
                      FirstBytesCase{"OPTI", false, true}, FirstBytesCase{"DELE", false, true},
                      FirstBytesCase{"PATC", false, true}, FirstBytesCase{"CONN", false, true},
                      FirstBytesCase{"GETX", false, false}, FirstBytesCase{"get ", false, false},
                      FirstBytesCase{" GET", false, false}, FirstBytesCase{"GET ", true, false},
                      FirstBytesCase{"POST", true, false}),
    [](const auto& info) {
        // gtest test names allow only letters, digits and '_', so "GET " becomes "GET_First" or
        // "GET_Later".
        std::string name;
        for (const char* c = info.param.bytes; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name + (info.param.afterACommand ? "Later" : "First");
    });

TEST_F(CommandServerTest, RecordSplitAcrossSegmentsIsReadWhole)
{
    start();
    const int32_t devfd = firstDevice();
    USBClearDevEpReq request{devfd, 0x82};
    const int32_t command = USB_CLEAR_DEV;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&request);
    // The 4-byte command goes out in two halves with a pause between them, and the record in 3
    // bytes plus the rest after another pause. The daemon must collect every piece before it acts.
    ASSERT_TRUE(client.sendBytes(&command, 2));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(client.sendBytes(reinterpret_cast<const uint8_t*>(&command) + 2, 2));
    ASSERT_TRUE(client.sendBytes(bytes, 3));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(client.sendBytes(bytes + 3, sizeof request - 3));
    // The clear result is 0, so a single reply of 00000000 means the split record was read once
    // and read whole.
    EXPECT_EQ(reply(4), "00000000");
    EXPECT_EQ(rest(), "");
}

TEST_F(CommandServerTest, ReopenFindsTheDeviceBySerialNumber)
{
    start();
    const int32_t oldFd = firstDevice();
    USBReopenDevReq request;
    zeroRecord(request);
    // The old descriptor goes with the request; the ADF check that follows shows it is closed once
    // the reopen succeeds.
    request.devfd = oldFd;
    request.vid = 0x2f7a;
    request.pid = 0x5a02;
    copyText(request.SerialNumber, "SN0002");
    ASSERT_TRUE(client.sendRequest(USB_REOPEN_DEV, request));
    USBReopenDevRes found;
    ASSERT_TRUE(client.receiveReply(found));
    EXPECT_EQ(found.ret, 0);
    // The old descriptor was closed; the new one is a device of this connection.
    USBCommonReq adf{found.fd};
    ASSERT_TRUE(client.sendRequest(USB_SCAN_ADFSTATUS, adf));
    // The new descriptor answers with the script's ADF status 2 and result 0. The old one now gets
    // status 0 and result 9, like an unknown descriptor.
    EXPECT_EQ(reply(8), "02000000 00000000");
    USBCommonReq old{oldFd};
    ASSERT_TRUE(client.sendRequest(USB_SCAN_ADFSTATUS, old));
    EXPECT_EQ(reply(8), "00000000 09000000");

    // SN0001 belongs to product 0x5a01, so together with pid 0x5a02 nothing matches: ret 9 and
    // descriptor 0.
    copyText(request.SerialNumber, "SN0001");  // a device of another product id
    ASSERT_TRUE(client.sendRequest(USB_REOPEN_DEV, request));
    EXPECT_EQ(reply(8), "09000000 00000000");
}

TEST_F(CommandServerTest, ClosesOnlyDescriptorsItOpenedItself)
{
    start();
    // The client connection itself and every other low descriptor stay open.
    for (int32_t fd = 0; fd < 64; ++fd) {
        USBCommonReq close{fd};
        ASSERT_TRUE(client.sendRequest(USB_CLOSE_DEV, close));
        ASSERT_EQ(reply(4), "00000000");
    }
    TCPScanAbortReq abort;
    zeroRecord(abort);
    // Points both the abort and the start at the daemon's end of the socketpair. The fcntl check
    // afterwards shows that descriptor is still open.
    abort.socket.tcpFromScanner = serverFd;
    ASSERT_TRUE(client.sendRequest(TCP_SCAN_ABORT, abort));
    EXPECT_EQ(reply(4), "00000000");
    TCPScanStartReq start;
    zeroRecord(start);
    start.socket.tcpFromScanner = serverFd;
    ASSERT_TRUE(client.sendRequest(TCP_SCAN_START, start));
    TCPScanStartRes started;
    ASSERT_TRUE(client.receiveReply(started));
    EXPECT_EQ(started.result, 0);
    // With no "job" lines in the script, the data record comes from the scripted scanner's running
    // out of blocks.
    EXPECT_EQ(reply(16), "05000000 00000000 00000000 09000000");  // the job's only record
    EXPECT_GE(fcntl(serverFd, F_GETFD), 0);
    const int32_t devfd = firstDevice();
    USBCommonReq close{devfd};
    ASSERT_TRUE(client.sendRequest(USB_CLOSE_DEV, close));
    EXPECT_EQ(reply(4), "00000000");
    USBCommonReq adf{devfd};
    // Closing a descriptor this connection was handed does take effect: the ADF query then gets
    // result 9.
    ASSERT_TRUE(client.sendRequest(USB_SCAN_ADFSTATUS, adf));
    EXPECT_EQ(reply(8), "00000000 09000000");
}

TEST_F(CommandServerTest, ListsAndReopensOnlyTheFamilysDevices)
{
    start();
    // Vendor 0x1234 is left out even with its exact product id, and reopening its device by serial
    // "X" fails with 9.
    EXPECT_TRUE(listDevices(0x1234, 0, false).empty());
    EXPECT_TRUE(listDevices(0x1234, 0x0001, true).empty());
    EXPECT_EQ(listDevices(0x2f7a, 0, false).size(), 2u);
    USBReopenDevReq request;
    zeroRecord(request);
    request.vid = 0x1234;
    request.pid = 0x0001;
    copyText(request.SerialNumber, "X");
    ASSERT_TRUE(client.sendRequest(USB_REOPEN_DEV, request));
    EXPECT_EQ(reply(8), "09000000 00000000");
    EXPECT_EQ(rest(), "");
}

TEST_F(CommandServerTest, DeviceCommandsActOnlyOnDescriptorsThisConnectionWasHanded)
{
    start();
    // A device of another connection, one this connection closed, and the connection itself.
    VURO_USB_DEV others[2];
    // Opened directly on the scanner, this descriptor is open but was never handed to this
    // connection.
    ASSERT_EQ(scanner.findDevices(0x2f7a, 0x5a01, true, others, 2), 1);
    const int32_t closed = firstDevice();
    ASSERT_TRUE(client.sendRequest(USB_CLOSE_DEV, USBCommonReq{closed}));
    ASSERT_EQ(reply(4), "00000000");
    struct Case {
        int32_t command;
        std::string reply;  // its first bytes
    };
    const Case cases[] = {
        {USB_CLEAR_DEV, "09000000"},
        {USB_RESET_DEVEP, "09000000"},
        {USB_SCAN_START, "09000000"},
        {USB_SCAN_ABORT, "09000000"},
        {USB_SCAN_LOCK, "09000000"},
        {USB_SCAN_UNLOCK, "09000000"},
        {USB_SCAN_ADFSTATUS, "00000000 09000000"},
        {USB_SCAN_POWERON, "09000000"},
        {USB_SCAN_GETSIZES, "09000000"},
        {USB_SCAN_DEVPROPERTIES, "00000000 00000000 00000000 00000000 00000000 00000000 09000000"},
    };
    // Tries a descriptor of no listing, one this connection closed, and the connection's own
    // socket.
    for (const int32_t devfd : {others[0].fd, closed, serverFd}) {
        for (const Case& c : cases) {
            SCOPED_TRACE("command " + std::to_string(c.command) + " on " + std::to_string(devfd));
            // Every device request begins with the descriptor; the rest is zero.
            std::vector<uint8_t> request(c.command == USB_SCAN_ABORT  ? sizeof(USBScanAbortReq)
                                         : c.command == USB_SCAN_LOCK ? sizeof(USBScanLockReq)
                                         : c.command <= USB_RESET_DEVEP ? sizeof(USBClearDevEpReq)
                                                                       : sizeof(USBCommonReq));
            std::memcpy(request.data(), &devfd, sizeof devfd);
            ASSERT_TRUE(client.sendBytes(&c.command, sizeof c.command));
            ASSERT_TRUE(client.sendBytes(request.data(), request.size()));
            // A scan start replies with a whole USBScanStartRes; only its first four bytes, the
            // result, are compared.
            const size_t size = c.command == USB_SCAN_START ? sizeof(USBScanStartRes) : bytesIn(c.reply);
            EXPECT_EQ(reply(size).substr(0, c.reply.size()), c.reply);
        }
    }
    EXPECT_TRUE(client.checkpoint());
    // Zero calls for every operation shows that none of the 30 requests reached the scanner.
    for (const char* operation : {"clear", "reset", "start", "abort", "lock", "unlock", "adf", "poweron", "sizes", "props"})
        EXPECT_EQ(scanner.calls(operation), 0) << operation;
    // The loop sent one USB_SCAN_ABORT per descriptor, three in all, and each stopped the data
    // process.
    EXPECT_EQ(dataProcess.stopped(), 3);  // the aborts still end this connection's own job
    // These are real open descriptors of /dev/null, so the one opened at the start is closed here.
    scanner.closeDevice(others[0].fd);
}

}  // namespace
