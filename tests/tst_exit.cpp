// The settings and notes files as the program reads them at start-up and saves them on exit:
// the first run, round trips, the order of the exit command and each way it can fail.
#include "platform/desktop/errorbox.h"
#include "platform/desktop/placement.h"
#include "platform/system/switchtimer.h"
#include "platform/system/system.h"
#include "portal/core/notescodec.h"
#include "tests/testfiles.h"
#include "tests/windowfixture.h"
#include "ticker/core/docking.h"
#include "ticker/stripwindow.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <cerrno>
#ifndef Q_OS_WIN
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// The system's words for error \a code, as an error box ends them.
QString reason(int code)
{
    QString text = System::errorText(code).trimmed();
    while (text.endsWith(u'.'))
        text.chop(1);
    return text;
}

bool run(const QString &program, const QStringList &arguments)
{
    return QProcess::execute(program, arguments) == 0;
}

} // namespace

class TestExit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void firstRunWithNeitherFile();
    void tickedBoxSuppressesNextOpening();
    void settingsWriteKeepsOtherLines();
    void notesRoundTrip_data();
    void notesRoundTrip();
    void emptyNotesFileEmptiesPanel();
    void settingsWriteFailsFirst();
    void notesPathIsFolder();
    void undecodableNotesAreKept();
    void hugeNotesFileIsNotRead();
    void notesReachThePanelWhenItOpens();
    void closingStripSaves();
    void closingStripFailedSaveKeepsIt();
    void systemQuitRequestSaves();
    void stripPlaceKept_data();
    void stripPlaceKept();
    void strangeStripPlaceIgnored_data();
    void strangeStripPlaceIgnored();
    void exitCommandEndsLoopWithoutClosing();
    void typedCharactersKept();
    void fullDiskKeepsOldNotes();
    void readOnlyFolderKeepsOldFiles();

private:
    void startProgram() { m_fx.startProgram(); }
    QString path(const QString &name) const { return m_fx.path(name); }
    bool mountTmpfs(const QString &options);

    WindowFixture m_fx;
    QString m_mounted;
};

void TestExit::init()
{
    m_fx.setUp();
}

void TestExit::cleanup()
{
    m_fx.stopProgram();
    if (!m_mounted.isEmpty()) {
        run(u"umount"_s, {m_mounted});
        m_mounted.clear();
    }
    m_fx.tearDown();
}

bool TestExit::mountTmpfs(const QString &options)
{
#ifdef Q_OS_WIN
    Q_UNUSED(options);
    return false;
#else
    if (geteuid() != 0)
        return false;
    if (!run(u"mount"_s, {u"-t"_s, u"tmpfs"_s, u"-o"_s, options, u"tmpfs"_s, m_fx.folder->path()}))
        return false;
    m_mounted = m_fx.folder->path();
    return true;
#endif
}

void TestExit::firstRunWithNeitherFile()
{
    startProgram();
    QVERIFY(!part<QCheckBox>(m_fx.portal(), u"staysClosedBox"_s)->isChecked());
    QCOMPARE(m_fx.portal()->notesText(), PortalWindow::defaultNotes());
    QVERIFY(!QFile::exists(path(u"GoldCfg.ini"_s))); // reading never creates it
    m_fx.app->saveSettingsAndNotes();
    QCOMPARE(readAll(path(u"GoldCfg.ini"_s)), QByteArray("[ShowForm]\r\nShow=0\r\n"));
    QCOMPARE(readAll(path(u"tarvo.txt"_s)), NotesCodec::encode(PortalWindow::defaultNotes()));
    // Under a Chinese code page (or off Windows) the first text fits it: no mark.
    bool fits = false;
    System::toAnsi(PortalWindow::defaultNotes(), &fits);
    QCOMPARE(readAll(path(u"tarvo.txt"_s)).startsWith("\xEF\xBB\xBF"), !fits);
    QVERIFY(readAll(path(u"tarvo.txt"_s)).endsWith("\r\n"));
    QVERIFY(!m_fx.app->settings().isFileOpen()); // released by the exit command
    QVERIFY(m_fx.boxes.isEmpty());
}

void TestExit::tickedBoxSuppressesNextOpening()
{
    startProgram();
    part<QCheckBox>(m_fx.portal(), u"staysClosedBox"_s)->setChecked(true);
    m_fx.app->saveSettingsAndNotes();
    QCOMPARE(readAll(path(u"GoldCfg.ini"_s)), QByteArray("[ShowForm]\r\nShow=1\r\n"));

    startProgram();
    QVERIFY(part<QCheckBox>(m_fx.portal(), u"staysClosedBox"_s)->isChecked());
    m_fx.app->openPortalAfterStart();
    QVERIFY(!m_fx.portal()->isVisible());
}

