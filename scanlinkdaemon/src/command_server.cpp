/*
 * Serves one client connection of the scanner daemon. run() reads one 32-bit command code at a
 * time, serve() dispatches it, and each handler reads a fixed-size request record, calls the USB
 * or network transport, and writes a fixed-size reply. ownedDevices_ holds the USB descriptors
 * this connection listed or reopened and gates every device command. ownedDataConnections_ holds
 * the data connections opened here. abortRunningJob_ and runningJobConnection_ describe the scan
 * whose data process is running. Each scan start first ends any running job, then hands the
 * scanner to a data process that reads blocks through a BlockSource.
 */
#include "command_server.h"

#include "daemon_files.h"
#include "daemon_log.h"
#include "data_process.h"
#include "model_list.h"
#include "page_files.h"
#include "quit_signal.h"
#include "scan_job.h"
#include "scanner_transports.h"
#include "socket_io.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace {

// The scanner as a start or an abort hands it to the transport: the data
// connection the client named has been dealt with here (closed when this
// process opened it), so the transport gets none to close.
VuroSocket withoutDataConnection(VuroSocket scanner)
{
    scanner.tcpFromScanner = -1;
    return scanner;
}

// Adapts the USB transport to BlockSource for the data process. It holds references, so the
// UsbScanner must outlive the job.
class UsbBlocks : public BlockSource {
public:
    UsbBlocks(UsbScanner& usb, int fd) : usb_(usb), fd_(fd) {}
    int readBlock(int32_t& status, std::vector<uint8_t>& data, size_t& dataSize) override
    {
        return usb_.scanRecord(fd_, status, data, dataSize);
    }
    void stopScanner() override { usb_.scanAbort(fd_); }

private:
    UsbScanner& usb_;
    int fd_;
};

class NetworkBlocks : public BlockSource {
public:
    // Keeps its own copy of the VuroSocket, whose tcpFromScanner is the data connection that
    // scanStart opened.
    NetworkBlocks(NetworkScanner& network, const VuroSocket& scanner) : network_(network), scanner_(scanner) {}
    int readBlock(int32_t& status, std::vector<uint8_t>& data, size_t& dataSize) override
    {
        return network_.scanRecord(scanner_, status, data, dataSize);
    }
    // The data process's copy of the data connection is closed, then the scan aborted.
    void stopScanner() override
    {
        if (scanner_.tcpFromScanner >= 0)
            close(scanner_.tcpFromScanner);
        scanner_.tcpFromScanner = -1;
        network_.scanAbort(scanner_);
    }

private:
    NetworkScanner& network_;
    VuroSocket scanner_;
};

// A lone "/" is kept: "/scan//" becomes "/scan", and "/" stays "/".
std::string withoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

void copyFileName(char (&target)[kFileNameSize], const std::string& name)
{
    // snprintf cuts a longer name to kFileNameSize - 1 bytes and always writes the terminator.
    std::snprintf(target, sizeof target, "%s", name.c_str());
}

// The first four bytes of the HTTP requests a browser or a proxy sends, compared as bytes.
bool beginsHttpRequest(const int32_t& command)
{
    // Each word is exactly four bytes, sizeof(int32_t), without its terminator. "OPTI", "DELE",
    // "PATC" and "CONN" begin OPTIONS, DELETE, PATCH and CONNECT. The command's bytes are compared
    // in memory order, so no byte-order conversion is involved.
    static const char* const kHttpWords[] = {"GET ", "POST", "PUT ", "HEAD", "OPTI", "DELE", "PATC", "CONN"};
    for (const char* word : kHttpWords) {
        if (std::memcmp(&command, word, sizeof command) == 0)
            return true;
    }
    return false;
}

}  // namespace

CommandServer::CommandServer(int clientFd, UsbScanner& usb, NetworkScanner& network, DataProcessRunner& dataProcess,
                             std::string scanDir, int pid)
    : clientFd_(clientFd), usb_(usb), network_(network), dataProcess_(dataProcess), scanDir_(std::move(scanDir)),
      pid_(pid)
{
}

CommandServer::~CommandServer()
{
    // Only data connections are closed here; descriptors in ownedDevices_ are not touched.
    for (int fd : ownedDataConnections_)
        close(fd);
}

