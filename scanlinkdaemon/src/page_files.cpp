/*
 * Builds the names of job bases and page files and matches them back. A small parser walks a name
 * piece by piece with skipText and skipDigits, each advancing pos only on a match, and the whole
 * name must be used up. Both deleteFileList and isPageFilePath rest on that exact match.
 */
#include "page_files.h"

#include "daemon_files.h"
#include "daemon_log.h"

#include <dirent.h>
#include <unistd.h>

namespace {

const char kBasePrefix[] = "taliroscandata_";
const char kPageSuffix[] = ".tmp";

// Consumes one or more decimal digits at text[pos]; false when there is none.
bool skipDigits(const std::string& text, size_t& pos)
{
    const size_t start = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
        ++pos;
    return pos > start;
}

bool skipText(const std::string& text, size_t& pos, const std::string& expected)
{
    if (text.compare(pos, expected.size(), expected) != 0)
        return false;
    pos += expected.size();
    return true;
}

// "taliroscandata_<digits>_<digits>", the leaf of a job base.
bool isJobBaseLeaf(const std::string& leaf)
{
    size_t pos = 0;
    return skipText(leaf, pos, kBasePrefix) && skipDigits(leaf, pos) && skipText(leaf, pos, "_") &&
           skipDigits(leaf, pos) && pos == leaf.size();
}

// "<leaf>_<digits>.tmp"
bool isPageOf(const std::string& name, const std::string& leaf)
{
    size_t pos = 0;
    // With leaf "taliroscandata_12_3", "taliroscandata_12_3_0.tmp" matches but
    // "taliroscandata_12_30_0.tmp" does not, since the '_' must follow the leaf at once.
    return skipText(name, pos, leaf) && skipText(name, pos, "_") && skipDigits(name, pos) &&
           skipText(name, pos, kPageSuffix) && pos == name.size();
}

}  // namespace

std::string jobBaseName(const std::string& scanDir, int pid, int n)
{
    return scanDir + kBasePrefix + std::to_string(pid) + "_" + std::to_string(n);
}

std::string pageFileName(const std::string& base, int k) { return base + "_" + std::to_string(k) + kPageSuffix; }

int deleteFileList(const std::string& basePath, const char* subStr)
{
    const std::string base = subStr;
    if (base.empty()) {
        logInfo("[TaliroScanSDK] subStr isEmpty\n");
        return 0;
    }
    DIR* folder = opendir(basePath.c_str());
    if (!folder)
        return -1;
    const std::string folderPrefix = basePath + "/";
    // A subStr outside "basePath/" gives an empty leaf, which is no job base leaf, so nothing is
    // deleted and 0 is still returned.
    const bool baseInFolder = base.compare(0, folderPrefix.size(), folderPrefix) == 0;
    const std::string leaf = baseInFolder ? base.substr(folderPrefix.size()) : std::string();
    if (isJobBaseLeaf(leaf)) {
        while (const dirent* entry = readdir(folder)) {
            const std::string path = folderPrefix + entry->d_name;
            // Both the name pattern and isDaemonsOwnFile on the full path must pass before the
            // unlink.
            if (!isPageOf(entry->d_name, leaf) || !isDaemonsOwnFile(path))
                continue;
            logInfo("[TaliroScanSDK] delete file:%s\n", path.c_str());
            unlink(path.c_str());
        }
    }
    closedir(folder);
    return 0;
}

bool isPageFilePath(const std::string& scanDir, const std::string& path)
{
    if (path.compare(0, scanDir.size(), scanDir) != 0)
        return false;
    const std::string name = path.substr(scanDir.size());
    // The last '_' splits off the page number: "taliroscandata_7_2_5.tmp" gives the leaf
    // "taliroscandata_7_2", which must itself be a job base leaf.
    const size_t lastUnderscore = name.rfind('_');
    return lastUnderscore != std::string::npos && isJobBaseLeaf(name.substr(0, lastUnderscore)) &&
           isPageOf(name, name.substr(0, lastUnderscore));
}
