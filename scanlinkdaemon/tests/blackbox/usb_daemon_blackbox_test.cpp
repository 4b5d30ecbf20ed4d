// The installed ScanLinkDaemon on USB scanners, at the real install root and
// port inside the test's private namespaces, with a /dev of the test's own.
// The scanners are simulated on the umockdev bed of this test process; the
// daemon, started after the bed, inherits it with the per-process preload,
// so its connection and data processes each reach the device through their
// own connection. What only real processes show: discovery on the real bus
// folders, a job through the data process, an abort while that process waits
// inside a read, a device that goes away in the middle of a job.
// Usage: scanlinkdaemon_usb_blackbox_tests (under umockdev-wrapper)

#include "daemon_process.h"
#include "installed_daemon_test.h"
#include "private_mounts.h"
#include "scan_client.h"
#include "simulated_scanner.h"

#include <taliro/install_root.h>

#include <filesystem>
#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;
using Step = SimulatedScanner::Step;

// Every daemon path in these tests is under the real install root, which is the one the test's
// private namespaces see.
const std::string kRoot = taliro::kInstallRoot;
const std::string kScanDir = kRoot + "scan/";

// Byte i is (i * 13 + 5) mod 256: 0 gives 5, 1 gives 18, 19 gives 252 and 20 gives 9. Because 13
// is odd, the values run through all 256 bytes before they repeat, so a dropped, doubled or
// shifted byte changes the compared content.
Bytes pattern(size_t size)
{
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 13 + 5);
    return bytes;
}

// Copies byte for byte, embedded zeros included, so stored files can be compared with the
// std::string that readWholeFile returns.
std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The daemon's processes end in TearDown, before the bed goes: umockdev ends
// a process whose device handler is gone.
class UsbDaemonTest : public InstalledDaemonTest {
protected:
    // Each test gets a /dev holding only null plus an empty tmpfs at /dev/bus/usb, and /proc/bus
    // is covered, so discovery sees only what the test writes or plugs. An ASSERT failing here
    // stops the test before its body runs.
    void SetUp() override
    {
        InstalledDaemonTest::SetUp();
        ASSERT_TRUE(mounts.ownDev(true));
        ASSERT_TRUE(mounts.hideProcBus());
    }

    // Plugs in a simulated scanner on the bed; its number there.
    int plugScanner(uint16_t productId, const std::string& serial, std::shared_ptr<SimulatedScanner> program = nullptr)
    {
        // The bed is made at the first plug, so tests that only write plain files under
        // /dev/bus/usb run without one.
        if (!bed)
            bed = std::make_unique<usb_testing::UmockdevPrinter>();
        if (!program)
            program = std::make_shared<SimulatedScanner>();
        // Every scanner plugged here has the vendor id that openScanner and the vendor-wide finds
        // ask for. The returned number is the bed's index in plug order: 0 for the first plug, 1
        // for the second.
        return bed->addDevice(SimulatedScanner::device(0x2F7A, productId, serial), program);
    }

    void startDaemon()
    {
        // Called after the scanners are plugged, so the devices already exist when the daemon and
        // its children inherit the bed. connectTo follows start, which returns only once the
        // listener accepts.
        usb_testing::UmockdevPrinter::preloadPerProcessFiles();
        ASSERT_TRUE(daemon.start(kRoot + "bin/ScanLinkDaemon", {}));
        ASSERT_TRUE(client.connectTo());
    }

    // A failed request is recorded as a test failure, but the test goes on. count is only an out
    // value, so callers seed it with -2 to tell an unwritten count from a real 0 or 1.
    std::vector<USBFindDevRes> find(ScanClient& on, int vid, int pid, bool comparePid, int32_t& count)
    {
        std::vector<USBFindDevRes> devices;
        EXPECT_TRUE(on.findDevices(vid, pid, comparePid, count, devices));
        return devices;
    }

