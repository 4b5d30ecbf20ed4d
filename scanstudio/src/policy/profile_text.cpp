/*
 * Turns scanApp.conf text into a JSON object and back. read_file takes the bytes of a regular file
 * up to kMaxFileSize, and parse accepts only text whose top value is an object. Loading reads and
 * then parses; saving styles an object and then writes it. On any failure the caller's output
 * argument is left as it was.
 */
#include "profile_text.h"

#include "shared_file_io.h"

#include <unistd.h>

#include <cerrno>
#include <exception>

#include <json/reader.h>
#include <json/writer.h>

namespace vuro::profile_text {

bool parse(const std::string& text, Json::Value& root)
{
    // The text is parsed into a local and swapped into root only after every check passes, so a
    // rejected text leaves the caller's root untouched.
    Json::Value parsed;
    try {
        Json::Reader reader;
        if (!reader.parse(text, parsed, false))
            return false;
    } catch (const std::exception&) {
        // The reader throws on too deeply nested text.
        return false;
    }
    if (!parsed.isObject())
        return false;
    root.swap(parsed);
    return true;
}

std::string styled(const Json::Value& root)
{
    Json::StyledWriter writer;
    return writer.write(root);
}

bool read_file(const std::string& path, std::string& text)
{
    // A link at the name counts as no profile, and a pipe there cannot hang the open.
    int fd = helper::open_regular_file(path);
    if (fd < 0)
        return false;
    std::string content;
    char chunk[65536];
    bool ok = true;
    for (;;) {
        ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ok = false;
            break;
        }
        if (got == 0)
            break;
        // The size is checked before the append, so the buffer never holds more than kMaxFileSize
        // bytes and a file even one byte over the limit fails.
        if (content.size() + static_cast<std::size_t>(got) > kMaxFileSize) {
            ok = false;
            break;
        }
        content.append(chunk, static_cast<std::size_t>(got));
    }
    close(fd);
    // An empty file is refused like a missing one, and text is replaced only when the whole file
    // was read.
    if (!ok || content.empty())
        return false;
    text.swap(content);
    return true;
}

}  // namespace vuro::profile_text
