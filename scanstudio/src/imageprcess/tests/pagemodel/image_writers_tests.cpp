// The image file writers: file names, pages and their kinds, read back by
// independent tools (identify, tiffinfo, qpdf, pdfinfo, pdfimages, unzip).

#include "child_process.h"
#include "file_routines.h"
#include "libimageprocess.h"
#include "page_fixture.h"
#include "test_pages.h"
#include "tiffhandler.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using vuro::Libimageprocess;
namespace fs = std::filesystem;

// The 60000 limit goes to runProgram. A failing tool returns its exit status before its output, so
// comparisons against expected reports fail and show the status.
std::string run(const std::vector<std::string> &argv)
{
    std::string output;
    const int status = testbed::runProgram(argv, 60000, &output);
    return status == 0 ? output : "exit " + std::to_string(status) + ": " + output;
}

// A tool's report with its warnings (standard error) included.
std::string runWithWarnings(const std::string &tool, const std::string &path)
{
    // The shell gets the tool and the path as $0 and $1, so neither is parsed as shell text; exec
    // replaces the shell, and 2>&1 merges warnings into the captured output.
    return run({"/bin/sh", "-c", "exec \"$0\" \"$1\" 2>&1", tool, path});
}

int count(const std::string &text, const std::string &part)
{
    int found = 0;
    // The search restarts one character after each hit, so overlapping matches are counted too.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++found;
    return found;
}

class ImageWriterTest : public PageFixture {
protected:
    // Page i is a 300 dpi page of red 40 x i with a black corner mark.
    void addPages(int pages, int width = 64, int height = 48)
    {
        for (int i = 0; i < pages; ++i) {
            // The red value 40 × i (0, 40, 80 and so on) lets the tests tell pages apart, away
            // from the mark in the corner.
            QImage image = withCornerMark(TestPages::blank(width, height, 300, qRgb(40 * i, 160, 200)), 8, 4);
            list.appendImage(&image);
        }
    }
    std::string out(const std::string &name = "") const { return m_root.file("out/" + name); }
    QString outPath(const std::string &name) const { return QString::fromStdString(out(name)); }
    std::set<std::string> outFiles() const
    {
        std::set<std::string> names;
        // A missing output folder yields an empty set instead of an exception.
        std::error_code ignored;
        for (const auto &entry : fs::directory_iterator(out(), ignored))
            names.insert(entry.path().filename().string());
        return names;
    }

    void SetUp() override
    {
        // Every test starts with the output folder in place and the page list at 300 dpi.
        QDir().mkpath(outPath(""));
        list.setDPI(300);
    }

    Libimageprocess list{root()};
};

TEST_F(ImageWriterTest, OneFilePerPageWithItsName)
{
    struct Case {
        const char *name;
        vuro_image_format format;
        int pages;
        const char *path;
        std::set<std::string> files;
    };
    // An extension matching the format is kept as written, including its case. A missing one is
    // added; a different one is kept and the format's is appended. A single page gets no index.
    const Case cases[] = {
        {"upper-case extension", image_jpg, 3, "Out.JPG", {"Out_0.JPG", "Out_1.JPG", "Out_2.JPG"}},
        {"no extension", image_png, 3, "scan", {"scan_0.png", "scan_1.png", "scan_2.png"}},
        {"other extension", image_bmp, 2, "scan.png", {"scan.png_0.bmp", "scan.png_1.bmp"}},
        {"one page", image_bmp, 1, "one", {"one.bmp"}},
    };
    for (const Case &c : cases) {
        // Each case starts from an empty page list and an empty output folder, so files from
        // earlier cases cannot match.
        list.clearList();
        addPages(c.pages);
        fs::remove_all(out());
        QDir().mkpath(outPath(""));
        list.setImageFormat(c.format);
        EXPECT_TRUE(list.saveImages(outPath(c.path), 100, color_full)) << c.name;
        EXPECT_EQ(outFiles(), c.files) << c.name;
        // Pages in order: the red value tells them apart.
        int page = 0;
        // The set iterates names in sorted order, so _0, _1, _2 are met in page order; the
        // single-page case expects page 0, red 0.
        for (const std::string &file : c.files) {
            QImage saved(QString::fromStdString(out(file)));
            ASSERT_FALSE(saved.isNull()) << file;
            EXPECT_NEAR(qRed(saved.pixel(40, 30)), 40 * (c.pages == 1 ? c.pages - 1 : page), 3) << file;
            ++page;
        }
    }
}

