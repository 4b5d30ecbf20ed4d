#pragma once

#include "temp_folder.h"
#include "work_files.h"

#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

// A temporary install root for the page model.
class PageFixture : public ::testing::Test {
protected:
    QString root() const { return QString::fromStdString(m_root.dir()); }
    QString workFolder() const { return root() + "scan/tmp/"; }
    // Every entry below the work folder but the folders, as paths from it.
    std::set<std::string> workFiles() const;
    // A private folder below the work folder for pages made without a page
    // list, made at the first call.
    std::shared_ptr<const vuro::work_files::PrivateFolder> pageFolder();

    testsupport::TempFolder m_root;

private:
    std::shared_ptr<const vuro::work_files::PrivateFolder> m_pageFolder;
};

// `page` with a black square of `side` pixels at its top-left corner, inset by `inset`.
QImage withCornerMark(QImage page, int side, int inset);

// The mean gray (0..255) of a rectangle of `image`.
double meanGray(const QImage &image, const QRect &rect);

// A loaded work file, or a null image.
QImage loadJpeg(const QString &path);
