// Times the result page's strip being rebuilt after a page move (the Down
// button) with 50 A4 pages scanned at 300 dpi, with the thumbnails kept per
// page and without them (every thumbnail made anew from its page's display
// work file, as the window did before). The anchor is libjpeg-turbo's
// `djpeg -scale 1/8` run over the same work files, one run per page, as a
// thumbnailer would make them. Each figure is the median of 5 runs. Before a
// time is printed, every tile of both rebuilds is checked against a freshly
// made thumbnail of its page, and every djpeg output against its size.

#include "SyntheticPage.h"
#include "bench_timing.h"
#include "mainwindow.h"
#include "previewwidget.h"
#include "ui_mainwindow.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QGridLayout>
#include <QLabel>
#include <QTemporaryDir>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using bench::Clock;
using bench::median;
using bench::msSince;

constexpr int kPages = 50;
constexpr int kRuns = 5;

// The strip shows a freshly made thumbnail of each page at its place.
bool stripIsRight(MainWindow &window)
{
    auto *layout = qobject_cast<QGridLayout *>(window.ui->scrollAreaWidgetContents->layout());
    if (layout == nullptr || layout->count() != window.imageprocess.getImageCount())
        return false;
    for (int i = 0; i < layout->count(); ++i) {
        auto *tile = qobject_cast<PreviewWidget *>(layout->itemAtPosition(i, 0)->widget());
        QImage *fresh = window.imageprocess.getShowImage(i, 158, 224, color_full);
        const bool same = tile != nullptr && fresh != nullptr && tile->getIndex() == i &&
                          tile->imageLabel()->pixmap(Qt::ReturnByValue).toImage().convertToFormat(
                              QImage::Format_RGB32) == fresh->convertToFormat(QImage::Format_RGB32);
        window.imageprocess.endImage(fresh);
        if (!same)
            return false;
    }
    return true;
}

// One rebuild after a move, in milliseconds; the thumbnails kept so far are
// dropped first when `reuse` is off.
double rebuildAfterMove(MainWindow &window, bool reuse, int from)
{
    QCoreApplication::processEvents();
    if (!reuse)
        window.thumbnails.clear();
    window.selectedPage = from;
    const auto start = Clock::now();
    window.ui->downBtn->click();
    return msSince(start);
}

// `djpeg -scale 1/8` of one file into `out`, in milliseconds; -1 on failure.
double runDjpeg(const QString &in, const QString &out)
{
    return bench::runProgram({"djpeg", "-scale", "1/8", "-outfile", out.toStdString(), in.toStdString()});
}

// The work files of the pages whose names end with `kind` ("show" for the
// display copies, "handle" for the corrected pages), in the page list's
// folder below `folder`.
QStringList workFiles(const QString &folder, const QString &kind)
{
    QStringList files;
    QDirIterator entries(folder, QDir::Files, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        if (path.endsWith(kind))
            files << path;
    }
    files.sort();
    return files;
}

// djpeg over every file once, in milliseconds; -1 when a run fails or an
// output is not the eighth of its input.
double djpegOver(const QStringList &files, const QString &outFolder)
{
    double total = 0;
    for (int i = 0; i < files.size(); ++i) {
        const QString out = outFolder + QString::number(i) + ".ppm";
        const double ms = runDjpeg(files[i], out);
        const QImage in(files[i], "jpg");
        const QImage small(out, "ppm");
        if (ms < 0 || small.width() != (in.width() + 7) / 8 || small.height() != (in.height() + 7) / 8)
            return -1;
        total += ms;
    }
    return total;
}

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler(bench::quietDebug);
    QTemporaryDir root;
    if (!root.isValid())
        return 1;
    const QString rootPath = root.path() + "/";
    QDir().mkpath(rootPath + "scan/tmp");

    MainWindow window(nullptr, rootPath);
    window.show();
    const int width = 210 * 300 * 10 / 254;
    const int height = 297 * 300 * 10 / 254;
    window.imageprocess.setDPI(300);
    std::vector<std::uint8_t> raw;
    std::printf("importing %d A4 pages at 300 dpi (%d x %d)...\n", kPages, width, height);
    for (int i = 0; i < kPages; ++i) {
        const standin::SyntheticPage page(i, width, height);
        raw.resize(page.byteCount());
        page.copyBytes(0, raw.size(), raw.data());
        window.imageprocess.appendRGBDataImage(raw.data(), width, height);
    }
    if (window.imageprocess.getImageCount() != kPages)
        return 1;
    window.showScanResultSlot();

    std::vector<double> withReuse;
    std::vector<double> withoutReuse;
    bool right = true;
    // Alternating, moving a different page each time.
    for (int run = 0; run < kRuns; ++run) {
        withoutReuse.push_back(rebuildAfterMove(window, false, run * 7 % (kPages - 1)));
        right = right && stripIsRight(window);
        withReuse.push_back(rebuildAfterMove(window, true, (run * 7 + 3) % (kPages - 1)));
        right = right && stripIsRight(window);
    }
    if (!right) {
        std::fprintf(stderr, "a tile differs from a fresh thumbnail of its page\n");
        return 1;
    }

    QTemporaryDir outs;
    const QString work = rootPath + "scan/tmp/";
    const QStringList shows = workFiles(work, "show");
    const QStringList handles = workFiles(work, "handle");
    if (shows.size() != kPages || handles.size() != kPages)
        return 1;
    std::vector<double> djpegShow;
    std::vector<double> djpegHandle;
    for (int run = 0; run < kRuns; ++run) {
        djpegShow.push_back(djpegOver(shows, outs.path() + "/show"));
        djpegHandle.push_back(djpegOver(handles, outs.path() + "/handle"));
        if (djpegShow.back() < 0 || djpegHandle.back() < 0) {
            std::fprintf(stderr, "djpeg failed or gave a wrong size\n");
            return 1;
        }
    }

    const double ours = median(withReuse);
    const double before = median(withoutReuse);
    std::printf("strip of %d tiles rebuilt after a move, median of %d runs (every tile checked):\n", kPages, kRuns);
    std::printf("  with the thumbnails kept per page   %8.1f ms\n", ours);
    std::printf("  every thumbnail made anew           %8.1f ms   (%.1fx the kept ones)\n", before, before / ours);
    std::printf("anchor, djpeg -scale 1/8 once per page over the same work files (sizes checked):\n");
    std::printf("  the %d display copies (300 px wide) %8.1f ms\n", kPages, median(djpegShow));
    std::printf("  the %d corrected pages (full size)  %8.1f ms\n", kPages, median(djpegHandle));
    std::printf("goal: kept at least 5x faster than made anew: %s\n", before >= 5 * ours ? "met" : "NOT met");
    return 0;
}
