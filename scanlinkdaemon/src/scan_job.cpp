/*
 * Carries a scan job from the scanner to the client. runScanJob reads blocks from a BlockSource
 * and opens a new page file through createPage on each begin-of-page status. It appends the
 * payload with appendPayload and reports every block with sendRecord, in the record layout of the
 * job's kind. A failure to open, write or send ends the loop and, while the scanner is still
 * sending, stops it.
 */
#include "scan_job.h"

#include "daemon_log.h"
#include "daemon_files.h"
#include "page_files.h"
#include "retry_transfer.h"
#include "scan_protocol.h"
#include "socket_io.h"

#include <unistd.h>

namespace {

struct JobTexts {
    const char* openFailedRecordNotSent;
    const char* shortWrite;
    const char* recordNotSent;
    const char* processExit;
};

const JobTexts kUsbTexts{
    "[TaliroScanSDK] usb USBScanRecordRes err\n",
    "[TaliroScanSDK] usb send scan data err\n",
    "[TaliroScanSDK] usb send scan data len err\n",
    "[TaliroScanSDK] usb scan record process exit:%d pid:%d\n",
};

const JobTexts kNetworkTexts{
    "[TaliroScanSDK] usb TCPRecordRes err\n",
    "[TaliroScanSDK] send scan data err\n",
    "[TaliroScanSDK] send scan data len err\n",
    "[TaliroScanSDK] tcp scan record process exit:%d pid:%d\n",
};

bool sendRecord(JobKind kind, RecordSender& client, int32_t st, int32_t fileIndex, int32_t dataSize, int32_t result)
{
    if (kind == JobKind::Usb) {
        USBScanRecordRes record;
        // The record is zeroed first so that every field not set here goes out as 0.
        zeroRecord(record);
        record.st = st;
        record.fileIndex = fileIndex;
        record.dataSize = dataSize;
        record.result = result;
        return client.send(&record, sizeof record) == sizeof record;
    }
    TCPRecordRes record;
    zeroRecord(record);
    record.result = result;
    record.bufferLen = dataSize;
    record.fileIndex = fileIndex;
    record.st = st;
    return client.send(&record, sizeof record) == sizeof record;
}

// Appends the payload with up to 11 writes; written straight to the file, so
// a client that reads the page after this block's record sees all of it.
bool appendPayload(const FileSystemFigures& fileSystems, int pageFd, const uint8_t* data, size_t size)
{
    if (!roomToWrite(fileSystems, pageFd, size))
        return false;
    return transferWithRetry(data, size,
                             [pageFd](const char* first, size_t count) { return write(pageFd, first, count); });
}

void closePage(int& pageFd)
{
    if (pageFd >= 0)
        close(pageFd);
    pageFd = -1;
}

// Keeps the trailing slash: "scan/a_0.tmp" gives "scan/"; a path without '/' gives "" because npos
// + 1 wraps to 0.
std::string folderOf(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

int createPage(const FileSystemFigures& fileSystems, const std::string& base, int k)
{
    const std::string path = pageFileName(base, k);
    if (!roomForNewFile(fileSystems, folderOf(path)))
        return -1;
    std::string movedAside;
    const int fd = createFileAnew(path, 0, movedAside);
    // A non-empty movedAside reports that an entry already at the path was moved out of the way.
    if (!movedAside.empty())
        logError("[TaliroScanSDK] moved %s aside to %s\n", path.c_str(), movedAside.c_str());
    return fd;
}

}  // namespace

int runScanJob(JobKind kind, BlockSource& source, int clientFd, const std::string& base,
               const FileSystemFigures& fileSystems)
{
    const JobTexts& texts = kind == JobKind::Usb ? kUsbTexts : kNetworkTexts;
    RecordSender client(clientFd, kRecordSendTimeoutMs);
    std::vector<uint8_t> data;
    int pageFd = -1;
    int pagesOpened = 0;
    int result = 0;
    bool firstBlock = true;
    do {
        // The count of pages opened before this block, so the block that opens page k reports k.
        const int fileIndex = pagesOpened;
        // A block that carries no status must not begin a page again.
        int32_t status = SCAN_STATUS_OPERATION_CONTINUOUS;
        size_t dataSize = 0;
        result = source.readBlock(status, data, dataSize);
        if (kind == JobKind::Network && firstBlock)
            status = SCAN_STATUS_BEGIN_OF_PAGE;
        firstBlock = false;

        if (status == SCAN_STATUS_BEGIN_OF_PAGE) {
            // Closing first means at most one page file is open; after a failed create pageFd is
            // already -1, so the early return leaves nothing open.
            closePage(pageFd);
            pageFd = createPage(fileSystems, base, pagesOpened);
            if (pageFd < 0) {
                if (!sendRecord(kind, client, SCAN_STATUS_OPERATION_CONTINUOUS, fileIndex, 0, kSaneAccessDenied))
                    logError("%s", texts.openFailedRecordNotSent);
                // As at the failed send below, only a read that came back good asks the scanner to
                // stop.
                if (result == kSaneGood)
                    source.stopScanner();
                return kSaneAccessDenied;
            }
            ++pagesOpened;
        }

        int32_t recordResult = result;
        // Payload is stored only for a good read with bytes and an open page; a block arriving
        // before any page opened is still reported, with nothing stored.
        if (result == kSaneGood && dataSize > 0 && pageFd >= 0 &&
            !appendPayload(fileSystems, pageFd, data.data(), dataSize)) {
            logError("%s", texts.shortWrite);
            recordResult = kSaneIoError;
        }
        // The record goes out even for a failed read, carrying its result, so the client learns
        // how the job ended.
        if (!sendRecord(kind, client, status, fileIndex, static_cast<int32_t>(dataSize), recordResult)) {
            logError("%s", texts.recordNotSent);
            // The scanner would otherwise go on sending what no client reads.
            if (result == kSaneGood)
                source.stopScanner();
            break;
        }
        // A page that cannot be written ends the job: the scanner would
        // otherwise go on sending what nothing can keep.
        if (recordResult != result) {
            source.stopScanner();
            // Taking kSaneIoError as the result ends the loop and becomes the return value.
            result = recordResult;
        }
    } while (result == kSaneGood);
    closePage(pageFd);
    logInfo(texts.processExit, result, static_cast<int>(getpid()));
    return result;
}