// A single page gets the page list's dpi only when its extension is added.
TEST_F(ImageWriterTest, SinglePageResolution)
{
    addPages(1);
    // The pages were added at 300 dpi; changing the list to 150 afterwards shows which file takes
    // which resolution.
    list.setDPI(150);
    list.setImageFormat(image_jpg);
    ASSERT_TRUE(list.saveImages(outPath("added"), 100, color_full));
    ASSERT_TRUE(list.saveImages(outPath("given.jpg"), 100, color_full));
    const std::string report = run({"/usr/bin/identify", "-format", "%f %x %y %U\n", out("added.jpg"), out("given.jpg")});
    EXPECT_EQ(report, "added.jpg 150 150 PixelsPerInch\ngiven.jpg 300 300 PixelsPerInch\n");
}

// Gray streams are real 8-bit gray in every format, black-and-white streams
// bilevel; the colour suffixes come from the save dispatch.
TEST_F(ImageWriterTest, GrayAndBlackAndWhiteStreams)
{
    addPages(2);
    list.setMultiColorOutGray(true);
    list.setMultiColorOutMono(true);
    list.setImageFormat(image_png);
    // save() uses the multi-colour flags; saving the same base as PNG and then JPEG leaves both
    // sets side by side.
    ASSERT_TRUE(list.save(outPath("out")));
    list.setImageFormat(image_jpg);
    ASSERT_TRUE(list.save(outPath("out")));
    const std::set<std::string> files = {"out_gray_0.png", "out_gray_1.png", "out_mono_0.png", "out_mono_1.png",
                                         "out_gray_0.jpg", "out_gray_1.jpg", "out_mono_0.jpg", "out_mono_1.jpg"};
    EXPECT_EQ(outFiles(), files);
    // Gray PNG: 8 bits, colour type 0 (gray); black-and-white: 1 bit.
    const std::string png = run({"/usr/bin/identify", "-format", "%f %[png:IHDR.bit-depth-orig] %[png:IHDR.color-type-orig] %[type]\n",
                                 out("out_gray_0.png"), out("out_gray_1.png"), out("out_mono_0.png"), out("out_mono_1.png")});
    EXPECT_EQ(png, "out_gray_0.png 8 0 Grayscale\nout_gray_1.png 8 0 Grayscale\n"
                   "out_mono_0.png 1 3 Bilevel\nout_mono_1.png 1 3 Bilevel\n");
    const std::string jpeg = run({"/usr/bin/identify", "-format", "%f %[channels]\n", out("out_gray_0.jpg")});
    EXPECT_EQ(jpeg, "out_gray_0.jpg gray\n");

    // The gray save image itself: the ramp from black, pixels as the page's gray.
    std::unique_ptr<QImage> gray(list.getSaveImage(1, color_gray));
    ASSERT_TRUE(gray);
    EXPECT_EQ(gray->format(), QImage::Format_Indexed8);
    EXPECT_TRUE(checkGrayscale(gray->colorTable()));
    EXPECT_EQ(gray->colorTable().first(), qRgb(0, 0, 0));
    EXPECT_NEAR(gray->pixelIndex(40, 30), 0.3 * 40 + 0.59 * 160 + 0.11 * 200, 3);
    EXPECT_LE(gray->pixelIndex(6, 6), 8) << "the black mark";
    // 11811 dots per metre is the pages' 300 dpi.
    EXPECT_EQ(gray->dotsPerMeterX(), 11811);
}