void CommandServer::run()
{
    // `first` is true only for the connection's first command, the only one checked for an HTTP
    // request.
    for (bool first = true;; first = false) {
        int32_t command = 0;
        // SIGQUIT interrupts the wait for the next command and ends the connection like a disconnect.
        const bool received = flag && waitForInput(clientFd_) == InputWait::Ready &&
                              receiveWhole(clientFd_, &command, sizeof command) == sizeof command;
        // The flag is tested again after the read, so a quit that arrives during the receive ends
        // the connection instead of serving the command.
        if (!received || !flag) {
            logQuitSignal();
            logInfo("[TaliroScanSDK] pid:%d DISCONNECT FROM SERVER\n", pid_);
            return;
        }
        if (first && beginsHttpRequest(command)) {
            logError("[TaliroScanSDK] pid:%d HTTP request, conn closed\n", pid_);
            return;
        }
        logInfo("[TaliroScanSDK] pid:%d recv scanCommandType %d\n", pid_, command);
        serve(command);
    }
}

void CommandServer::serve(int32_t command)
{
    // An unknown code is logged and run() goes on to read the next command.
    switch (command) {
    case USB_FIND_DEV: findDevices(); break;
    case USB_OPEN_DEV: openDevice(); break;
    case USB_CLOSE_DEV: closeDevice(); break;
    case USB_CLEAR_DEV: clearEndpoint(); break;
    case USB_RESET_DEVEP: resetEndpoint(); break;
    case USB_SCAN_START: startUsbScan(); break;
    case USB_SCAN_ABORT: abortUsbScan(); break;
    case USB_SCAN_LOCK: lockScanner(); break;
    case USB_SCAN_UNLOCK:
        usbDeviceCommand(&UsbScanner::scanUnlock, "[TaliroScanSDK] recv ScanUnlockReq err\n",
                         "[TaliroScanSDK] send ScanUnlockReq result err\n");
        break;
    case USB_SCAN_POWERON:
        usbDeviceCommand(&UsbScanner::scanPowerOn, "[TaliroScanSDK] recv ScanPowerOnReq err\n",
                         "[TaliroScanSDK] send ScanPowerOnReq result err\n");
        break;
    case USB_SCAN_GETSIZES:
        usbDeviceCommand(&UsbScanner::scanGetSizes, "[TaliroScanSDK] recv ScanGetSizesReq err\n",
                         "[TaliroScanSDK] send ScanGetSizesReq result err\n");
        break;
    case USB_SCAN_ADFSTATUS: usbAdfStatus(); break;
    case USB_SCAN_DEVPROPERTIES: usbDeviceProperties(); break;
    case TCP_SEND_OSL: sendOsl(); break;
    case TCP_SCAN_START: startNetworkScan(); break;
    case TCP_SCAN_ABORT: abortNetworkScan(); break;
    case TCP_SCAN_ADFST: networkAdfStatus(); break;
    case TCP_SCAN_DEVPROPERTIES: networkDeviceProperties(); break;
    case USB_REOPEN_DEV: reopenDevice(); break;
    case CMD_DELETE_FILE: deleteFile(); break;
    default: logError("[TaliroScanSDK] undefined scanCommandType %d\n", command); break;
    }
}

template <class Request>
bool CommandServer::receiveRequest(Request& request, const char* shortText)
{
    // The record is zeroed first so a short read leaves no stale bytes. On false, callers return
    // without replying, except reopenDevice.
    zeroRecord(request);
    if (receiveWhole(clientFd_, &request, sizeof request) == sizeof request)
        return true;
    logError("%s", shortText);
    return false;
}

template <class Reply>
void CommandServer::sendReply(const Reply& reply, const char* failedText)
{
    // A null failedText makes a failed send silent.
    if (serverTcpSendWithRetry(clientFd_, &reply, sizeof reply, 0) != sizeof reply && failedText)
        logError("%s", failedText);
}

