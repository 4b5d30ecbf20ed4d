/*
 * Plays a scanner back from a line script. load turns directives into devices, per-operation
 * result lists, ADF statuses, properties, capabilities, an OSL answer and jobs made of blocks. The
 * USB and network entry points then answer from that state. findDevices hands out real descriptors
 * opened on /dev/null and remembers which scripted device each one belongs to; a USB operation on
 * a descriptor not handed out answers kSaneIoError, except the abort, which answers -1. Each start
 * selects the next job and resets the block cursor, and scanRecord walks that job's blocks until
 * the end-of-data status.
 */
#include "scripted_scanner.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

// The operation names a result directive may name. The entry points look up their results under
// the same names.
const char* const kOperations[] = {"open",  "clear",   "reset", "start", "abort", "lock",
                                   "unlock", "adf",    "poweron", "sizes", "props", "osl",
                                   "netstart", "netabort", "netadf", "netprops"};

// Base 0 accepts decimal, "0x" hex and leading-0 octal: "0x10" gives 16 and "010" gives 8.
// Trailing text such as "12a" and out-of-range values (errno set) are rejected.
bool parseLong(const std::string& text, long& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text.c_str(), &end, 0);
    return errno == 0 && *end == '\0';
}

// Two hex digits per byte, so "0a1B" gives {0x0a, 0x1b}. Text of odd length is rejected.
bool parseHex(const std::string& text, std::vector<uint8_t>& bytes)
{
    if (text.size() % 2 != 0)
        return false;
    bytes.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        long value = 0;
        if (!parseLong("0x" + text.substr(i, 2), value))
            return false;
        bytes.push_back(static_cast<uint8_t>(value));
    }
    return true;
}

bool isOperation(const std::string& name)
{
    for (const char* operation : kOperations) {
        if (name == operation)
            return true;
    }
    return false;
}

}  // namespace

ScriptedScanner::~ScriptedScanner()
{
    for (const auto& device : openDevices_)
        close(device.first);
}

bool ScriptedScanner::loadFile(const std::string& path, std::string& error)
{
    std::ifstream file(path);
    if (!file) {
        error = "cannot read " + path;
        return false;
    }
    std::stringstream text;
    text << file.rdbuf();
    return load(text.str(), error);
}

