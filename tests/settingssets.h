#pragma once

// Two full sets of settings values for the runs that end a writer at random moments: the file
// it writes must hold one of them whole, never a part of one, a mix of both or nothing.

#include "settings/settingsfile.h"
#include "testfiles.h"

#include <QList>
#include <QString>
#include <QTemporaryDir>

namespace SettingsSets {

struct Value
{
    QString section;
    QString key;
    QString value;
};

/// Set 0 ("A") or set 1 ("B"): 30 keys in three sections, each value naming its set.
inline QList<Value> values(int set)
{
    QList<Value> values;
    for (int s = 1; s <= 3; ++s) {
        for (int k = 1; k <= 10; ++k) {
            const QString section = QStringLiteral("Set%1").arg(s);
            const QString key = QStringLiteral("Key%1").arg(k, 2, 10, QLatin1Char('0'));
            // Of other lengths, so that no cut of one file has the other's size.
            const QString padding(set == 0 ? 40 : 64,
                                  set == 0 ? QLatin1Char('a') : QLatin1Char('b'));
            values.append({section, key,
                           QStringLiteral("%1 %2 %3 %4")
                               .arg(set == 0 ? QStringLiteral("alpha") : QStringLiteral("bravo"),
                                    section, key, padding)});
        }
    }
    return values;
}

/// Writes \a set into \a file in one batch, or each value on its own (\a oneByOne).
inline void write(SettingsFile &file, int set, bool oneByOne = false)
{
    const QList<Value> all = values(set);
    if (oneByOne) {
        for (const Value &v : all)
            file.writeString(v.section, v.key, v.value);
        return;
    }
    SettingsFile::Batch batch(file);
    for (const Value &v : all)
        file.writeString(v.section, v.key, v.value);
    batch.commit();
}

/// The file's bytes holding set 0 and set 1, as the writer leaves them (set 0 first, into a new
/// file, then the sets in turn over it).
inline QList<QByteArray> expectedFiles()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("GoldCfg.ini"));
    QList<QByteArray> files;
    SettingsFile file(path);
    write(file, 0);
    files.append(readAll(path));
    write(file, 1);
    files.append(readAll(path));
    return files;
}

/// 0 or 1: the set \a bytes hold whole; -1 for anything else.
inline int wholeSet(const QByteArray &bytes, const QList<QByteArray> &expected)
{
    return int(expected.indexOf(bytes));
}

} // namespace SettingsSets
