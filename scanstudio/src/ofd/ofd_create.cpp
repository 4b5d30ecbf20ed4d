// create_document: names the IDs, writes the package folder, zips it and
// removes the folder again.

#include "file_routines.h"
#include "ofd_xml_files.h"
#include "utils.h"
#include "zip_compress.h"

#include <unistd.h>

namespace ofd {

namespace {

// Runs one create_document pass over a document_state. It assigns IDs, builds the XML, writes
// images and XML into a private work folder, zips that folder to the output path and records the
// outcome in last_error. It owns the descriptors of Doc_0 and Doc_0/Res and closes them when
// destroyed, so it cannot be copied.
class Writer {
public:
    explicit Writer(document_state& state) : state_(state) {}
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    int run(const char* out_file);

private:
    void message(const char* text, int code)
    {
        if (state_.callback != nullptr)
            state_.callback->showMessage(text, code);
    }
    // Sets the error and reports the text with code -1; later steps check last_error and stop.
    void fail(int error, const char* text)
    {
        state_.last_error = error;
        message(text, -1);
    }

    void assign_ids();
    void write_and_pack(int root, const char* out_file);
    bool make_folders(int root);
    void write_pages();
    bool write_page_image(const ofd_page& page);
    bool write_memory_image(const ofd_page& page);
    void write_document_files(int root);