bool ScriptedScanner::load(const std::string& script, std::string& error)
{
    std::istringstream lines(script);
    std::string line;
    int lineNumber = 0;
    while (std::getline(lines, line)) {
        ++lineNumber;
        // '#' begins a comment anywhere on a line, and lines left empty are skipped.
        const size_t comment = line.find('#');
        if (comment != std::string::npos)
            line.erase(comment);
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;)
            w.push_back(word);
        if (w.empty())
            continue;
        const std::string& directive = w[0];
        std::vector<long> numbers;
        // numeric stays true only if every argument after the directive parses. A failed argument
        // still pushes 0, so indices line up with the words.
        bool numeric = true;
        for (size_t i = 1; i < w.size(); ++i) {
            long value = 0;
            numeric = numeric && parseLong(w[i], value);
            numbers.push_back(value);
        }
        bool good = true;
        // The form is "device vid pid manufacturer product serial"; each string is a single word.
        if (directive == "device" && w.size() == 6) {
            long vid = 0, pid = 0;
            good = parseLong(w[1], vid) && parseLong(w[2], pid);
            devices_.push_back(Device{static_cast<int>(vid), static_cast<int>(pid), w[3], w[4], w[5]});
        } else if (directive == "nobus" && w.size() == 1) {
            noBus_ = true;
        } else if (directive == "result" && w.size() >= 3 && isOperation(w[1])) {
            // "result start 0 9" gives 0 for the first start and 9 for every start after it.
            Results& results = results_[w[1]];
            for (size_t i = 2; i < w.size() && good; ++i) {
                long value = 0;
                good = parseLong(w[i], value);
                results.values.push_back(static_cast<int>(value));
            }
        } else if (directive == "adfstatus" && w.size() == 2 && numeric) {
            adfStatus_ = static_cast<int32_t>(numbers[0]);
        } else if (directive == "netadfstatus" && w.size() == 2 && numeric) {
            networkAdfStatus_ = static_cast<int32_t>(numbers[0]);
        } else if (directive == "props" && w.size() == 2) {
            std::vector<uint8_t> bytes;
            // The hex must fill properties_.bytes exactly; any other length is rejected.
            good = parseHex(w[1], bytes) && bytes.size() == sizeof properties_.bytes;
            if (good)
                std::memcpy(properties_.bytes, bytes.data(), bytes.size());
        } else if (directive == "caps" && w.size() == 12 && numeric) {
            capabilities_.duplex = numbers[0] != 0;
            capabilities_.color = numbers[1] != 0;
            capabilities_.minres = static_cast<uint32_t>(numbers[2]);
            capabilities_.maxres = static_cast<uint32_t>(numbers[3]);
            capabilities_.width_format = static_cast<uint32_t>(numbers[4]);
            capabilities_.family = static_cast<uint32_t>(numbers[5]);
            capabilities_.permprofiles = numbers[6] != 0;
            capabilities_.profile = numbers[7] != 0;
            capabilities_.maxWidth = static_cast<uint32_t>(numbers[8]);
            capabilities_.maxHeight = static_cast<uint32_t>(numbers[9]);
            capabilities_.basicres = static_cast<uint32_t>(numbers[10]);
        } else if (directive == "osl" && w.size() >= 2) {
            // Keeps everything after the 4 characters "osl " as written, inner spaces included.
            // Trailing spaces and a CR are dropped, and any '#' comment was already cut away.
            oslAnswer_ = line.substr(line.find("osl") + 4);
            while (!oslAnswer_.empty() && (oslAnswer_.back() == ' ' || oslAnswer_.back() == '\r'))
                oslAnswer_.pop_back();
        } else if (directive == "job" && w.size() == 1) {
            jobs_.emplace_back();
        } else if ((directive == "block" || directive == "blockhex" || directive == "hang") && !jobs_.empty()) {
            Block block;
            std::vector<std::string> args(w.begin() + 1, w.end());
            // A trailing "xN" with N > 0 repeats the block N times: "block 0 0 100 255 x3" serves
            // three 100-byte blocks of 0xff.
            if (directive == "block" && !args.empty() && args.back()[0] == 'x') {
                good = parseLong(args.back().substr(1), block.count) && block.count > 0;
                args.pop_back();
            }
            long status = 0, result = 0, size = 0, fill = 0;
            if (directive == "hang") {
                block.hang = true;
                good = args.empty();
            } else if (directive == "blockhex") {
                good = args.size() == 3 && parseLong(args[0], status) && parseLong(args[1], result) &&
                       parseHex(args[2], block.payload);
            } else {
                // The form is "block status result" or "block status result size fill", where size
                // may not be negative.
                good = good && (args.size() == 2 || args.size() == 4) && parseLong(args[0], status) &&
                       parseLong(args[1], result) &&
                       (args.size() == 2 || (parseLong(args[2], size) && parseLong(args[3], fill) && size >= 0));
                block.fillSize = static_cast<size_t>(size);
                block.fill = static_cast<uint8_t>(fill);
            }
            block.status = static_cast<int32_t>(status);
            block.result = static_cast<int32_t>(result);
            jobs_.back().push_back(block);
        } else {
            good = false;
        }
        // The first line not understood ends the load and reports its 1-based number. Directives
        // read before it stay loaded.
        if (!good) {
            error = "script line " + std::to_string(lineNumber) + " not understood: " + line;
            return false;
        }
    }
    return true;
}

int ScriptedScanner::nextResult(const std::string& operation)
{
    // operator[] creates an entry for an operation not seen yet, so every call is counted. With no
    // scripted values the answer is kSaneGood.
    Results& results = results_[operation];
    ++results.calls;
    if (results.values.empty())
        return kSaneGood;
    // Steps through the list and then keeps the last value: for "result lock 4 0", locks answer 4,
    // 0, 0, …
    const int value = results.values[std::min(results.next, results.values.size() - 1)];
    ++results.next;
    return value;
}

int ScriptedScanner::calls(const std::string& operation) const
{
    // find, unlike operator[], adds no entry for an unseen operation.
    const auto found = results_.find(operation);
    return found == results_.end() ? 0 : found->second.calls;
}

