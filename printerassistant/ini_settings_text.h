#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariant>

class QTextCodec;

// The values of Qt INI settings text, read as QSettings (IniFormat) reads
// them, keyed "group/key" ("key" for keys outside a group); values are
// decoded with `codec`, keys and group names as Latin-1 with their escapes.
// It reads the bytes it is given: QSettings keeps a process-wide copy of
// every file it has read and reads the file again only when its size or
// modification time changed, so it hands out a file rewritten within one
// tick of the clock at the same size as it was before.
QMap<QString, QVariant> ReadIniSettings(const QByteArray& text, QTextCodec* codec);

// The groups at the top of the keys (QSettings::childGroups of the root).
QStringList TopLevelGroups(const QMap<QString, QVariant>& settings);