void TestExit::settingsWriteKeepsOtherLines()
{
    QVERIFY(writeAll(path(u"GoldCfg.ini"_s),
                     "; my settings\r\n[Other]\r\nA = b\r\n\r\n[showform]\r\n  show = \"1\" \r\n"
                     "# note\r\n[Last]\nZ=1"));
    startProgram();
    QVERIFY(part<QCheckBox>(m_fx.portal(), u"staysClosedBox"_s)->isChecked());
    part<QCheckBox>(m_fx.portal(), u"staysClosedBox"_s)->setChecked(false);
    m_fx.app->saveSettingsAndNotes();
#ifdef Q_OS_WIN
    // The system's own functions may write the other lines anew (Wine does); what they say
    // must stay.
    const QString ini = path(u"GoldCfg.ini"_s);
    QCOMPARE(System::profileString(ini, u"showform"_s, u"show"_s, {}), u"0"_s);
    QCOMPARE(System::profileString(ini, u"Other"_s, u"A"_s, {}), u"b"_s);
    QCOMPARE(System::profileString(ini, u"Last"_s, u"Z"_s, {}), u"1"_s);
    QVERIFY(readAll(ini).startsWith("; my settings\r\n[Other]\r\n"));
#else
    QCOMPARE(readAll(path(u"GoldCfg.ini"_s)),
             QByteArray("; my settings\r\n[Other]\r\nA = b\r\n\r\n[showform]\r\nshow=0\r\n"
                        "# note\r\n[Last]\nZ=1"));
#endif
}

void TestExit::notesRoundTrip_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("panel");
    QTest::newRow("UTF-16 LE mark, LF breaks") << QByteArray("\xFF\xFE"
                                                             "a\0\n\0b\0",
                                                             8)
                                               << u"a\r\nb"_s;
    QTest::newRow("UTF-16 BE mark, CR breaks")
        << QByteArray("\xFE\xFF\0a\0\r\0b", 8) << u"a\r\nb"_s;
    QTest::newRow("UTF-8 mark, mixed breaks") << QByteArray("\xEF\xBB\xBF"
                                                            "买入\r\n卖出\r止损\n")
                                              << u"买入\r\n卖出\r\n止损\r\n"_s;
    QTest::newRow("no mark, locale text") << QByteArray("plan\nstop") << u"plan\r\nstop"_s;
    QTest::newRow("a mark alone") << QByteArray("\xEF\xBB\xBF") << QString();
}

void TestExit::notesRoundTrip()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, panel);
    QVERIFY(writeAll(path(u"tarvo.txt"_s), file));
    startProgram();
    QCOMPARE(m_fx.portal()->notesText(), panel);
    m_fx.app->saveSettingsAndNotes();
    // Written back in the code page, CR LF between lines, no mark.
    QCOMPARE(readAll(path(u"tarvo.txt"_s)), NotesCodec::encode(panel));
    QVERIFY(m_fx.boxes.isEmpty());
}

void TestExit::emptyNotesFileEmptiesPanel()
{
    QVERIFY(writeAll(path(u"tarvo.txt"_s), {}));
    startProgram();
    QCOMPARE(m_fx.portal()->notesText(), QString());
    m_fx.app->saveSettingsAndNotes();
    QCOMPARE(QFileInfo(path(u"tarvo.txt"_s)).size(), 0);
}

void TestExit::settingsWriteFailsFirst()
{
    QVERIFY(QDir(m_fx.folder->path()).mkdir(u"GoldCfg.ini"_s));
    QVERIFY(writeAll(path(u"tarvo.txt"_s), "old notes"));
    startProgram();
    m_fx.typeNotes(u"new notes"_s);
    for (int attempt = 0; attempt < 2; ++attempt) {
        ErrorBox::run([this] { m_fx.app->exitProgram(); });
        QCOMPARE(m_fx.boxes.size(), attempt + 1);
        QCOMPARE(m_fx.boxes.last(), u"Unable to write to %1."_s.arg(path(u"GoldCfg.ini"_s)));
        QVERIFY(m_fx.app->settings().isFileOpen()); // stays open; the command can be chosen again
        QCOMPARE(readAll(path(u"tarvo.txt"_s)), QByteArray("old notes")); // not saved
    }
}

