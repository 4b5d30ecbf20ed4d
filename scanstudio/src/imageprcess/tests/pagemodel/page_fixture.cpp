/*
 * A test fixture for the page model, with free helpers for building and checking page images. The
 * fixture lists every non-folder entry left below the work folder of its temporary root, and it
 * builds a shared private folder there on first use. The helpers paint a black square onto a page,
 * average the gray of a rectangle, and load a JPEG from disk.
 */
#include "page_fixture.h"

#include <filesystem>

std::set<std::string> PageFixture::workFiles() const
{
    const std::filesystem::path work = workFolder().toStdString();
    std::set<std::string> names;
    std::error_code ignored;
    // When the work folder does not exist, the error is dropped and the iterator starts at its
    // end, so the set comes back empty.
    for (const auto &entry : std::filesystem::recursive_directory_iterator(work, ignored))
        if (entry.symlink_status(ignored).type() != std::filesystem::file_type::directory)
            names.insert(entry.path().lexically_relative(work).string());
    return names;
}

std::shared_ptr<const vuro::work_files::PrivateFolder> PageFixture::pageFolder()
{
    if (m_pageFolder == nullptr)
        m_pageFolder = std::make_shared<const vuro::work_files::PrivateFolder>(workFolder(), "pages");
    return m_pageFolder;
}

QImage withCornerMark(QImage page, int side, int inset)
{
    for (int y = inset; y < inset + side; ++y)
        for (int x = inset; x < inset + side; ++x)
            page.setPixel(x, y, qRgb(0, 0, 0));
    return page;
}

double meanGray(const QImage &image, const QRect &rect)
{
    double sum = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            sum += qGray(image.pixel(x, y));
    // QRect's bottom and right are inclusive, so the loops visit width times height pixels. For
    // example, QRect(0, 0, 20, 3) sums 60 pixels.
    return sum / (static_cast<double>(rect.width()) * rect.height());
}

QImage loadJpeg(const QString &path)
{
    QImage image;
    image.load(path, "jpg");
    return image;
}