    // Expects exactly one scanner of product 0x5A01 and opens it with the fd the listing handed
    // out, then returns that fd. It returns -1 when nothing was listed, and later requests then
    // carry -1.
    int32_t openScanner()
    {
        int32_t count = -2;
        const auto devices = find(client, 0x2F7A, 0x5A01, true, count);
        EXPECT_EQ(count, 1);
        if (devices.empty())
            return -1;
        int32_t result = -2;
        EXPECT_TRUE(client.sendRequest(USB_OPEN_DEV, USBCommonReq{devices[0].fd}) && client.receiveReply(result));
        EXPECT_EQ(result, 0);
        return devices[0].fd;
    }

    // For requests that carry only a device fd and answer with a bare int32. The result stays -2
    // if no reply is read.
    int32_t ask(int32_t command, int32_t devfd)
    {
        int32_t result = -2;
        EXPECT_TRUE(client.sendRequest(command, USBCommonReq{devfd}));
        EXPECT_TRUE(client.receiveReply(result));
        return result;
    }

    // The record is zeroed first, so padding and fields the setting leaves out reach the daemon as
    // zeros.
    int32_t lock(int32_t devfd, const SettingInfo& info)
    {
        USBScanLockReq request;
        zeroRecord(request);
        request.devfd = devfd;
        request.info = info;
        int32_t result = -2;
        EXPECT_TRUE(client.sendRequest(USB_SCAN_LOCK, request));
        EXPECT_TRUE(client.receiveReply(result));
        return result;
    }

    // Returns the job's file base. Pages are then read back from base + "_0.tmp", base + "_1.tmp"
    // and so on, as the job tests below do.
    std::string start(int32_t devfd)
    {
        USBScanStartRes reply;
        zeroRecord(reply);
        EXPECT_TRUE(client.sendRequest(USB_SCAN_START, USBCommonReq{devfd}));
        EXPECT_TRUE(client.receiveReply(reply));
        EXPECT_EQ(reply.result, 0);
        terminateWireString(reply.fileName);
        return reply.fileName;
    }

    // The next `count` scan records as "st/fileIndex/dataSize/result".
    std::vector<std::string> records(size_t count)
    {
        // Stops at the first record that does not arrive in time. A short vector then shows how
        // far the job got, so the test does not hang. Example: "9/0/0/0" is st 9, fileIndex 0,
        // dataSize 0, result 0.
        std::vector<std::string> seen;
        for (size_t i = 0; i < count; ++i) {
            USBScanRecordRes record;
            if (!client.receiveReply(record, 10000))
                break;
            seen.push_back(std::to_string(record.st) + "/" + std::to_string(record.fileIndex) + "/" +
                           std::to_string(record.dataSize) + "/" + std::to_string(record.result));
        }
        return seen;
    }

    // The one setting every job test locks with. TwoPageJob compares the frames the scanner
    // received, byte for byte, after locking with it, so any change here must be matched there.
    static SettingInfo feederRequest()
    {
        SettingInfo info;
        zeroRecord(info);
        info.bitDepth = 1;
        info.compType = COMPRESSION_JPEG;
        info.width = 2480;
        info.height = 3508;
        info.xStart = 10;
        info.yStart = 20;
        info.xResolution = info.yResolution = 1200;
        info.feederEnabled = 1;
        info.backgroundRemoval = 1;
        info.backgroundRemovalParam = 4;
        info.BrightnessParam = 5;
        info.ContrastParam = 6;
        return info;
    }

    // Members are destroyed in reverse order: client, then bed, then mounts. The test's /dev
    // therefore stays mounted while the bed is torn down.
    Mounts mounts;
    std::unique_ptr<usb_testing::UmockdevPrinter> bed;
    ScanClient client;
};