void CommandServer::findDevices()
{
    USBFindDevReq request;
    if (!receiveRequest(request, "[TaliroScanSDK] recv FindDevReq err\n"))
        return;
    // A vendor outside the family lists nothing without calling the transport. Otherwise the
    // transport's count is clamped to kMaxListedDevices.
    VURO_USB_DEV devices[kMaxListedDevices];
    std::memset(devices, 0, sizeof devices);
    const int32_t count =
        isScannerVendor(request.vid)
            ? std::min(usb_.findDevices(request.vid, request.pid, request.compareWithPID != 0, devices,
                                        kMaxListedDevices),
                       kMaxListedDevices)
            : 0;
    // Every listed descriptor becomes owned before any reply is sent, so later device commands on
    // it pass handedOut. They stay owned even if the sends below fail.
    for (int i = 0; i < count; ++i)
        ownedDevices_.insert(devices[i].fd);
    // The count goes first, then one USBFindDevRes per device; a failed send stops the list part
    // way.
    if (serverTcpSendWithRetry(clientFd_, &count, sizeof count, 0) != sizeof count) {
        logError("[TaliroScanSDK] send dev count err\n");
        return;
    }
    for (int i = 0; i < count; ++i) {
        const USBFindDevRes record = describeDevice(devices[i]);
        if (serverTcpSendWithRetry(clientFd_, &record, sizeof record, 0) != sizeof record) {
            logError("[TaliroScanSDK] send FindDevRes err\n");
            return;
        }
    }
}

USBFindDevRes CommandServer::describeDevice(const VURO_USB_DEV& device)
{
    USBFindDevRes record;
    // The transport's strings are forced to end within their arrays. Both the client and the
    // strcmp in reopenDevice therefore get terminated text.
    zeroRecord(record);
    usb_.describeDevice(device, record);
    terminateWireString(record.Manufacturer);
    terminateWireString(record.Product);
    terminateWireString(record.SerialNumber);
    return record;
}

bool CommandServer::isScannerVendor(int vid)
{
    if (isFamilyVendor(vid))
        return true;
    logError("[TaliroScanSDK] vid 0x%04x is no scanner of this family, none listed\n", static_cast<unsigned>(vid));
    return false;
}

// Gate for every device command: a descriptor this connection never got from findDevices or
// reopenDevice is refused and logged.
bool CommandServer::handedOut(int devfd)
{
    if (ownedDevices_.count(devfd) > 0)
        return true;
    logError("[TaliroScanSDK] devfd %d was not handed out on this connection\n", devfd);
    return false;
}

void CommandServer::openDevice()
{
    USBCommonReq request;
    if (!receiveRequest(request, "[TaliroScanSDK] recv OpenDevReq err\n"))
        return;
    const int32_t result = handedOut(request.devfd) ? usb_.init(request.devfd) : kSaneGood;
    logInfo("[TaliroScanSDK] USB_OPEN_DEV result %d\n", result);
    sendReply(result, nullptr);
}

void CommandServer::closeDevice()
{
    USBCommonReq request;
    if (!receiveRequest(request, "[TaliroScanSDK] recv CloseDevReq err\n"))
        return;
    // Only an owned descriptor is closed and forgotten. Any other is ignored, and the reply is
    // still kSaneGood.
    if (ownedDevices_.erase(request.devfd) > 0)
        usb_.closeDevice(request.devfd);
    const int32_t result = kSaneGood;
    logInfo("[TaliroScanSDK] USB_CLOSE_DEV result %d\n", result);
    sendReply(result, "[TaliroScanSDK] send CloseDevReq result err\n");
}

void CommandServer::clearEndpoint()
{
    USBClearDevEpReq request;
    if (!receiveRequest(request, "[TaliroScanSDK] recv ClearDevEpReq err\n"))
        return;
    const int32_t result = handedOut(request.devfd) ? usb_.clearHalt(request.devfd, request.ep) : kSaneIoError;
    logInfo("[TaliroScanSDK] USB_CLEAR_DEV result %d\n", result);
    sendReply(result, "[TaliroScanSDK] send ClearDevEpReq result err\n");
}

void CommandServer::resetEndpoint()
{
    USBResetDevEpReq request;
    if (!receiveRequest(request, "[TaliroScanSDK] recv ResetDevEpReq err\n"))
        return;
    const int32_t result =
        handedOut(request.devfd) ? usb_.resetEndpoint(request.devfd, request.ep) : kSaneIoError;
    logInfo("[TaliroScanSDK] USB_RESET_DEVEP result %d\n", result);
    sendReply(result, "[TaliroScanSDK] send ResetDevEpReq result err\n");
}

// Post-increment: the first job gets the current filename_index, and each later start gets one
// more.
int CommandServer::nextJobNumber() { return filename_index++; }