    document_state& state_;
    // The package root's "Doc_0" and "Doc_0/Res", held open.
    int document_folder_ = -1;
    int resource_folder_ = -1;
    XML::CXmlReader document_xml_;
    XML::CXmlReader resource_xml_;
};

Writer::~Writer()
{
    for (const int folder : {document_folder_, resource_folder_})
        if (folder >= 0)
            close(folder);
}

// Each page takes four consecutive IDs from id_counter, which run resets to 0. Page 0 gets page 1,
// resource 2, layer 3, image 4 and the media file "image_2.jpg"; page 1 gets 5 to 8 and
// "image_6.jpg".
void Writer::assign_ids()
{
    for (ofd_page& page : state_.pages) {
        page.page_id = ++state_.id_counter;
        page.resource_id = ++state_.id_counter;
        page.layer_id = ++state_.id_counter;
        page.image_id = ++state_.id_counter;
        page.base_loc = "Pages/Page_" + std::to_string(page.index) + "/Context.xml";
        page.media_file = "image_" + std::to_string(page.resource_id) + ".jpg";
    }
}

bool Writer::make_folders(int root)
{
    // If Doc_0 fails, resource_folder_ stays -1, so the single check below covers both failures.
    document_folder_ = helper::create_directory_at(root, "Doc_0");
    if (document_folder_ >= 0)
        resource_folder_ = helper::create_directory_at(document_folder_, "Res");
    if (resource_folder_ < 0) {
        fail(OFD_ERR_FOLDER, "create res directory error");
        return false;
    }
    return true;
}

bool Writer::write_memory_image(const ofd_page& page)
{
    // Writes the caller's memory saved by add_jpeg_buffer into a new file in Res. A failed close
    // also counts as failure.
    const int fd = helper::create_file_at(resource_folder_, page.media_file);
    if (fd < 0)
        return false;
    const bool ok = helper::write_all(fd, page.buffer, page.size);
    return close(fd) == 0 && ok;
}

bool Writer::write_page_image(const ofd_page& page)
{
    if (page.source == ofd_page::Source::File) {
        // File pages are copied from the folder and name given when they were added into a new
        // file in Res.
        if (!helper::copy_file(page.folder, page.file, resource_folder_, page.media_file)) {
            fail(OFD_ERR_PAGE_IMAGE, "page image copy failed!");
            return false;
        }
    } else if (!write_memory_image(page)) {
        fail(OFD_ERR_PAGE_IMAGE, "page image create error!");
        return false;
    }
    return true;
}

void Writer::write_pages()
{
    message("copy image files", 0);
    const long long total = static_cast<long long>(state_.pages.size());
    for (const ofd_page& page : state_.pages) {
        // Progress runs from 1 to total: the second of three pages reports pos 2.
        const long long pos = page.index + 1;
        bool cancel = false;
        // The callback may set cancel before the page is written. Cancelling ends the loop with
        // OFD_ERR_CANCELLED, and write_and_pack then skips the remaining XML and the zip.
        if (state_.callback != nullptr)
            state_.callback->onPosChanging(total, pos, cancel);
        if (cancel) {
            state_.last_error = OFD_ERR_CANCELLED;
            return;
        }
        if (!write_page_image(page))
            return;
        // The page's folder is created inside Doc_0 from base_loc, and it is closed right after
        // Context.xml is written.
        const int context_folder =
            helper::create_directory_at(document_folder_, helper::get_file_directory(page.base_loc));
        if (context_folder < 0) {
            fail(OFD_ERR_FOLDER, "create page context direcotry error");
            return;
        }
        XML::CXmlReader context_xml;
        xml_files::build_page_context(context_xml, page);
        const bool written = context_xml.WriteToFile(context_folder, "Context.xml");
        close(context_folder);
        if (!written) {
            fail(OFD_ERR_XML_FILE, "create page context xml file error");
            return;
        }
        // onPosChanged is called only for a page whose image and Context.xml were both written.
        if (state_.callback != nullptr)
            state_.callback->onPosChanged(total, pos);
    }
}

void Writer::write_document_files(int root)
{
    XML::CXmlReader ofd_xml;
    // OFD.xml is built here with a fresh document ID, while Document.xml and DocumentRes.xml were
    // built before the pages were written.
    xml_files::build_ofd(ofd_xml, state_, xml_files::new_document_id());
    message("create ofd document xml files", 0);
    if (!resource_xml_.WriteToFile(document_folder_, "DocumentRes.xml")) {
        fail(OFD_ERR_XML_FILE, "create res xml file error");
        return;
    }
    // Document.xml is only attempted after DocumentRes.xml succeeded, and OFD.xml at the package
    // root only after Document.xml.
    if (!document_xml_.WriteToFile(document_folder_, "Document.xml") || !ofd_xml.WriteToFile(root, "OFD.xml"))
        fail(OFD_ERR_XML_FILE, "create root xml file error");
}

void Writer::write_and_pack(int root, const char* out_file)
{
    if (!make_folders(root))
        return;
    // Both XML documents are built before any page is written, from the IDs and file names that
    // assign_ids set.
    xml_files::build_document(document_xml_, state_);
    xml_files::build_document_res(resource_xml_, state_);
    write_pages();
    // Each later step runs only while last_error is still OFD_OK, so a cancel or failure skips
    // packing.
    if (state_.last_error == OFD_OK)
        write_document_files(root);
    if (state_.last_error == OFD_OK) {
        message("compress files", 0);
        // The package root is packed with no prefix, so entries are named like "OFD.xml" and
        // "Doc_0/Res/image_2.jpg".
        if (zip::zip_compress(root, out_file) != 0)
            fail(OFD_ERR_ZIP, "compress out file error");
    }
}

int Writer::run(const char* out_file)
{
    // With no pages nothing is created, not even the work folder.
    if (state_.pages.empty()) {
        state_.last_error = OFD_ERR_NO_PAGES;
        return OFD_ERR_NO_PAGES;
    }
    message("init", 0);
    // last_error and id_counter are reset, so a repeated call starts over and gives the same IDs.
    state_.last_error = OFD_OK;
    state_.id_counter = 0;
    assign_ids();

    // The package folder goes at the end of this block, after the message.
    {
        // The folder is made inside work_folder. Leaving this block destroys root, which removes
        // the folder and everything written into it.
        const helper::PrivateDirectory root(state_.work_folder);
        if (root.made())
            write_and_pack(root.fd(), out_file);
        else
            fail(OFD_ERR_FOLDER, "create res directory error");
        message("cleaup tmp files", 0);
    }
    // Returns OFD_OK, the last error set by fail, or OFD_ERR_CANCELLED.
    return state_.last_error;
}

}  // namespace

int create_document(ofd_context context, const char* out_file)
{
    auto* state = static_cast<document_state*>(context);
    if (state == nullptr)
        return OFD_ERR_NO_CONTEXT;
    // A null or empty output path reports OFD_ERR_ZIP before any work is done.
    if (out_file == nullptr || *out_file == '\0') {
        state->last_error = OFD_ERR_ZIP;
        return OFD_ERR_ZIP;
    }
    return Writer(*state).run(out_file);
}

}  // namespace ofd