TEST_F(ImageWriterTest, TiffStreamsReadBackWithTiffinfo)
{
    addPages(3);
    list.setImageFormat(image_tif);
    // With all three colour flags on, each stream becomes one multi-page TIFF, so every field must
    // appear once per page, three times.
    list.setMultiColorOutColor(true);
    list.setMultiColorOutGray(true);
    list.setMultiColorOutMono(true);
    ASSERT_TRUE(list.save(outPath("doc")));
    EXPECT_EQ(outFiles(), (std::set<std::string>{"doc_color.tif", "doc_gray.tif", "doc_mono.tif"}));

    struct Stream {
        const char *file;
        std::vector<std::string> fields;
    };
    const Stream streams[] = {
        {"doc_color.tif",
         {"Compression Scheme: LZW", "Samples/Pixel: 4", "Bits/Sample: 8", "Extra Samples: 1<unassoc-alpha>",
          "Photometric Interpretation: RGB color"}},
        {"doc_gray.tif",
         {"Compression Scheme: PackBits", "Bits/Sample: 8", "Photometric Interpretation: min-is-black"}},
        {"doc_mono.tif",
         {"Compression Scheme: CCITT RLE", "Bits/Sample: 1", "Photometric Interpretation: min-is-white"}},
    };
    for (const Stream &s : streams) {
        const std::string report = runWithWarnings("/usr/bin/tiffinfo", out(s.file));
        EXPECT_EQ(count(report, "TIFF Directory at offset"), 3) << report;
        EXPECT_EQ(count(report, "Image Width: 64 Image Length: 48"), 3) << report;
        EXPECT_EQ(count(report, "Resolution: 300, 300 pixels/inch"), 3) << report;
        for (const std::string &field : s.fields)
            EXPECT_EQ(count(report, field), 3) << field << " in\n" << report;
        // Matching "arning" catches both "Warning" and "warning".
        EXPECT_EQ(report.find("arning"), std::string::npos) << report;
        EXPECT_EQ(report.find("palette"), std::string::npos) << report;
    }
}

// An A4 page at 300 dpi and one at 150 dpi are both A4 pages.
TEST_F(ImageWriterTest, PdfPagesTakeTheirSizeFromTheirResolution)
{
    // 2480 × 3508 at 300 dpi and 1240 × 1754 at 150 dpi are both 8.27 × 11.69 inches, which is 595
    // × 842 points.
    QImage fine = TestPages::blank(2480, 3508, 300, qRgb(250, 250, 250));
    list.appendImage(&fine);
    list.setDPI(150);
    QImage coarse = withCornerMark(TestPages::blank(1240, 1754, 150, qRgb(250, 250, 250)), 100, 50);
    list.appendImage(&coarse);
    list.setImageFormat(image_pdf);
    ASSERT_TRUE(list.saveImages(outPath("a4"), 100, color_gray));
    EXPECT_EQ(outFiles(), std::set<std::string>{"a4.pdf"});

    EXPECT_NE(run({"/usr/bin/qpdf", "--check", out("a4.pdf")}).find("No syntax or stream encoding errors"),
              std::string::npos);
    const std::string info = run({"/usr/bin/pdfinfo", "-f", "1", "-l", "2", out("a4.pdf")});
    EXPECT_NE(info.find("Pages:           2\n"), std::string::npos) << info;
    EXPECT_EQ(count(info, "size:  595 x 842 pts (A4)"), 2) << info;
    const std::string images = run({"/usr/bin/pdfimages", "-list", out("a4.pdf")});
    // This captures the page number, width and height from each image row of the pdfimages list.
    const std::regex row(R"(^\s*(\d+)\s+\d+\s+image\s+(\d+)\s+(\d+)\s.*$)");
    std::vector<std::string> sizes;
    std::istringstream lines(images);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_match(line, m, row))
            sizes.push_back(m[1].str() + ": " + m[2].str() + "x" + m[3].str());
    }
    EXPECT_EQ(sizes, (std::vector<std::string>{"1: 2480x3508", "2: 1240x1754"})) << images;
}