// A failed start passes its result through and runs no data process. The job lambda copies the
// shared_ptr and the client descriptor because the job may outlive this handler. If the data
// process cannot be started, the result becomes kSaneNoMemory.
int32_t CommandServer::createDataProcess(int32_t startResult, JobKind kind, std::shared_ptr<BlockSource> blocks,
                                         const std::string& base)
{
    if (startResult != kSaneGood)
        return startResult;
    const int clientFd = clientFd_;
    if (dataProcess_.start([=] { runScanJob(kind, *blocks, clientFd, base); }))
        return startResult;
    logError("[TaliroScanSDK] create data proc err\n");
    return kSaneNoMemory;
}

void CommandServer::startUsbScan()
{
    USBCommonReq request;
    if (!receiveRequest(request, "[TaliroScanSDK] recv ScanStartReq err\n"))
        return;
    // An unowned descriptor neither ends the running job nor starts a scan; createDataProcess then
    // returns kSaneIoError unchanged. A job number and base name are still taken and reported.
    int32_t started = kSaneIoError;
    if (handedOut(request.devfd)) {
        endRunningJob();
        started = usb_.scanStart(request.devfd);
    }
    const std::string base = jobBaseName(scanDir_, pid_, nextJobNumber());
    const int32_t result =
        createDataProcess(started, JobKind::Usb, std::make_shared<UsbBlocks>(usb_, request.devfd), base);
    if (result == kSaneGood) {
        const int devfd = request.devfd;
        // Runs when a later start ends this job, and aborts only if the device is still owned by
        // then. devfd is captured by value.
        abortRunningJob_ = [this, devfd] {
            if (ownedDevices_.count(devfd) > 0)
                usb_.scanAbort(devfd);
        };
    }
    USBScanStartRes reply;
    zeroRecord(reply);
    reply.result = result;
    copyFileName(reply.fileName, base);
    sendReply(reply, "[TaliroScanSDK] send ScanStartReq result err\n");
    logInfo("[TaliroScanSDK] usb scanstart main process exit:%d pid:%d\n", result, pid_);
    // Reached on every path after the reply, failed starts included.
    dataProcess_.release();
}

void CommandServer::deleteJobPages(const char* base) { deleteFileList(withoutTrailingSlash(scanDir_), base); }

void CommandServer::abortUsbScan()
{
    USBScanAbortReq request;
    if (!receiveRequest(request, "[TaliroScanSDK] recv ScanAbortReq err\n"))
        return;
    // The client's fileName may lack a terminator, so it is ended within the array before it is
    // used as a path.
    terminateWireString(request.fileName);
    const int32_t result = handedOut(request.devfd) ? usb_.scanAbort(request.devfd) : kSaneIoError;
    // The data process is stopped and the pages deleted even when the descriptor was refused; only
    // the reply carries the check.
    dataProcess_.stop();
    deleteJobPages(request.fileName);
    sendReply(result, "[TaliroScanSDK] send ScanAbortReq result err\n");
}

void CommandServer::lockScanner()
{
    USBScanLockReq request;
    if (!receiveRequest(request, "[TaliroScanSDK] recv ScanLockReq err\n"))
        return;
    const int32_t result = handedOut(request.devfd) ? usb_.scanLock(request.devfd, request.info) : kSaneIoError;
    logInfo("[TaliroScanSDK] USB_SCAN_LOCK result %d\n", result);
    sendReply(result, "[TaliroScanSDK] send ScanLockReq result err\n");
}

void CommandServer::usbDeviceCommand(int (UsbScanner::*call)(int), const char* shortText, const char* failedText)
{
    USBCommonReq request;
    if (!receiveRequest(request, shortText))
        return;
    const int32_t result = handedOut(request.devfd) ? (usb_.*call)(request.devfd) : kSaneIoError;
    sendReply(result, failedText);
}

void CommandServer::usbAdfStatus()
{
    USBCommonReq request;
    if (!receiveRequest(request, "[TaliroScanSDK] recv ScanAdfStatusReq err\n"))
        return;
    USBScanAdfStatusRes reply;
    zeroRecord(reply);
    int32_t status = 0;
    reply.result = handedOut(request.devfd) ? usb_.scanAdfStatus(request.devfd, status) : kSaneIoError;
    reply.st = status;
    sendReply(reply, "[TaliroScanSDK] send ScanAdfStatusRes err\n");
}