TEST_F(UsbDaemonTest, ListsDeviceFilesOfTheBusFoldersAndFallsBackToProcBusUsb)
{
    // Plain files with device descriptors: their string requests fail, so the strings are empty.
    const auto place = [](const std::string& path, uint16_t vid, uint16_t pid) {
        // Creating the parent folders brings the bus folders 001 and 002 (and 003 under /proc
        // later) into being.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        writeWholeFile(path, text(usb_testing::descriptorBytes(SimulatedScanner::device(vid, pid, "S"))));
    };
    place("/dev/bus/usb/001/002", 0x2F7A, 0x5A01);
    place("/dev/bus/usb/001/003", 0x2F7A, 0x5A02);
    place("/dev/bus/usb/002/004", 0x1234, 0x0001);
    // A plain file beside the bus folders rather than inside one, which the listing must not
    // count.
    writeWholeFile("/dev/bus/usb/devices", "not a device");
    startDaemon();

    int32_t count = -2;
    // With comparePid false the pid argument 0 is not used. Both 0x2F7A products are listed and
    // the 0x1234 file is left out, which gives 2.
    auto devices = find(client, 0x2F7A, 0, false, count);
    EXPECT_EQ(count, 2);
    std::set<int> products;
    for (const USBFindDevRes& device : devices) {
        EXPECT_EQ(device.vid, 0x2F7A);
        products.insert(device.pid);
        EXPECT_STREQ(device.Manufacturer, "");
        EXPECT_STREQ(device.SerialNumber, "");
    }
    EXPECT_EQ(products, (std::set<int>{0x5A01, 0x5A02}));
    // With comparePid true only the file with product 0x5A02 matches.
    devices = find(client, 0x2F7A, 0x5A02, true, count);
    EXPECT_EQ(count, 1);

    // Without /dev/bus/usb the devices of /proc/bus/usb are listed.
    ASSERT_TRUE(mounts.unmount("/dev/bus/usb"));
    // Once the unmount is done, /dev/bus/usb is the plain folder on the test's /dev. Removing
    // /dev/bus leaves no bus folder at all.
    std::filesystem::remove_all("/dev/bus");
    // A fresh tmpfs on /proc/bus gives a writable place for the fallback's folder. The Mounts
    // destructor undoes it with the other mounts.
    ASSERT_TRUE(mounts.tmpfs("/proc/bus"));
    place("/proc/bus/usb/003/007", 0x2F7A, 0x5A02);
    // The daemon started before these changes still finds the new file, so the folders are read
    // again on each find request.
    devices = find(client, 0x2F7A, 0x5A02, true, count);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].pid, 0x5A02);
}

TEST_F(UsbDaemonTest, ListsTheEmulatedScannersOfTheVendorOrOfOneProductWithTheirStrings)
{
    // Two scanners of one vendor at bed indices 0 and 1. Unlike the plain files above, these
    // answer string requests.
    ASSERT_EQ(plugScanner(0x5A01, "SN0001"), 0);
    ASSERT_EQ(plugScanner(0x5A02, "SN0002"), 1);
    startDaemon();
    int32_t count = -2;
    std::set<std::string> seen;
    for (const USBFindDevRes& device : find(client, 0x2F7A, 0, false, count))
        seen.insert(std::string(device.Manufacturer) + "/" + device.Product + "/" + device.SerialNumber);
    EXPECT_EQ(count, 2);
    // Manufacturer and product come from SimulatedScanner::device and are the same for both; only
    // the serial differs.
    EXPECT_EQ(seen, (std::set<std::string>{"Taliro/Taliro Scanner/SN0001", "Taliro/Taliro Scanner/SN0002"}));
    const auto devices = find(client, 0x2F7A, 0x5A02, true, count);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_STREQ(devices[0].SerialNumber, "SN0002");
    // A vendor that no plugged device has gives a count of 0.
    find(client, 0x1234, 0, false, count);
    EXPECT_EQ(count, 0);
}

