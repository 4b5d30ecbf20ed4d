// A page's work files, in their private folder below a work folder that
// every user may write: links and pipes planted at their names are replaced,
// never written through, and never hold a call.

#include "page_fixture.h"
#include "scanimage.h"
#include "test_pages.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <ostream>
#include <tuple>

namespace {

using vuro::ScanImage;

// The four kinds of entry planted at a work file's name. Both links point at the victim file, the
// dangling link points at a name that is never created, and the pipe is a FIFO, where an open for
// reading or writing blocks until the other end is opened.
enum class Plant { SymbolicLink, HardLink, DanglingLink, Pipe };
// Which of the page's three work files gets the plant; pathOf maps each one to the page's accessor
// for that name.
enum class WorkFile { Unedited, Handle, Show };
// When the plant is made: before setImage writes any file, after setImage but before the turn and
// contrast corrections, or after them just before the views are asked for.
enum class Moment { BeforeSet, BeforeCorrection, BeforeViews };

// Gives each enumerator's name for the generated test names; the trailing empty string is reached
// only for a value outside the enumeration.
const char *nameOf(Plant p)
{
    switch (p) {
    case Plant::SymbolicLink: return "SymbolicLink";
    case Plant::HardLink: return "HardLink";
    case Plant::DanglingLink: return "DanglingLink";
    case Plant::Pipe: return "Pipe";
    }
    return "";
}

const char *nameOf(WorkFile f)
{
    switch (f) {
    case WorkFile::Unedited: return "Unedited";
    case WorkFile::Handle: return "Handle";
    case WorkFile::Show: return "Show";
    }
    return "";
}

const char *nameOf(Moment m)
{
    switch (m) {
    case Moment::BeforeSet: return "BeforeSet";
    case Moment::BeforeCorrection: return "BeforeCorrection";
    case Moment::BeforeViews: return "BeforeViews";
    }
    return "";
}

using PlantCase = std::tuple<Plant, WorkFile, Moment>;

// Encodes at quality 90 into memory, so the victim's exact bytes are known and can be compared
// byte for byte afterwards.
QByteArray jpegOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "jpg", 90);
    return bytes;
}

// Samples only the centre pixel. The thresholds tell the blue page (30, 60, 200) from the red
// victim (220, 30, 30) with room for JPEG loss.
bool isBlue(const QImage *image)
{
    const QRgb centre = image->pixel(image->width() / 2, image->height() / 2);
    return qBlue(centre) > 150 && qRed(centre) < 80;
}

class PlantedWorkFiles : public PageFixture, public ::testing::WithParamInterface<PlantCase> {
protected:
    // The chmod sets mode 0777 exactly, whatever the process umask let mkpath create. The red
    // victim is then written under root(), where every link will point.
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(workFolder()));
        ASSERT_EQ(chmod(QFile::encodeName(workFolder()).constData(), 0777), 0);
        QFile victim(victimFile());
        ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
        victim.write(m_victimBytes);
    }

    // Every symbolic and hard link points here; at the end its bytes must still be m_victimBytes.
    QString victimFile() const { return root() + "victim.jpg"; }
    // Target of the dangling link; it is never created, so a write through that link would make it
    // appear.
    QString nowhere() const { return root() + "nowhere"; }
    // A victim that cannot be opened reads as an empty array, which also fails the comparison with
    // m_victimBytes.
    QByteArray victimNow() const
    {
        QFile victim(victimFile());
        return victim.open(QIODevice::ReadOnly) ? victim.readAll() : QByteArray();
    }

    static QString pathOf(const ScanImage &page, WorkFile file)
    {
        switch (file) {
        case WorkFile::Unedited: return page.originalFile();
        case WorkFile::Handle: return page.handleFile();
        case WorkFile::Show: return page.showFile();
        }
        return QString();
    }

    // Puts the planted kind at `path` in place of what is there.
    void plantAt(const QString &path) const
    {
        // symlink, link and mkfifo all fail when the name is taken, so whatever is there is
        // removed first; when nothing is there yet, the remove simply fails.
        QFile::remove(path);
        const QByteArray name = QFile::encodeName(path);
        // The kind comes from the test parameter. A failed ASSERT here returns only from plantAt,
        // not from the test.
        switch (std::get<Plant>(GetParam())) {
        case Plant::SymbolicLink:
            ASSERT_EQ(symlink(QFile::encodeName(victimFile()).constData(), name.constData()), 0);
            break;
        case Plant::HardLink:
            // With a hard link the name is the victim itself, so any write in place at that name
            // would change the victim.
            ASSERT_EQ(link(QFile::encodeName(victimFile()).constData(), name.constData()), 0);
            break;
        case Plant::DanglingLink:
            ASSERT_EQ(symlink(QFile::encodeName(nowhere()).constData(), name.constData()), 0);
            break;
        case Plant::Pipe:
            ASSERT_EQ(mkfifo(name.constData(), 0666), 0);
            break;
        }
    }

    // Built when the fixture is constructed, so it is ready before SetUp writes it.
    const QByteArray m_victimBytes = jpegOf(TestPages::blank(64, 48, 100, qRgb(220, 30, 30)));
};