int ScriptedScanner::deviceResult(int fd, const std::string& operation)
{
    return openDevices_.count(fd) ? nextResult(operation) : kSaneIoError;
}

int ScriptedScanner::findDevices(int vid, int pid, bool compareWithPID, VURO_USB_DEV* devices, int capacity)
{
    // nobus makes discovery fail with -1, as when no bus folder is found.
    if (noBus_)
        return -1;
    int count = 0;
    for (size_t i = 0; i < devices_.size() && count < capacity; ++i) {
        const Device& device = devices_[i];
        if (device.vid != vid || (compareWithPID && device.pid != pid))
            continue;
        // Every match opens a new descriptor, so repeated finds hand out new fds. O_CLOEXEC keeps
        // them out of programs exec'd later.
        const int fd = open("/dev/null", O_RDWR | O_CLOEXEC);
        if (fd < 0)
            continue;
        openDevices_[fd] = i;
        VURO_USB_DEV& entry = devices[count++];
        entry.fd = fd;
        // Only the length, the type, the vendor and the product are filled; the rest of the
        // descriptor stays as the caller left it.
        entry.dev_des.bLength = sizeof entry.dev_des;
        entry.dev_des.bDescriptorType = 1;
        entry.dev_des.idVendor = static_cast<uint16_t>(device.vid);
        entry.dev_des.idProduct = static_cast<uint16_t>(device.pid);
    }
    return count;
}

void ScriptedScanner::describeDevice(const VURO_USB_DEV& device, USBFindDevRes& record)
{
    record.fd = device.fd;
    record.vid = device.dev_des.idVendor;
    record.pid = device.dev_des.idProduct;
    const auto found = openDevices_.find(device.fd);
    // A descriptor not handed out here gets its ids but no strings. snprintf cuts each string to
    // its field and terminates it.
    if (found == openDevices_.end())
        return;
    const Device& scripted = devices_[found->second];
    std::snprintf(record.Manufacturer, sizeof record.Manufacturer, "%s", scripted.manufacturer.c_str());
    std::snprintf(record.Product, sizeof record.Product, "%s", scripted.product.c_str());
    std::snprintf(record.SerialNumber, sizeof record.SerialNumber, "%s", scripted.serial.c_str());
}

int ScriptedScanner::init(int) { return kSaneGood; }

void ScriptedScanner::closeDevice(int fd)
{
    // Only descriptors handed out here are closed, so a repeated or unknown close does nothing.
    if (openDevices_.erase(fd) > 0)
        close(fd);
}

int ScriptedScanner::clearHalt(int fd, uint32_t) { return deviceResult(fd, "clear"); }
int ScriptedScanner::resetEndpoint(int fd, uint32_t) { return deviceResult(fd, "reset"); }

void ScriptedScanner::beginJob()
{
    // The nth start plays job n, and starts past the last job replay the last one. With no jobs,
    // job_ is null and records end at once.
    job_ = jobs_.empty() ? nullptr : &jobs_[std::min(jobsStarted_, jobs_.size() - 1)];
    ++jobsStarted_;
    blockIndex_ = 0;
    blockRepeat_ = 0;
}

int ScriptedScanner::scanStart(int fd)
{
    // The start is logged first, and the job advances even when the scripted result is a failure.
    startsAndAborts_.push_back("start " + std::to_string(fd));
    const int result = deviceResult(fd, "start");
    beginJob();
    return result;
}

int ScriptedScanner::scanAbort(int fd)
{
    startsAndAborts_.push_back("abort " + std::to_string(fd));
    // Logged either way. An unknown fd answers -1 and consumes no scripted value.
    return openDevices_.count(fd) ? nextResult("abort") : -1;
}
int ScriptedScanner::scanLock(int fd, const SettingInfo&) { return deviceResult(fd, "lock"); }
int ScriptedScanner::scanUnlock(int fd) { return deviceResult(fd, "unlock"); }

int ScriptedScanner::scanAdfStatus(int fd, int32_t& status)
{
    const int result = deviceResult(fd, "adf");
    // status is written only on a good result and is left untouched otherwise.
    if (result == kSaneGood)
        status = adfStatus_;
    return result;
}