TEST_F(UsbDaemonTest, TwoPageJobStoresExactlyTheBytesTheDeviceSent)
{
    auto scanner = std::make_shared<SimulatedScanner>();
    const Bytes first = pattern(4096);
    const Bytes second = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Each block is served as one record. Every page is a status-9 block, its data block and a
    // status-7 block, and a status-1 block ends the job.
    scanner->queueJob({SimulatedScanner::block(9), SimulatedScanner::block(0, first), SimulatedScanner::block(7),
                       SimulatedScanner::block(9), SimulatedScanner::block(0, second), SimulatedScanner::block(7),
                       SimulatedScanner::block(1)});
    ASSERT_EQ(plugScanner(0x5A01, "SN0001", scanner), 0);
    startDaemon();
    const int32_t devfd = openScanner();
    EXPECT_EQ(ask(USB_SCAN_POWERON, devfd), 0);
    EXPECT_EQ(lock(devfd, feederRequest()), 0);
    const std::string base = start(devfd);
    // fileIndex counts pages begun: 0 before any data, 1 with the 4096 bytes and 2 with the ten.
    // The closing status-1 record carries result 5 on page 2.
    EXPECT_EQ(records(7), (std::vector<std::string>{"9/0/0/0", "0/1/4096/0", "7/1/0/0", "9/1/0/0", "0/2/10/0",
                                                    "7/2/0/0", "1/2/0/5"}));
    // The page with fileIndex 1 is stored as _0.tmp and page 2 as _1.tmp. Both must hold exactly
    // the bytes the blocks carried.
    EXPECT_EQ(readWholeFile(base + "_0.tmp"), text(first));
    EXPECT_EQ(readWholeFile(base + "_1.tmp"), text(second));
    EXPECT_EQ(ask(USB_SCAN_UNLOCK, devfd), 0);

    std::vector<std::string> frames;
    // Every frame the simulated scanner received over the whole session is turned into hex words
    // and compared in the order received.
    for (const Bytes& frame : scanner->received())
        frames.push_back(toHex(frame));
    EXPECT_EQ(frames, (std::vector<std::string>{
                          "1b440400 00008000",
                          "1b530500 2f008000 01000003 b0090000 b40d0000 0a000000 14000000 58025802 04010000 "
                          "00000000 00010400 00050600 00000000 000000",
                          "1b530100 00008000",
                          "1b530600 00008000",
                      }));
}

TEST_F(UsbDaemonTest, AbortEndsADataProcessThatWaitsInsideABulkRead)
{
    auto scanner = std::make_shared<SimulatedScanner>();
    // The job delivers one 1000-byte page and then holds the next read, so the data process stays
    // blocked inside it.
    scanner->queueJob({SimulatedScanner::block(9), SimulatedScanner::block(0, pattern(1000)),
                       SimulatedScanner::event(Step::Hold)});
    ASSERT_EQ(plugScanner(0x5A01, "SN0001", scanner), 0);
    startDaemon();
    const int32_t devfd = openScanner();
    EXPECT_EQ(lock(devfd, feederRequest()), 0);
    const std::string base = start(devfd);
    EXPECT_EQ(records(2), (std::vector<std::string>{"9/0/0/0", "0/1/1000/0"}));
    // Waiting for a held read makes the abort meet a process that is inside the read, not one
    // between two reads.
    ASSERT_TRUE(waitUntil([&] { return scanner->heldReads() > 0; }, 5000));
    // The file base carries the connection process's pid right after the 15 characters of
    // "taliroscandata_". atoi reads digits up to the first non-digit, so "…taliroscandata_4321…"
    // gives 4321.
    const pid_t connection = static_cast<pid_t>(std::atoi(base.c_str() + base.find("taliroscandata_") + 15));
    // The data process must be the connection process's only living child.
    const std::vector<pid_t> dataProcesses = childrenOf(connection);
    ASSERT_EQ(dataProcesses.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(base + "_0.tmp"));

    int32_t result = -2;
    ASSERT_TRUE(client.abortUsbScan(devfd, base, result));
    EXPECT_EQ(result, 0);
    // processExists counts a zombie as ended, so this holds even before the child is reaped.
    EXPECT_FALSE(processExists(dataProcesses[0]));
    // The abort removes the page already stored.
    EXPECT_FALSE(std::filesystem::exists(base + "_0.tmp"));
    // The abort reaches the device twice: as the last frame the scanner received and as a device
    // reset, the last endpoint request the bed logged.
    EXPECT_EQ(toHex(scanner->received().back()), "1b530f00 00008000");
    EXPECT_EQ(bed->endpointRequests().back().kind, usb_testing::EndpointRequest::ResetDevice);
    // The connection goes on with the device; the abort's reset dropped the lock.
    EXPECT_FALSE(scanner->locked());
    // The connection still answers an unlock with 0 after the reset, and a fresh lock takes hold
    // on the device.
    EXPECT_EQ(ask(USB_SCAN_UNLOCK, devfd), 0);
    EXPECT_EQ(lock(devfd, feederRequest()), 0);
    EXPECT_TRUE(scanner->locked());
}

