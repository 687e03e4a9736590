// The quote record's writer that the kill runs end at random moments, and the second copy of
// the program writing the same file.
//   recordwriter write PATH FIRST COUNT    adds ticks FIRST, FIRST + 1, ... (COUNT of them, or
//       without end when COUNT is 0) as recordedTick() makes them, a moment apart, printing
//       "added N" after each; a finite run ends as the program does, writing what is queued
#include "recordticks.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5 || args.at(1) != QLatin1String("write"))
        return 2;
    const int first = args.at(3).toInt();
    const int count = args.at(4).toInt();
    QuoteRecord record(args.at(2));
    for (int i = first; count == 0 || i < first + count; ++i) {
        record.add(RecordTicks::tick(i));
        std::printf("added %d\n", i);
        std::fflush(stdout);
        // A hundred times the feed's pace, still a pause for the writer to keep up in on a
        // loaded machine.
        QThread::msleep(20);
    }
    return 0;
}