void CommandServer::usbDeviceProperties()
{
    USBCommonReq request;
    if (!receiveRequest(request, "[TaliroScanSDK] recv ScanDevicePropertiesReq err\n"))
        return;
    USBScanDevicePropertiesRes reply;
    zeroRecord(reply);
    reply.result = handedOut(request.devfd) ? usb_.scanDeviceProperties(request.devfd, reply.st) : kSaneIoError;
    sendReply(reply, "[TaliroScanSDK] send ScanDevicePropertiesRes err\n");
}

void CommandServer::sendOsl()
{
    TCPOSLReq request;
    if (!receiveRequest(request, "[TaliroScanSDK] recv ScanDevicePropertiesReq err\n"))
        return;
    terminateWireString(request.socket.szScannerIP);
    std::string answer;
    TCPOSLRes reply;
    zeroRecord(reply);
    reply.result = network_.sendOsl(request.socket, request.type, answer);
    reply.bufferLen = static_cast<int32_t>(answer.size());
    const bool sent = serverTcpSendWithRetry(clientFd_, &reply, sizeof reply, 0) == sizeof reply &&
                      (answer.empty() || serverTcpSendWithRetry(clientFd_, answer.data(), answer.size(), 0) ==
                                             static_cast<ssize_t>(answer.size()));
    if (!sent)
        logError("[TaliroScanSDK] send ScanDevicePropertiesRes err\n");
}

void CommandServer::closeOwnedDataConnection(int fd)
{
    // Only connections opened here are closed. A number the client made up, or one already closed,
    // is ignored, so the client cannot close the daemon's other descriptors.
    if (ownedDataConnections_.erase(fd) == 0)
        return;
    close(fd);
    // The number may come back for a new connection.
    if (fd == runningJobConnection_)
        runningJobConnection_ = -1;
}

void CommandServer::endRunningJob()
{
    // Order matters: stop the data process, close its data connection, then abort the scanner only
    // if a process was still running, so a job that had already finished gets no abort.
    const bool wasRunning = dataProcess_.stop();
    closeOwnedDataConnection(runningJobConnection_);
    runningJobConnection_ = -1;
    if (wasRunning && abortRunningJob_)
        abortRunningJob_();
    // Cleared every time, so one job's abort never runs twice.
    abortRunningJob_ = nullptr;
}

void CommandServer::startNetworkScan()
{
    TCPScanStartReq request;
    zeroRecord(request);
    const size_t received = receiveWhole(clientFd_, &request, sizeof request);
    if (received != sizeof request) {
        logError("[TaliroScanSDK] recv ScanStartReq err len:%d\n", static_cast<int>(received));
        return;
    }
    terminateWireString(request.socket.szScannerIP);
    // The running job is ended first. The data connection the client names is then closed only if
    // this process opened it, and the transport is given none.
    endRunningJob();
    closeOwnedDataConnection(request.socket.tcpFromScanner);
    int dataConnection = -1;
    const int32_t started =
        network_.scanStart(withoutDataConnection(request.socket), request.info, dataConnection);
    // Owned as soon as it exists, so it is closed by the next start or the destructor even if the
    // job fails to start.
    if (dataConnection >= 0)
        ownedDataConnections_.insert(dataConnection);
    const std::string base = jobBaseName(scanDir_, pid_, nextJobNumber());
    VuroSocket scanner = request.socket;
    scanner.tcpFromScanner = dataConnection;
    const int32_t result =
        createDataProcess(started, JobKind::Network, std::make_shared<NetworkBlocks>(network_, scanner), base);
    if (result == kSaneGood) {
        // Recorded only for a started job, so that endRunningJob closes it. The stored abort
        // strips the data connection because that is closed separately.
        runningJobConnection_ = dataConnection;
        abortRunningJob_ = [this, scanner] { network_.scanAbort(withoutDataConnection(scanner)); };
    }
    TCPScanStartRes reply;
    zeroRecord(reply);
    reply.result = result;
    // Falls back to the client's own number when scanStart opened no connection.
    reply.socketDataFd = dataConnection >= 0 ? dataConnection : request.socket.tcpFromScanner;
    copyFileName(reply.fileName, base);
    sendReply(reply, "[TaliroScanSDK] send ScanStartReq result err\n");
    logInfo("[TaliroScanSDK] tcp scanstart main process exit:%d pid:%d\n", result, pid_);
    dataProcess_.release();
}