void TestExit::notesPathIsFolder()
{
    QVERIFY(QDir(m_fx.folder->path()).mkdir(u"tarvo.txt"_s));
    startProgram();
    ErrorBox::run([this] { m_fx.app->exitProgram(); });
    QCOMPARE(m_fx.boxes,
             QStringList {u"Cannot create file \"%1\". %2."_s.arg(
                 path(u"tarvo.txt"_s), reason(System::directoryErrorCode()))});
    QCOMPARE(readAll(path(u"GoldCfg.ini"_s)), QByteArray("[ShowForm]\r\nShow=0\r\n"));
    QVERIFY(!m_fx.app->settings().isFileOpen());
    // A repeated command makes a new settings object and fails at the same step.
    ErrorBox::run([this] { m_fx.app->exitProgram(); });
    QCOMPARE(m_fx.boxes.size(), 2);
}

void TestExit::undecodableNotesAreKept()
{
    const QByteArray original("\xEF\xBB\xBF"
                              "keep \xFF\xFE this");
    QVERIFY(writeAll(path(u"tarvo.txt"_s), original));
    startProgram();
    QCOMPARE(m_fx.boxes.size(), 1); // told at start-up
    QVERIFY(m_fx.boxes[0].contains(path(u"tarvo.txt"_s)));
    m_fx.typeNotes(u"typed today"_s);
    // By the time the user is told, both the old and the new notes are on disk: a program
    // killed while the box is open loses nothing.
    QByteArray savedWhenTold;
    QByteArray keptWhenTold;
    ErrorBox::setPresenter([&](const QString &, const QString &text) {
        m_fx.boxes << text;
        savedWhenTold = readAll(path(u"tarvo.txt"_s));
        keptWhenTold = readAll(path(u"tarvo.unread.txt"_s));
    });
    m_fx.app->saveSettingsAndNotes();
    QCOMPARE(savedWhenTold, QByteArray("typed today"));
    QCOMPARE(keptWhenTold, original);
    QCOMPARE(readAll(path(u"tarvo.txt"_s)), QByteArray("typed today"));
    QCOMPARE(readAll(path(u"tarvo.unread.txt"_s)), original);
    QCOMPARE(m_fx.boxes.size(), 2); // and told where the old file went
    QVERIFY(m_fx.boxes[1].contains(path(u"tarvo.unread.txt"_s)));
}

void TestExit::hugeNotesFileIsNotRead()
{
    // Years of notes, or a wrong file: four gigabytes that take no disk space.
    {
        QFile notes(path(u"tarvo.txt"_s));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        QVERIFY(notes.resize(qint64(4) * 1024 * 1024 * 1024));
    }
    startProgram();
    QCOMPARE(m_fx.boxes,
             QStringList {u"Cannot open file \"%1\". %2."_s.arg(
                 path(u"tarvo.txt"_s), reason(System::fileTooLargeErrorCode()))});
    QCOMPARE(m_fx.portal()->notesText(), PortalWindow::defaultNotes());
    m_fx.typeNotes(u"new plan"_s);
    m_fx.app->saveSettingsAndNotes();
    QCOMPARE(readAll(path(u"tarvo.txt"_s)), QByteArray("new plan"));
    QCOMPARE(QFileInfo(path(u"tarvo.unread.txt"_s)).size(), qint64(4) * 1024 * 1024 * 1024);
}

void TestExit::notesReachThePanelWhenItOpens()
{
    // One long line is costly to lay out; nothing of it is done before the panel opens.
    const QByteArray line(2 * 1024 * 1024, 'n');
    QVERIFY(writeAll(path(u"tarvo.txt"_s), line));
    startProgram();
    QVERIFY(part<QPlainTextEdit>(m_fx.portal(), u"notesPanel"_s)->document()->characterCount()
            < 1000);
    QCOMPARE(m_fx.portal()->notesText(), QString::fromLatin1(line));
    m_fx.portal()->showNotes();
    QCOMPARE(part<QPlainTextEdit>(m_fx.portal(), u"notesPanel"_s)->toPlainText(),
             QString::fromLatin1(line));
    QCOMPARE(m_fx.portal()->notesText(), QString::fromLatin1(line));
}

