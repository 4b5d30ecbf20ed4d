// Saving the scanned pages: Save, Save As, the save folder and its check,
// and the file name made by the naming rule.

#include "mainwindow.h"

#include "save_folder.h"
#include "ui_mainwindow.h"
#include "utils.h"

#include <QDebug>
#include <QFileDialog>
#include <QMessageBox>
#include <QRegExp>

namespace {

// The stream suffixes a user may have typed, taken out of the file name
// only: the folders of the path keep their names.
QString withoutStreamSuffixes(const QString &path)
{
    const int nameStart = path.lastIndexOf(QLatin1Char('/')) + 1;
    QString name = path.mid(nameStart);
    name.remove(QRegExp(QStringLiteral("_(color|gray|mono|color_d*|gray_d*|mono_d*)")));
    return path.left(nameStart) + name;
}

}  // namespace

QString MainWindow::fileNameByRule(const QString &time) const
{
    // The rule comes from the profile every user shares: a rule that would
    // name a file in another folder is no rule.
    QString name = ui->txt_saveFlieName->text();
    if (name.contains(QLatin1Char('/')))
        name = defaultFileRule;
    return name.replace(QStringLiteral("%datetime%"), time);
}

QString MainWindow::saveFolder() const
{
    const QString folder = ui->txt_saveFilePath->text();
    return folder.isEmpty() ? toLocalQString(get_default_vuro_scan_doucments_directory()) : folder;
}

bool MainWindow::verifySaveDir()
{
    // No folder (a new profile's) is the default one, not the root folder
    // that the path "/" + name would give.
    if (ui->txt_saveFilePath->text().isEmpty())
        ui->txt_saveFilePath->setText(saveFolder());
    const QString defaultFolder = toLocalQString(get_default_vuro_scan_doucments_directory());
    // Earlier versions let every user write into the default folder.
    save_folder::withdrawSharedMode(defaultFolder);
    save_folder::makeMissing(ui->txt_saveFilePath->text());
    // The folder may come from the profile every user shares: it counts only
    // when it is the user's own, and the save goes to it with its links
    // resolved, so no other user can send the files elsewhere meanwhile.
    const QString folder = save_folder::usable(ui->txt_saveFilePath->text());
    if (!folder.isEmpty()) {
        ui->txt_saveFilePath->setText(folder);
        return true;
    }
    ui->txt_saveFilePath->setText(defaultFolder);
    saveAdvanceSetting();
    QMessageBox::information(this, tr("path cant reach"), tr("path cant reach,reset save path"), QMessageBox::Ok);
    return false;
}

void MainWindow::chooseSaveFolder()
{
    const QString folder = QFileDialog::getExistingDirectory(
        this, tr("select folder"), toLocalQString(scanProfile.config.save_directory), QFileDialog::ShowDirsOnly);
    if (folder.isEmpty())
        return;
    const QString usable = save_folder::usable(folder);
    if (!usable.isEmpty())
        ui->txt_saveFilePath->setText(usable);
    else
        QMessageBox::information(this, tr("path cant reach"), tr("path cant reach"), QMessageBox::Ok);
}

void MainWindow::on_btn_selectSaveFilePath_clicked()
{
    chooseSaveFolder();
}

void MainWindow::showSaveFinishDialog()
{
    QMessageBox::information(this, tr("Save Finish"), tr("save Finished"), QMessageBox::Ok);
}

void MainWindow::showSaveUnsuccsessDialog()
{
    QMessageBox::warning(this, boxTitle, tr("save unFinished"), QMessageBox::Ok);
}

void MainWindow::on_btn_widget_imageprocess_save_clicked()
{
    if (!verifySaveDir()) {
        // Nothing is saved: the user presses Save again, from the result
        // page (also when this Save came from the keep-scanning question).
        chooseSaveFolder();
        saveAdvanceSetting();
        if (ui->widget_imageProcess->isHidden())
            showScanResultSlot();
        return;
    }
    const QString time = timeText();
    const QString base = ui->txt_saveFilePath->text() + QLatin1Char('/') + fileNameByRule(time);
    const QString fileName = base + QLatin1Char('.') + ui->cbx_saveType->currentText().toLower();
    qDebug() << "save me!" << base;
    emit sigShowDealingDialog();
    finishSave(imageprocess.save(base), fileName, time);
}

void MainWindow::on_btn_widget_imageprocess_saveAs_clicked()
{
    saveFinished = false;
    const QString time = timeText();
    const QString proposal = saveFolder() + QLatin1Char('/') + fileNameByRule(time) +
                             QLatin1Char('.') + ui->cbx_saveType->currentText().toLower();
    const QString path = withoutStreamSuffixes(QFileDialog::getSaveFileName(this, tr("save as"), proposal, QString()));
    emit sigShowDealingDialog();
    if (path.isEmpty()) {
        emit sigHideDealingDialog();
        return;
    }
    qDebug() << "save me!" << path;
    const bool saved = imageprocess.save(path);
    saveFinished = saved;
    finishSave(saved, path, time);
}

void MainWindow::finishSave(bool saved, const QString &fileName, const QString &time)
{
    if (saved) {
        logData = genData(fileName, time, textSaveSuccess);
        showSaveFinishDialog();
        emit sigHideDealingDialog();
        // Writes the record, empties the page list, shows the main page.
        initUIData();
        return;
    }
    // The pages stay for another try; the failure is on record at once.
    logData = genData(fileName, time, textSaveFaile);
    writJsonToLogFile(parseDataToJson(logData));
    showSaveUnsuccsessDialog();
    emit sigHideDealingDialog();
    if (ui->widget_imageProcess->isHidden())
        showScanResultSlot();
}
