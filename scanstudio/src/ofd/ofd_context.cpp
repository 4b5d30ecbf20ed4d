/*
 * Keeps the document state behind an opaque ofd_context. init_context allocates a document_state
 * from the caller's document info. add_jpeg_image and add_jpeg_buffer check each JPEG and append
 * it as a page, add_customdata collects name, value and type triples, and destory_context deletes
 * the state. Adding an image records its outcome in last_error, which get_lasterror reads back. A
 * page keeps only where its image lives, a folder and file name or a caller's buffer, so those
 * must stay valid until the document is created.
 */
#include "ofd_state.h"

#include "shared_file_io.h"
#include "taliro/install_root.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <vector>

namespace ofd {

namespace {

// Largest JPEG file taken as a page.
constexpr off_t kMaxJpegFile = off_t(1) << 30;

// An ofd_context is the document_state pointer handed out by init_context; a null context stays
// null.
document_state* state_of(ofd_context context) { return static_cast<document_state*>(context); }

std::string text_or_empty(const char* text) { return text != nullptr ? text : ""; }

// Reads the whole regular file; false when it is missing, no regular file,
// empty, too large or cannot be read completely.
bool read_whole_file(int folder, const char* file, std::vector<unsigned char>& bytes)
{
    const int fd = helper::open_regular_file_at(folder, file);
    if (fd < 0)
        return false;
    struct stat info{};
    // A size of 0, or one above 1 << 30 bytes, fails here before any memory is reserved.
    bool ok = fstat(fd, &info) == 0 && info.st_size > 0 && info.st_size <= kMaxJpegFile;
    if (ok) {
        bytes.resize(static_cast<std::size_t>(info.st_size));
        std::size_t done = 0;
        // Short reads continue from done. A read of 0 before the expected size fails, as does any
        // error other than EINTR; EINTR retries the read.
        while (ok && done < bytes.size()) {
            const ssize_t got = read(fd, bytes.data() + done, bytes.size() - done);
            if (got > 0)
                done += static_cast<std::size_t>(got);
            else
                ok = got < 0 && errno == EINTR;
        }
    }
    // The descriptor is closed on every path that follows a successful open.
    close(fd);
    return ok;
}

// A page from complete JPEG data: it begins with a start marker, ends with an
// end marker and its header gives a size.
bool describe_page(const unsigned char* bytes, std::size_t length, ofd_page& page)
{
    // The data must start with FF D8 FF and, in the next check, end with FF D9. A 3-byte buffer
    // passes the first test but fails the length check of 4.
    if (length < 3 || bytes[0] != 0xFF || bytes[1] != 0xD8 || bytes[2] != 0xFF)
        return false;
    if (length < 4 || bytes[length - 2] != 0xFF || bytes[length - 1] != 0xD9)
        return false;
    unsigned components = 0;
    // get_jpeg_info fills width, height and both resolutions straight into the page being
    // described.
    if (!get_jpeg_info(bytes, length, page.width, page.height, components, page.dpi_x, page.dpi_y))
        return false;
    if (page.width == 0 || page.height == 0)
        return false;
    // Physical size in millimetres is pixels times 25.4 over dots per inch: 2480 pixels at 300 dpi
    // gives 2480 * 25.4 / 300, about 209.97 mm.
    page.physical.width = static_cast<float>(page.width * 25.4 / page.dpi_x);
    page.physical.height = static_cast<float>(page.height * 25.4 / page.dpi_y);
    return true;
}

int append_page(document_state* state, ofd_page page, const unsigned char* bytes, std::size_t length)
{
    // On a bad image the page is dropped and pages stays as it was.
    if (!describe_page(bytes, length, page)) {
        state->last_error = OFD_ERR_BAD_JPEG;
        return OFD_ERR_BAD_JPEG;
    }
    // The index is the position in pages, so pages are numbered 0, 1, 2 in the order they were
    // added; ofd_create builds folder names from it.
    page.index = static_cast<int>(state->pages.size());
    state->pages.push_back(std::move(page));
    state->last_error = OFD_OK;
    return OFD_OK;
}

}  // namespace

// std::to_chars ignores the locale and prints exactly six decimals, so 210.0f becomes
// "210.000000". If the text would not fit the 64-character buffer, the result falls back to zero.
std::string format_length(float millimetres)
{
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, static_cast<double>(millimetres),
                                      std::chars_format::fixed, 6);
    if (result.ec != std::errc())
        return "0.000000";
    return std::string(text, result.ptr);
}