void TestExit::closingStripSaves()
{
    startProgram();
    part<QCheckBox>(m_fx.portal(), u"staysClosedBox"_s)->setChecked(true);
    m_fx.typeNotes(u"typed since start-up"_s);
    m_fx.strip()->show();
    m_fx.strip()->close();
    const QPoint centred = m_fx.strip()->geometry().topLeft();
    QCOMPARE(
        readAll(path(u"GoldCfg.ini"_s)),
        u"[ShowForm]\r\nShow=1\r\n[Strip]\r\nLeft=%1\r\nTop=%2\r\nEdges=\r\n"_s.arg(centred.x())
            .arg(centred.y())
            .toLatin1());
    QCOMPARE(readAll(path(u"tarvo.txt"_s)), QByteArray("typed since start-up"));
}

// The save fails: the program goes on, and so does the strip, where it was.
void TestExit::closingStripFailedSaveKeepsIt()
{
    QVERIFY(QDir(m_fx.folder->path()).mkdir(u"tarvo.txt"_s));
    startProgram();
    StripWindow *strip = m_fx.strip();
    strip->show();
    const QRect shown = strip->geometry();
    QVERIFY(!strip->close());
    QCOMPARE(m_fx.boxes.size(), 1);
    QVERIFY(strip->isVisible());
    QCOMPARE(strip->geometry(), shown);
}

// The system asks the program to end (Qt's quit request): the exit command runs, once.
void TestExit::systemQuitRequestSaves()
{
    startProgram();
    m_fx.typeNotes(u"typed before the request"_s);
    m_fx.strip()->show();
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
    QVERIFY(!quit.isAccepted()); // Qt closes no window itself
    QVERIFY(m_fx.strip()->isVisible());
    QCOMPARE(readAll(path(u"tarvo.txt"_s)), QByteArray("typed before the request"));
    QVERIFY(readAll(path(u"GoldCfg.ini"_s)).startsWith("[ShowForm]\r\nShow=0\r\n[Strip]\r\n"));
    QVERIFY(m_fx.boxes.isEmpty());
}

void TestExit::stripPlaceKept_data()
{
    QTest::addColumn<QPoint>("dropAt"); // from the screen's top-left
    QTest::addColumn<QString>("edges");
    QTest::newRow("free") << QPoint(120, 90) << QString();
    QTest::newRow("docked at the right edge") << QPoint(5000, 90) << u"R"_s;
    QTest::newRow("docked in the bottom-left corner") << QPoint(-50, 5000) << u"LB"_s;
}

// Dropped, hidden to its sliver where docked, and kept by the exit command; the next start
// shows it where it was left, docked again.
void TestExit::stripPlaceKept()
{
    QFETCH(QPoint, dropAt);
    QFETCH(QString, edges);
    startProgram();
    StripWindow *strip = m_fx.strip();
    strip->show();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QRect proposed(screen.topLeft() + dropAt, strip->size());
    strip->mover().clampMove(proposed);
    strip->setGeometry(proposed);
    const QPoint shown = proposed.topLeft();
    m_fx.fakeDesktop().pointerAt = QPoint(-10000, -10000);
    strip->mover().pollDocking();
    QCOMPARE(strip->geometry().topLeft() != shown, !edges.isEmpty()); // hidden when docked
    ErrorBox::run([this] { m_fx.app->exitProgram(); });
    QVERIFY(m_fx.boxes.isEmpty());
    const QString ini = QString::fromLatin1(readAll(path(u"GoldCfg.ini"_s)));
    QVERIFY2(
        ini.endsWith(
            u"[Strip]\r\nLeft=%1\r\nTop=%2\r\nEdges=%3\r\n"_s.arg(shown.x()).arg(shown.y()).arg(
                edges)),
        qPrintable(ini));

    startProgram();
    m_fx.strip()->show();
    QCOMPARE(m_fx.strip()->geometry().topLeft(), shown);
    QCOMPARE(Docking::edgeLetters(m_fx.strip()->mover().dockedEdges()), edges);
    QCOMPARE(part<SwitchTimer>(m_fx.strip(), u"dockPollTimer"_s)->enabled(), !edges.isEmpty());
}

void TestExit::strangeStripPlaceIgnored_data()
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QString right = QString::number(screen.right() + 1 - 286);
    QTest::addColumn<QByteArray>("strip");
    QTest::newRow("a word for a number") << QByteArray("Left=ten\r\nTop=40\r\nEdges=\r\n");
    QTest::newRow("no top") << QByteArray("Left=10\r\nEdges=\r\n");
    QTest::newRow("off every screen") << QByteArray("Left=-9000\r\nTop=40\r\nEdges=\r\n");
    QTest::newRow("half off the screen") << QByteArray("Left=-100\r\nTop=40\r\nEdges=\r\n");
    QTest::newRow("an edge it does not touch") << QByteArray("Left=100\r\nTop=40\r\nEdges=R\r\n");
    QTest::newRow("an edge letter that is none")
        << ("Left=" + right.toLatin1() + "\r\nTop=40\r\nEdges=RX\r\n");
}