int ScriptedScanner::scanPowerOn(int fd) { return deviceResult(fd, "poweron"); }
int ScriptedScanner::scanGetSizes(int fd) { return deviceResult(fd, "sizes"); }

int ScriptedScanner::scanDeviceProperties(int fd, ResScanDeviceProperties& properties)
{
    const int result = deviceResult(fd, "props");
    if (result == kSaneGood)
        properties = properties_;
    return result;
}

int ScriptedScanner::nextBlock(int32_t& status, std::vector<uint8_t>& data, size_t& dataSize)
{
    // With no job, or past the job's last block, every record answers end-of-data with
    // kSaneEndOfFile.
    if (!job_ || blockIndex_ >= job_->size()) {
        status = SCAN_STATUS_END_OF_DATA;
        return kSaneEndOfFile;
    }
    const Block& block = (*job_)[blockIndex_];
    // The cursor moves on after a block's count-th use, so a block with count 3 is served three
    // times.
    if (++blockRepeat_ >= block.count) {
        ++blockIndex_;
        blockRepeat_ = 0;
    }
    // A hang block never returns. pause only wakes for a handled signal, and the loop waits again,
    // like a scanner that stops sending.
    if (block.hang) {
        for (;;)
            pause();
    }
    status = block.status;
    // fillSize wins over the payload. data grows but is never shrunk, so dataSize, not
    // data.size(), gives the record's length.
    if (block.fillSize > 0) {
        if (data.size() < block.fillSize)
            data.resize(block.fillSize);
        std::memset(data.data(), block.fill, block.fillSize);
        dataSize = block.fillSize;
    } else {
        if (data.size() < block.payload.size())
            data.resize(block.payload.size());
        std::copy(block.payload.begin(), block.payload.end(), data.begin());
        dataSize = block.payload.size();
    }
    return block.result;
}

int ScriptedScanner::scanRecord(int fd, int32_t& status, std::vector<uint8_t>& data, size_t& dataSize)
{
    // An unknown fd answers without moving the job's cursor.
    if (!openDevices_.count(fd))
        return kSaneIoError;
    return nextBlock(status, data, dataSize);
}

int ScriptedScanner::sendOsl(const VuroSocket&, int32_t, std::string& answer)
{
    const int result = nextResult("osl");
    if (result == kSaneGood)
        answer = oslAnswer_;
    return result;
}

// As the network protocol does, a start and an abort first close the data
// connection that the scanner's record names.
void ScriptedScanner::closeNamedDataConnection(const VuroSocket& scanner)
{
    // A negative descriptor means the record names no data connection.
    if (scanner.tcpFromScanner < 0)
        return;
    close(scanner.tcpFromScanner);
}

int ScriptedScanner::scanStart(const VuroSocket& scanner, const SettingInfo&, int& dataConnection)
{
    startsAndAborts_.push_back(std::string("netstart ") + scanner.szScannerIP);
    closeNamedDataConnection(scanner);
    const int result = nextResult("netstart");
    // The command server owns the data connection from here on.
    dataConnection = result == kSaneGood ? open("/dev/null", O_RDONLY | O_CLOEXEC) : -1;
    beginJob();
    return result;
}

int ScriptedScanner::scanAbort(const VuroSocket& scanner)
{
    startsAndAborts_.push_back(std::string("netabort ") + scanner.szScannerIP);
    closeNamedDataConnection(scanner);
    return nextResult("netabort");
}

int ScriptedScanner::adfStatus(const VuroSocket&, int32_t& status)
{
    const int result = nextResult("netadf");
    if (result == kSaneGood)
        status = networkAdfStatus_;
    return result;
}

int ScriptedScanner::deviceProperties(const VuroSocket&, ScannerCapabilities& capabilities)
{
    const int result = nextResult("netprops");
    if (result == kSaneGood)
        capabilities = capabilities_;
    return result;
}

int ScriptedScanner::scanRecord(const VuroSocket&, int32_t& status, std::vector<uint8_t>& data, size_t& dataSize)
{
    // Network records share the job cursor with USB records and check no descriptor.
    return nextBlock(status, data, dataSize);
}