TEST_P(PlantedWorkFiles, AreReplacedAndNeverHoldTheCall)
{
    const auto [plant, file, moment] = GetParam();
    // The page has no image yet, but it already reports the names it plans to use, so a BeforeSet
    // plant lands on them.
    ScanImage page(pageFolder());
    if (moment == Moment::BeforeSet)
        plantAt(pathOf(page, file));
    QImage image = TestPages::blank(64, 48, 100, qRgb(30, 60, 200));
    // Resolution 100 and quality 90; this writes the three work files.
    page.setImage(&image, 100, 90);
    if (moment == Moment::BeforeCorrection)
        plantAt(pathOf(page, file));
    // Both corrections work from the unedited file, which is why a plant there before them
    // matters.
    page.rote90Right();
    page.setContract(10);
    if (moment == Moment::BeforeViews)
        plantAt(pathOf(page, file));
    page.setShowSize(158, 224, true);
    std::unique_ptr<QImage> saved(page.getSaveImage(color_full));
    std::unique_ptr<QImage> shown(page.getShowImage(color_full));

    // These two checks hold for every one of the cases: nothing was written through a link and the
    // dangling link's target was never made.
    EXPECT_EQ(victimNow(), m_victimBytes);
    EXPECT_FALSE(QFile::exists(nowhere()));
    // A view read from a planted name has nothing to show, and a correction
    // that finds no unedited page keeps the views it made before. Only a
    // hard link is read: it makes the victim the file at the name.
    const bool planted[] = {
        (moment == Moment::BeforeViews && file == WorkFile::Handle) ||
            (moment == Moment::BeforeCorrection && file == WorkFile::Unedited),
        (moment == Moment::BeforeViews && file == WorkFile::Show) ||
            (moment == Moment::BeforeCorrection && file == WorkFile::Unedited),
    };
    // The first view comes from the handle file and the second from the show file, matching the
    // order of planted.
    const QImage *views[] = {saved.get(), shown.get()};
    for (int v = 0; v < 2; ++v) {
        // A hard link makes the red victim the file at the name, so such a view is neither empty
        // nor blue and is not checked.
        if (planted[v] && plant == Plant::HardLink)
            continue;
        // For example, a pipe at Unedited before the correction marks both views as planted, yet
        // the moment is not BeforeViews, so both must still be blue.
        if (planted[v] && moment == Moment::BeforeViews)
            EXPECT_EQ(views[v], nullptr) << "view " << v;
        else
            EXPECT_TRUE(views[v] != nullptr && isBlue(views[v])) << "view " << v;
    }
}

// Combine gives 4 x 3 x 3 = 36 cases, named like PipeAtShowBeforeViews.
INSTANTIATE_TEST_SUITE_P(
    WorkFolder, PlantedWorkFiles,
    ::testing::Combine(::testing::Values(Plant::SymbolicLink, Plant::HardLink, Plant::DanglingLink, Plant::Pipe),
                       ::testing::Values(WorkFile::Unedited, WorkFile::Handle, WorkFile::Show),
                       ::testing::Values(Moment::BeforeSet, Moment::BeforeCorrection, Moment::BeforeViews)),
    [](const ::testing::TestParamInfo<PlantCase> &info) {
        return std::string(nameOf(std::get<Plant>(info.param))) + "At" + nameOf(std::get<WorkFile>(info.param)) +
               nameOf(std::get<Moment>(info.param));
    });

} // namespace
