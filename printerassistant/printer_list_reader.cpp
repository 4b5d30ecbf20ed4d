#include "printer_list_reader.h"

#include "ini_settings_text.h"
#include "printer_files.h"
#include "regular_file.h"

#include <QFileInfo>
#include <QTextCodec>

#include <algorithm>

namespace {

// Far above the list of kMaxListedPrinters printers.
constexpr qint64 kMaxPrinterListBytes = 16 * 1024 * 1024;

// The groups named "printer_<n>" (n a decimal index), the records the file holds.
int PrinterGroupCount(const QMap<QString, QVariant>& settings)
{
    const QLatin1String prefix(printer_files::kPrinterGroupPrefix);
    int count = 0;
    for (const QString& group : TopLevelGroups(settings)) {
        if (!group.startsWith(prefix))
            continue;
        bool isNumber = false;
        const int index = group.mid(prefix.size()).toInt(&isNumber);
        if (isNumber && index >= 0 && group == printer_files::PrinterGroup(index))
            ++count;
    }
    return count;
}

}  // namespace

QList<stPrinterInfo> GetPrinterInfo(const QString& installRoot)
{
    using namespace printer_files;

    QList<stPrinterInfo> printers;
    const QString path = PrinterListPath(installRoot);
    if (!QFileInfo::exists(path))
        return printers;

    // The file as it is now, read in one go and parsed here: QSettings would
    // hand back its own earlier copy of a list rewritten at the same size
    // within one tick of the clock.
    QByteArray text;
    if (!ReadRegularFile(path, kMaxPrinterListBytes, text))
        return printers;
    const QMap<QString, QVariant> settings = ReadIniSettings(text, QTextCodec::codecForName(kPrinterListCodec));
    const auto value = [&settings](const QString& group, const char* key) {
        return settings.value(group + QLatin1Char('/') + QLatin1String(key));
    };
    const int count = value(QLatin1String(kMainGroup), kCountKey).toInt();
    const int taken = std::min({count, PrinterGroupCount(settings), kMaxListedPrinters});

    for (int i = 0; i < taken; ++i) {
        stPrinterInfo info;
        InitStPrinterInfo(info);
        const QString group = PrinterGroup(i);
        info.strName = value(group, kNameKey).toString();
        info.strModel = value(group, kModelKey).toString();
        info.iConnectType = value(group, kConnectTypeKey).toInt();
        info.strPort = value(group, kPortKey).toString();
        info.strURI = value(group, kUriKey).toString();
        printers.append(info);
    }
    return printers;
}