std::string ofd_box::to_physical_box() const
{
    // For a 210 by 297 box this gives "0 0 210.000000 297.000000".
    return "0 0 " + format_length(width) + " " + format_length(height);
}

ofd_context init_context(const ofd_docinfo* info, ofd_callback* callback)
{
    // The temporary path string lives until the end of this full expression, which is long enough
    // for the overload below to copy it into work_folder.
    return init_context(info, callback, (std::string(taliro::kInstallRoot) + "scan/tmp/").c_str());
}

ofd_context init_context(const ofd_docinfo* info, ofd_callback* callback, const char* work_folder)
{
    // A null info or a null or empty work folder gives no context, and nothing is allocated.
    if (info == nullptr || work_folder == nullptr || *work_folder == '\0')
        return nullptr;
    auto* state = new document_state;
    state->creator = text_or_empty(info->creator);
    state->creator_version = text_or_empty(info->creator_version);
    // The single dpi from info serves both axes.
    state->dpi_x = info->dpi;
    state->dpi_y = info->dpi;
    state->page_box.width = info->page_width;
    state->page_box.height = info->page_height;
    state->callback = callback;
    state->work_folder = work_folder;
    // Keeps the trailing slash that document_state relies on: "/tmp/x" becomes "/tmp/x/".
    if (state->work_folder.back() != '/')
        state->work_folder += '/';
    return state;
}

int add_jpeg_image(ofd_context context, const char* file)
{
    // With AT_FDCWD a relative file name resolves against the current directory, and an absolute
    // one is used as it is.
    return add_jpeg_image(context, AT_FDCWD, file);
}

int add_jpeg_image(ofd_context context, int folder, const char* file)
{
    document_state* state = state_of(context);
    if (state == nullptr)
        return OFD_ERR_NO_CONTEXT;
    std::vector<unsigned char> bytes;
    // The file is read whole here only to check that it is a JPEG. create_document later copies it
    // again from folder and file, so both must still name it then, and folder must stay open.
    if (file == nullptr || !read_whole_file(folder, file, bytes)) {
        state->last_error = OFD_ERR_BAD_JPEG;
        return OFD_ERR_BAD_JPEG;
    }
    ofd_page page;
    page.source = ofd_page::Source::File;
    page.folder = folder;
    page.file = file;
    return append_page(state, std::move(page), bytes.data(), bytes.size());
}

int add_jpeg_buffer(ofd_context context, const unsigned char* bytes, unsigned size)
{
    document_state* state = state_of(context);
    if (state == nullptr)
        return OFD_ERR_NO_CONTEXT;
    ofd_page page;
    page.source = ofd_page::Source::Memory;
    // Only the pointer is stored. The caller's buffer must outlive create_document, which writes
    // the image out from there.
    page.buffer = bytes;
    page.size = size;
    // A null buffer is refused and the filled page is discarded.
    if (bytes == nullptr) {
        state->last_error = OFD_ERR_BAD_JPEG;
        return OFD_ERR_BAD_JPEG;
    }
    return append_page(state, std::move(page), bytes, size);
}

void add_customdata(ofd_context context, const char* name, const char* value, const char* type)
{
    // A null context is ignored. Duplicates are kept in call order, and last_error is left
    // untouched.
    if (document_state* state = state_of(context))
        state->custom_items.push_back({text_or_empty(name), text_or_empty(value), text_or_empty(type)});
}

// Deleting a null context does nothing; the pages' folders and buffers belong to the caller and
// are not closed or freed here.
void destory_context(ofd_context context) { delete state_of(context); }

int get_lasterror(ofd_context context)
{
    const document_state* state = state_of(context);
    return state != nullptr ? state->last_error : OFD_ERR_NO_CONTEXT;
}

}  // namespace ofd