TEST_F(ImageWriterTest, OfdDocumentOfThePages)
{
    addPages(2, 2480, 3508);
    // The document box takes this paper size, while the page box comes from the pixels: 2480 / 300
    // × 25.4 = 209.973328 mm and 3508 / 300 × 25.4 = 297.010681 mm.
    list.setPaperSize(216, 279);
    list.setImageFormat(image_ofd);
    // A link planted where a shared work image would go is not written through.
    testsupport::writeText(m_root.file("victim"), "keep");
    // The link sits at the name of a work image the OFD writer uses; the victim must still read
    // "keep" afterwards.
    fs::create_symlink(m_root.file("victim"), workFolder().toStdString() + "ofd0.jpg");
    ASSERT_TRUE(list.saveImages(outPath("doc"), 100, color_full));
    EXPECT_EQ(testsupport::readText(m_root.file("victim")), "keep");
    EXPECT_EQ(outFiles(), std::set<std::string>{"doc.ofd"});
    EXPECT_NE(run({"/usr/bin/unzip", "-t", out("doc.ofd")}).find("No errors detected"), std::string::npos);
    EXPECT_NE(run({"/usr/bin/unzip", "-p", out("doc.ofd"), "Doc_0/Document.xml"})
                  .find("<ofd:PhysicalBox>0 0 216.000000 279.000000</ofd:PhysicalBox>"),
              std::string::npos);
    EXPECT_NE(run({"/usr/bin/unzip", "-p", out("doc.ofd"), "Doc_0/Pages/Page_1/Context.xml"})
                  .find("<ofd:PhysicalBox>0 0 209.973328 297.010681</ofd:PhysicalBox>"),
              std::string::npos);
    const std::string extracted = m_root.file("unpacked");
    run({"/usr/bin/unzip", "-q", out("doc.ofd"), "-d", extracted});
    EXPECT_EQ(run({"/usr/bin/identify", "-format", "%w %h %x %U\n", extracted + "/Doc_0/Res/image_6.jpg"}),
              "2480 3508 300 PixelsPerInch\n");
    QImage second(QString::fromStdString(extracted + "/Doc_0/Res/image_6.jpg"));
    // Red 40 identifies the second page inside the package.
    EXPECT_NEAR(qRed(second.pixel(1000, 1000)), 40, 3);
    // The work images and the package folder are gone; the pages' files stay.
    std::set<std::string> left = workFiles();
    EXPECT_EQ(left.erase("ofd0.jpg"), 1u);
    for (const std::string &file : left)
        EXPECT_EQ(file.find("ofd"), std::string::npos) << file;
    // Six files are left: three work files for each of the two pages.
    EXPECT_EQ(left.size(), 6u);
}

// Another user renames a link over an output's temporary file while it is
// written, or over the output right after it is renamed into place: the
// link's target is never written and the save fails; in the first case a
// file already at the output's name stays as it was.
TEST_F(ImageWriterTest, ALinkRenamedOverAnOutputIsNeverWrittenThrough)
{
    enum class Moment { WhileWritten, AfterTheRename };
    struct Case {
        vuro_image_format format;
        Moment moment;
        std::vector<std::string> files;
    };
    std::vector<Case> cases;
    for (Moment moment : {Moment::WhileWritten, Moment::AfterTheRename}) {
        cases.push_back({image_jpg, moment, {"doc_0.jpg", "doc_1.jpg"}});
        cases.push_back({image_png, moment, {"doc_0.png", "doc_1.png"}});
        cases.push_back({image_bmp, moment, {"doc_0.bmp", "doc_1.bmp"}});
        cases.push_back({image_tif, moment, {"doc.tif"}});
        cases.push_back({image_pdf, moment, {"doc.pdf"}});
        cases.push_back({image_ofd, moment, {"doc.ofd"}});
    }
    addPages(2);
    const std::string victim = m_root.file("victim");
    // The hook is cleared on every exit, including an ASSERT failure that ends the test early.
    struct HookReset {
        ~HookReset() { helper::pending_file_hook = nullptr; }
    } hookReset;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.format) + (c.moment == Moment::WhileWritten ? " while written" : " after"));
        fs::remove_all(out());
        QDir().mkpath(outPath(""));
        testsupport::writeText(victim, "keep");
        for (const std::string &file : c.files)
            testsupport::writeText(out(file), "previous");
        std::size_t planted = 0;
        // A name ending in ".part" marks a temporary file. The link is made beside the file and
        // renamed over it, which replaces the file in one step; an ASSERT here only leaves the
        // lambda.
        helper::pending_file_hook = [&](const std::string &path) {
            const bool temporary = path.size() > 5 && path.compare(path.size() - 5, 5, ".part") == 0;
            if (temporary != (c.moment == Moment::WhileWritten))
                return;
            const std::string link = path + ".planted";
            ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
            ASSERT_EQ(rename(link.c_str(), path.c_str()), 0);
            ++planted;
        };
        list.setImageFormat(c.format);
        EXPECT_FALSE(list.saveImages(outPath("doc"), 100, color_full));
        helper::pending_file_hook = nullptr;

        // Each output file must pass through the hook exactly once at the chosen moment.
        EXPECT_EQ(planted, c.files.size());
        EXPECT_TRUE(testsupport::readText(victim) == "keep") << "the link's target was written";
        for (const std::string &file : c.files) {
            if (c.moment == Moment::WhileWritten) {
                EXPECT_FALSE(fs::is_symlink(out(file))) << file;
                EXPECT_TRUE(testsupport::readText(out(file)) == "previous") << file << " was replaced";
            } else {
                // After the rename the planted link stays where the output was, but its target is
                // still untouched.
                EXPECT_TRUE(fs::is_symlink(out(file))) << file;
            }
        }
    }
}