void CommandServer::abortNetworkScan()
{
    TCPScanAbortReq request;
    if (!receiveRequest(request, "[TaliroScanSDK] recv TCPScanAbortReq err\n"))
        return;
    terminateWireString(request.socket.szScannerIP);
    terminateWireString(request.fileName);
    // The client's data connection is dealt with before the abort, which therefore gets none. The
    // data process is stopped after the abort.
    closeOwnedDataConnection(request.socket.tcpFromScanner);
    const int32_t result = network_.scanAbort(withoutDataConnection(request.socket));
    dataProcess_.stop();
    deleteJobPages(request.fileName);
    sendReply(result, "[TaliroScanSDK] send TCPScanAbortReq err\n");
}

void CommandServer::networkAdfStatus()
{
    TCPCommonReq request;
    if (!receiveRequest(request, "[TaliroScanSDK] recv ScanDevicePropertiesReq err\n"))
        return;
    terminateWireString(request.socket.szScannerIP);
    TCPADFStatusRes reply;
    zeroRecord(reply);
    int32_t status = 0;
    reply.result = network_.adfStatus(request.socket, status);
    reply.st = status;
    sendReply(reply, "[TaliroScanSDK] send ScanDevicePropertiesRes err\n");
}

void CommandServer::networkDeviceProperties()
{
    TCPCommonReq request;
    if (!receiveRequest(request, "[TaliroScanSDK] recv ScanDevicePropertiesReq err\n"))
        return;
    terminateWireString(request.socket.szScannerIP);
    TCPDevPropertiesRes reply;
    zeroRecord(reply);
    reply.result = network_.deviceProperties(request.socket, reply.devPro);
    sendReply(reply, "[TaliroScanSDK] send ScanDevicePropertiesRes err\n");
}

void CommandServer::reopenDevice()
{
    USBReopenDevReq request;
    USBReopenDevRes reply;
    zeroRecord(reply);
    // Preset so every failure path, a short request included, still gets a reply, here with
    // kSaneIoError.
    reply.ret = kSaneIoError;
    if (!receiveRequest(request, "[TaliroScanSDK] recv USBReopenDevReq err\n")) {
        sendReply(reply, nullptr);
        return;
    }
    terminateWireString(request.SerialNumber);
    VURO_USB_DEV devices[kMaxListedDevices];
    std::memset(devices, 0, sizeof devices);
    const int count =
        isScannerVendor(request.vid)
            ? std::min(usb_.findDevices(request.vid, request.pid, true, devices, kMaxListedDevices), kMaxListedDevices)
            : 0;
    int match = -1;
    // The first device with the same serial wins. request.SerialNumber was terminated above and
    // describeDevice terminates its copy, so strcmp stays within both arrays.
    for (int i = 0; i < count && match < 0; ++i) {
        if (std::strcmp(describeDevice(devices[i]).SerialNumber, request.SerialNumber) == 0)
            match = i;
    }
    // The client only learns the matching descriptor; the others are closed again.
    for (int i = 0; i < count; ++i) {
        if (i != match)
            usb_.closeDevice(devices[i].fd);
    }
    if (match >= 0) {
        // The old descriptor is closed only if owned, and the matched one replaces it in
        // ownedDevices_. With no match, every found descriptor is closed and the old one is kept.
        if (ownedDevices_.erase(request.devfd) > 0)
            usb_.closeDevice(request.devfd);
        const int fd = devices[match].fd;
        ownedDevices_.insert(fd);
        usb_.init(fd);
        reply.ret = kSaneGood;
        reply.fd = fd;
    }
    sendReply(reply, nullptr);
}

void CommandServer::deleteFile()
{
    CmdDeleteFileReq request;
    if (!receiveRequest(request, "[TaliroScanSDK] recv CmdDeleteFileReq err\n"))
        return;
    terminateWireString(request.fileName);
    // unlink runs only for a page file path under scanDir_ that exists and is the daemon's own
    // file. This command sends no reply.
    if (isPageFilePath(scanDir_, request.fileName) && access(request.fileName, F_OK) == 0 &&
        isDaemonsOwnFile(request.fileName))
        unlink(request.fileName);
}
