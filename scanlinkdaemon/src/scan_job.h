#pragma once

// The job loop of a data process: reads the scanner block by block, writes
// each page into its page file and sends one 16-byte scan record per block
// on the client connection.

#include "daemon_files.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class BlockSource {
public:
    virtual ~BlockSource() = default;
    // One block: the read's result, its ScanStatus and dataSize payload bytes in data.
    virtual int readBlock(int32_t& status, std::vector<uint8_t>& data, size_t& dataSize) = 0;
    // Asks the scanner to stop sending: the job ends without reading on.
    virtual void stopScanner() = 0;
};

// USB jobs send USBScanRecordRes; network jobs send TCPRecordRes and their
// first block always begins page 0.
enum class JobKind { Usb, Network };

// Runs the job until a read gives a non-zero result, a record cannot be sent
// (a client that makes no room for it within kRecordSendTimeoutMs included),
// or a page file cannot be opened or written: then the scanner is asked to
// stop, so no further block is read. A file system with no room left for
// ordinary users counts as one that cannot be written. Returns the last read's
// result, or 11 or 9 for a page file that could not be opened or written.
int runScanJob(JobKind kind, BlockSource& source, int clientFd, const std::string& base,
               const FileSystemFigures& fileSystems = FileSystemFigures());