TEST_F(UsbDaemonTest, DeviceUnpluggedInTheMiddleEndsTheJobWithIoErrorAndTheDaemonServesOn)
{
    auto scanner = std::make_shared<SimulatedScanner>();
    // One 100-byte page, then the device goes away at the next read.
    scanner->queueJob({SimulatedScanner::block(9), SimulatedScanner::block(0, pattern(100)),
                       SimulatedScanner::event(Step::Unplug)});
    ASSERT_EQ(plugScanner(0x5A01, "SN0001", scanner), 0);
    startDaemon();
    const int32_t devfd = openScanner();
    EXPECT_EQ(lock(devfd, feederRequest()), 0);
    const std::string base = start(devfd);
    // The third record keeps fileIndex 1 and carries no data, but holds result 9.
    EXPECT_EQ(records(3), (std::vector<std::string>{"9/0/0/0", "0/1/100/0", "0/1/0/9"}));
    // The page read before the unplug stays on disk intact.
    EXPECT_EQ(readWholeFile(base + "_0.tmp"), text(pattern(100)));

    // The same connection still answers, with result 9 for the device that is gone, so the
    // connection process serves on.
    USBScanAdfStatusRes adf;
    ASSERT_TRUE(client.sendRequest(USB_SCAN_ADFSTATUS, USBCommonReq{devfd}));
    ASSERT_TRUE(client.receiveReply(adf));
    EXPECT_EQ(adf.result, 9);
    // A new connection gets a listing, so the listener has survived the job's failure.
    ScanClient other;
    ASSERT_TRUE(other.connectTo());
    int32_t count = -2;
    find(other, 0x1234, 0, false, count);
    EXPECT_EQ(count, 0);
}

