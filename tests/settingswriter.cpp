// The settings writer the kill runs end at random moments, and the other program of the
// write-failure suite.
//   settingswriter write PATH [PROGRESS]    writes set A, B, A, ... of settingssets.h into the
//       file at PATH, each in one batch, until it is ended; after the first, prints
//       "written PID" (the system's process id) and, when given, puts that line into PROGRESS
//   settingswriter write-one-by-one PATH    the same, each value a write of its own
//   settingswriter check [-o RESULTS] PATH...   for each file "PATH: A", "PATH: B" or
//       "PATH: torn" (with what it holds), on standard output or into RESULTS; exits 1 unless
//       every file holds one set whole
//   settingswriter hold PATH                (Windows) holds the file open as another program
//       might: others may read it but neither write nor delete it; prints "held", lets it go
//       when standard input ends
#include "settingssets.h"

#include "platform/system/failure.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

void announce(const QString &progressPath)
{
    const QByteArray line
        = "written " + QByteArray::number(QCoreApplication::applicationPid()) + '\n';
    std::fputs(line.constData(), stdout);
    std::fflush(stdout);
    if (progressPath.isEmpty())
        return;
    QFile progress(progressPath);
    if (progress.open(QIODevice::WriteOnly))
        progress.write(line);
}

int writeForever(const QString &path, const QString &progressPath, bool oneByOne)
{
    SettingsFile file(path);
    for (quint64 round = 0;; ++round) {
        SettingsSets::write(file, int(round % 2), oneByOne);
        if (round == 0)
            announce(progressPath);
    }
}

int check(QStringList paths)
{
    // A console program's redirected output does not all arrive through Wine: a file of its own.
    QFile results;
    if (paths.size() > 2 && paths.first() == QLatin1String("-o")) {
        results.setFileName(paths.at(1));
        paths = paths.mid(2);
    }
    if (results.fileName().isEmpty() ? !results.open(stdout, QIODevice::WriteOnly)
                                     : !results.open(QIODevice::WriteOnly))
        return 2;
    const QList<QByteArray> expected = SettingsSets::expectedFiles();
    bool allWhole = true;
    for (const QString &path : paths) {
        const QByteArray bytes = readAll(path);
        const int set = SettingsSets::wholeSet(bytes, expected);
        // The program's own reading agrees: every value of that set, none of the other.
        bool readsWhole = set >= 0;
        const SettingsFile file(path);
        for (const SettingsSets::Value &v : SettingsSets::values(qMax(set, 0)))
            readsWhole = readsWhole && file.readString(v.section, v.key, QString()) == v.value;
        if (readsWhole) {
            results.write(path.toUtf8() + (set == 0 ? ": A\n" : ": B\n"));
        } else {
            allWhole = false;
            results.write(path.toUtf8() + ": torn (" + QByteArray::number(bytes.size())
                          + " bytes: " + bytes.left(80).toPercentEncoding(" =[]") + ")\n");
        }
    }
    return allWhole ? 0 : 1;
}

int hold(const QString &path)
{
#ifdef Q_OS_WIN
    HANDLE file
        = CreateFileW(reinterpret_cast<const wchar_t *>(path.utf16()), GENERIC_READ,
                      FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    std::fputs("held\n", stdout);
    std::fflush(stdout);
    while (std::getchar() != EOF) { }
    CloseHandle(file);
    return 0;
#else
    Q_UNUSED(path);
    return 2; // no lock another program must respect
#endif
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    const QString command = arguments.value(0);
    try {
        if ((command == QLatin1String("write") || command == QLatin1String("write-one-by-one"))
            && arguments.size() >= 2)
            return writeForever(arguments.at(1), arguments.value(2),
                                command == QLatin1String("write-one-by-one"));
        if (command == QLatin1String("check") && arguments.size() >= 2)
            return check(arguments.mid(1));
        if (command == QLatin1String("hold") && arguments.size() == 2)
            return hold(arguments.at(1));
    } catch (const Failure &failure) {
        std::fprintf(stderr, "settingswriter: %s\n", qPrintable(failure.message));
        return 1;
    }
    std::fputs("usage: settingswriter write|write-one-by-one PATH [PROGRESS] | check PATH... | "
               "hold PATH\n",
               stderr);
    return 2;
}