// A place edited by hand that makes no sense is ignored: the strip starts centred.
void TestExit::strangeStripPlaceIgnored()
{
    QFETCH(QByteArray, strip);
    QVERIFY(writeAll(path(u"GoldCfg.ini"_s), "[Strip]\r\n" + strip));
    startProgram();
    m_fx.strip()->show();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QCOMPARE(m_fx.strip()->geometry().topLeft(), Placement::centred(screen, QSize(286, 31)));
    QVERIFY(!m_fx.strip()->mover().dockedEdges());
    QVERIFY(m_fx.boxes.isEmpty());
}

void TestExit::exitCommandEndsLoopWithoutClosing()
{
    startProgram();
    m_fx.portal()->showPortal();
    m_fx.typeNotes(u"plan"_s);
    int ran = 0;
    QTimer::singleShot(0, m_fx.strip(), [&] {
        ++ran;
        ErrorBox::run([this] { m_fx.app->exitProgram(); });
    });
    // A stray refresh would not end the loop: only the exit command does.
    QCOMPARE(QCoreApplication::exec(), 0);
    QCOMPARE(ran, 1);
    QCOMPARE(readAll(path(u"tarvo.txt"_s)), QByteArray("plan"));
    QVERIFY(m_fx.portal()->isVisible()); // no close handler ran on the way out
    QVERIFY(m_fx.boxes.isEmpty());
}

void TestExit::typedCharactersKept()
{
    startProgram();
    const QString typed = u"止损\u00A0820\u2028目标 900\n"_s;
    m_fx.typeNotes(typed);
    QCOMPARE(m_fx.portal()->notesText(), u"止损\u00A0820\u2028目标 900\r\n"_s);
}

void TestExit::fullDiskKeepsOldNotes()
{
    if (!mountTmpfs(u"size=64k"_s))
        QSKIP("needs root to mount a small tmpfs as a full disk");
    System::setExecutableFolderForTesting(m_fx.folder->path() + u'/');
    QVERIFY(writeAll(path(u"tarvo.txt"_s), "old notes"));
    startProgram();
    m_fx.typeNotes(QString(200 * 1024, u'x'));
    ErrorBox::run([this] { m_fx.app->exitProgram(); });
    QCOMPARE(m_fx.boxes, QStringList {u"Stream write error."_s});
    QCOMPARE(readAll(path(u"tarvo.txt"_s)), QByteArray("old notes"));
    // No half file left behind; the quote record beside them is open still.
    QStringList left = QDir(m_fx.folder->path()).entryList(QDir::Files | QDir::NoDotAndDotDot);
    left.removeIf([](const QString &name) { return name.startsWith(u"GoldHistory.db"_s); });
    QCOMPARE(left, QStringList({u"GoldCfg.ini"_s, u"tarvo.txt"_s}));
}

void TestExit::readOnlyFolderKeepsOldFiles()
{
    if (!mountTmpfs(u"size=1m"_s))
        QSKIP("needs root to mount a tmpfs that can be made read-only");
    QVERIFY(writeAll(path(u"GoldCfg.ini"_s), "[ShowForm]\r\nShow=1\r\n"));
    QVERIFY(writeAll(path(u"tarvo.txt"_s), "old notes"));
    QVERIFY(run(u"mount"_s, {u"-o"_s, u"remount,ro"_s, m_fx.folder->path()}));
    startProgram();
    part<QCheckBox>(m_fx.portal(), u"staysClosedBox"_s)->setChecked(false);
    ErrorBox::run([this] { m_fx.app->exitProgram(); });
    QCOMPARE(m_fx.boxes, QStringList {u"Unable to write to %1."_s.arg(path(u"GoldCfg.ini"_s))});
    QCOMPARE(readAll(path(u"GoldCfg.ini"_s)), QByteArray("[ShowForm]\r\nShow=1\r\n"));
    QCOMPARE(readAll(path(u"tarvo.txt"_s)), QByteArray("old notes"));
}

QTEST_MAIN(TestExit)
#include "tst_exit.moc"