TEST_F(ImageWriterTest, NoPagesWriteNoFile)
{
    // Both entry points must refuse an empty list for every format, without creating outputs or
    // work files.
    for (vuro_image_format format : {image_jpg, image_png, image_bmp, image_tif, image_pdf, image_ofd}) {
        list.setImageFormat(format);
        EXPECT_FALSE(list.saveImages(outPath("empty"), 100, color_full)) << format;
        EXPECT_FALSE(list.save(outPath("empty"))) << format;
    }
    EXPECT_EQ(outFiles(), std::set<std::string>{});
    EXPECT_TRUE(workFiles().empty());
}

// A page whose work image is gone fails the whole save, though it is not the
// last; single files of the other pages are still written, documents are not,
// and a document of the same name stays as it was.
TEST_F(ImageWriterTest, AFailedPageFailsTheSave)
{
    addPages(1);
    const std::set<std::string> before = workFiles();
    addPages(1);
    // Only the middle page's files are new since `before`; removing its file ending in "handle"
    // leaves getSaveImage nothing to read for that page.
    for (const std::string &file : workFiles())
        if (!before.count(file) && file.size() > 6 && file.compare(file.size() - 6, 6, "handle") == 0)
            QFile::remove(workFolder() + QString::fromStdString(file));
    addPages(1);

    list.setImageFormat(image_png);
    EXPECT_FALSE(list.saveImages(outPath("pages"), 100, color_full));
    EXPECT_EQ(outFiles(), (std::set<std::string>{"pages_0.png", "pages_2.png"}));
    for (vuro_image_format format : {image_tif, image_pdf, image_ofd}) {
        list.setImageFormat(format);
        // The array is indexed by the format value, so this assumes that tif, pdf and ofd map to
        // entries 3, 4 and 5.
        const char *extension[] = {"", "", "", "tif", "pdf", "ofd"};
        const std::string name = std::string("doc.") + extension[format];
        testsupport::writeText(out(name), "previous");
        EXPECT_FALSE(list.saveImages(outPath("doc"), 100, color_full)) << format;
        EXPECT_EQ(testsupport::readText(out(name)), "previous") << format;
    }
    EXPECT_EQ(outFiles(), (std::set<std::string>{"pages_0.png", "pages_2.png", "doc.tif", "doc.pdf", "doc.ofd"}));
    // Three pages with three work files each, minus the removed one, leave 8.
    EXPECT_EQ(workFiles().size(), 8u);
}

// Outputs that cannot be written are reported, and leave nothing behind.
TEST_F(ImageWriterTest, UnwritableOutputIsReported)
{
    addPages(2);
    // "blocked" is a regular file, so no path below it can be created.
    testsupport::writeText(out("blocked"), "");
    for (vuro_image_format format : {image_jpg, image_tif, image_pdf, image_ofd}) {
        list.setImageFormat(format);
        EXPECT_FALSE(list.saveImages(outPath("blocked/doc"), 100, color_full)) << format;
    }
    EXPECT_EQ(outFiles(), std::set<std::string>{"blocked"});
    // Six work files remain: three for each of the two pages; nothing else is left behind.
    EXPECT_EQ(workFiles().size(), 6u);
}

} // namespace