TEST_F(UsbDaemonTest, ServesOnlyTheFamilysDevicesAndOnlyDescriptorsTheConnectionWasHanded)
{
    auto scanner = std::make_shared<SimulatedScanner>();
    scanner->queueJob({SimulatedScanner::block(9), SimulatedScanner::block(0, pattern(100)),
                       SimulatedScanner::block(7), SimulatedScanner::block(1)});
    ASSERT_EQ(plugScanner(0x5A01, "SN0001", scanner), 0);
    auto other = std::make_shared<SimulatedScanner>();
    // A device of another vendor added to the bed directly, at index 1.
    const int otherDevice = bed->addDevice(SimulatedScanner::device(0x1234, 0x0001, "OTHER"), other);
    ASSERT_EQ(otherDevice, 1);
    startDaemon();
    // Sums every endpoint, bulk and control request the bed logged for one device index. Equal
    // sums before and after a step show nothing reached that device in between.
    const auto requestsOf = [&](int device) {
        size_t count = 0;
        for (const usb_testing::EndpointRequest& request : bed->endpointRequests())
            count += request.device == device;
        for (const usb_testing::BulkRecord& transfer : bed->bulkTransfers())
            count += transfer.device == device;
        for (const usb_testing::ControlRecord& control : bed->controlRequests())
            count += control.device == device;
        return count;
    };

    // Another vendor's device is neither listed nor reopened, and stays unopened.
    int32_t count = -2;
    // Neither the vendor-wide nor the exact find lists the foreign device.
    find(client, 0x1234, 0, false, count);
    EXPECT_EQ(count, 0);
    find(client, 0x1234, 0x0001, true, count);
    EXPECT_EQ(count, 0);
    // A reopen by the foreign device's vendor, product and serial is answered with 9, not with a
    // descriptor.
    USBReopenDevReq reopen;
    zeroRecord(reopen);
    reopen.vid = 0x1234;
    reopen.pid = 0x0001;
    copyText(reopen.SerialNumber, "OTHER");
    USBReopenDevRes reopened;
    ASSERT_TRUE(client.sendRequest(USB_REOPEN_DEV, reopen) && client.receiveReply(reopened));
    EXPECT_EQ(reopened.ret, 9);

    // The family's scanner is listed and a whole job runs.
    const int32_t devfd = openScanner();
    EXPECT_EQ(lock(devfd, feederRequest()), 0);
    const std::string base = start(devfd);
    EXPECT_EQ(records(4), (std::vector<std::string>{"9/0/0/0", "0/1/100/0", "7/1/0/0", "1/1/0/5"}));
    EXPECT_EQ(readWholeFile(base + "_0.tmp"), text(pattern(100)));
    // The pid again comes from the file base, and none of the connection process's descriptors may
    // point at the foreign device's node.
    const pid_t connection = static_cast<pid_t>(std::atoi(base.c_str() + base.find("taliroscandata_") + 15));
    for (const std::string& target : descriptorTargets(connection))
        EXPECT_EQ(target.find(usb_testing::UmockdevPrinter::nodePath(otherDevice)), std::string::npos) << target;

    // Another connection, which asked for the other vendor, has been handed no
    // descriptor: the scanner's number and its own descriptors (the connection,
    // its logs) answer as a device that does not answer, and nothing reaches a device.
    ScanClient second;
    ASSERT_TRUE(second.connectTo());
    // This connection asked only for the foreign vendor, so it was handed no device fd.
    find(second, 0x1234, 0, false, count);
    EXPECT_EQ(count, 0);
    const size_t scannerRequests = requestsOf(0);
    const size_t scannerFrames = scanner->received().size();
    // fds 0 to 15 cover the scanner's number in the first connection and this connection's own low
    // descriptors. A reset of endpoint, a clear and an unlock must each answer 9 on every one of
    // them.
    for (int32_t fd = 0; fd < 16; ++fd) {
        for (const int32_t command : {USB_RESET_DEVEP, USB_CLEAR_DEV}) {
            int32_t result = -2;
            ASSERT_TRUE(second.sendRequest(command, USBClearDevEpReq{fd, 0x82}) && second.receiveReply(result));
            EXPECT_EQ(result, 9) << "command " << command << " on " << fd;
        }
        int32_t result = -2;
        ASSERT_TRUE(second.sendRequest(USB_SCAN_UNLOCK, USBCommonReq{fd}) && second.receiveReply(result));
        EXPECT_EQ(result, 9) << "unlock on " << fd;
    }
    // The request and frame counts taken before the loop must be unchanged, and the foreign device
    // must never have been touched.
    EXPECT_EQ(requestsOf(0), scannerRequests);
    EXPECT_EQ(scanner->received().size(), scannerFrames);
    EXPECT_EQ(requestsOf(otherDevice), 0u);
    EXPECT_TRUE(other->received().empty());
    // After all the refused requests, both connections must still pass their checkpoint.
    EXPECT_TRUE(second.checkpoint());
    EXPECT_TRUE(client.checkpoint());
}

}  // namespace
