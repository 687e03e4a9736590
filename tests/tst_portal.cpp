// The portal window: the addresses it opens, its two views, hover colours, hiding instead of
// minimising, the one-time opening and where the window shows.
#include "goldconfig.h"
#include "platform/desktop/errorbox.h"
#include "platform/system/failure.h"
#include "tests/windowfixture.h"
#include "ticker/core/placement.h"
#include "ticker/core/ttimer.h"
#include "ticker/unit1.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// The hosts are build settings; a release build names the real ones.
QString portalHost()
{
    return QString::fromUtf8(GoldConfig::portalHost);
}

// Nothing is put between host and path, so the caller brings the leading slash: "?zem" gives the
// host followed directly by the query, "/?zem" the host, a slash and the query. The tests below
// treat these two as different addresses.
QString portalUrl(const QString &pathAndQuery)
{
    return u"http://"_s + portalHost() + pathAndQuery;
}

QString forumUrl(const QString &pathAndQuery)
{
    return u"http://"_s + QString::fromUtf8(GoldConfig::forumHost) + pathAndQuery;
}

} // namespace

/// Stands in for the web view: records every address it is pointed at.
class FakeBrowser : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QUrl url READ url WRITE setUrl)
public:
    using QWidget::QWidget;
    // The last address recorded, or an empty QUrl before the first one, as last() must not be
    // called on an empty list.
    QUrl url() const { return visited.isEmpty() ? QUrl() : visited.last(); }
    // Appends even when the address equals the previous one, so a repeated click shows up as a
    // second entry. Being the property's WRITE function, it can also be reached by code that holds
    // only a QWidget.
    void setUrl(const QUrl &url) { visited << url; }
    QList<QUrl> visited;
};

// The tests drive the program through Form1 and Form2, which init() starts afresh. Qt Test runs
// init() and cleanup() around each data row as well, so no row sees windows or addresses left by
// another.
class TestPortal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    // Qt Test pairs a slot with the one of the same name ending in _data: that one fills the
    // table, then the test runs once per row.
    void linkCaptions_data();
    void linkCaptions();
    void linkClickNavigates_data();
    void linkClickNavigates();
    void doubleClickOpensHome();
    void trayDoubleClickOpensHome();
    void infoShowsNotesOverBrowser();
    void hoverColours();
    void browserMadeAtFirstNavigation();

    void timer3OpensOnce();
    void timer3SuppressedByCheckBox();
    void timer3FailureKeepsTimerRunning();

    void minimiseHidesInstead();
    void closeHides();
    void firstShowCentred();
    void geometryRemembered();
    void browserAreaMargins_data();
    void browserAreaMargins();
    void windowLayout();

private:
    // Null until the first navigation, because WebBrowser1 is null until then; navigate before
    // using the result.
    FakeBrowser *browser() const { return qobject_cast<FakeBrowser *>(Form2->WebBrowser1); }

    WindowFixture m_fx;
    // Counts browsers really created: the factory throws before it increments this.
    int m_browsersMade = 0;
    bool m_failBrowser = false;
};

void TestPortal::init()
{
    m_fx.setUp();
    m_browsersMade = 0;
    m_failBrowser = false;
    // Set before the program starts, so that a navigation gets the fake. The lambda holds this
    // object and reads m_failBrowser at call time, which lets a test switch to failure after
    // init().
    TForm2::setBrowserFactory([this](QWidget *parent) -> QWidget * {
        if (m_failBrowser)
            throw Failure {u"Cannot load the web browser"_s};
        ++m_browsersMade;
        return new FakeBrowser(parent);
    });
    m_fx.startProgram(portalHost());
}

void TestPortal::cleanup()
{
    m_fx.tearDown();
    // The factory is static and its lambda points at this object, so it is emptied once the
    // program is down.
    TForm2::setBrowserFactory({});
}

// Captions are compared exactly, leading spaces included. The labels share one line (y 28, height
// 18) and must not overlap: Label2 ends at 201 + 83 = 284 and bbs starts at 292.
void TestPortal::linkCaptions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("rect");
    QTest::newRow("Label2") << u"Label2"_s << u"  Velmora网"_s << QRect(201, 28, 83, 18);
    QTest::newRow("bbs") << u"bbs"_s << u" Velmora论坛"_s << QRect(292, 28, 86, 18);
    QTest::newRow("news") << u"news"_s << u" 即时新闻"_s << QRect(387, 28, 65, 18);
    QTest::newRow("Gprice") << u"Gprice"_s << u" 黄金价格"_s << QRect(461, 28, 65, 18);
    QTest::newRow("etf") << u"etf"_s << u"  EFT持仓"_s << QRect(532, 28, 65, 18);
    QTest::newRow("Gdata") << u"Gdata"_s << u" 黄金数据"_s << QRect(608, 28, 65, 18);
    QTest::newRow("Gaccount") << u"Gaccount"_s << u" 在线开户"_s << QRect(683, 28, 65, 18);
    QTest::newRow("info") << u"info"_s << u" 备忘记录"_s << QRect(757, 28, 65, 18);
}

void TestPortal::linkCaptions()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QRect, rect);
    auto *label = Form2->findChild<QLabel *>(name);
    QVERIFY(label);
    QCOMPARE(label->text(), caption);
    QCOMPARE(label->geometry(), rect);
    QCOMPARE(label->font().pixelSize(), 12);
    // family() gives the family asked for, not the one the system substitutes, so this holds where
    // SimSun is not installed.
    QCOMPARE(label->font().family(), u"SimSun"_s);
    QCOMPARE(label->cursor().shape(), Qt::PointingHandCursor);
}

void TestPortal::linkClickNavigates_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("url");
    QTest::newRow("Label2: query right after the host") << u"Label2"_s << portalUrl(u"?zem"_s);
    QTest::newRow("bbs: the forum host") << u"bbs"_s << forumUrl(u"?zem"_s);
    QTest::newRow("news") << u"news"_s << portalUrl(u"/tarvo/news.html?zem"_s);
    QTest::newRow("Gprice") << u"Gprice"_s << portalUrl(u"/html/hjjg.html?zem"_s);
    QTest::newRow("etf") << u"etf"_s << portalUrl(u"/tarvo/etf.html?zem"_s);
    QTest::newRow("Gdata") << u"Gdata"_s << portalUrl(u"/tarvo/shuju.html?zem"_s);
    QTest::newRow("Gaccount") << u"Gaccount"_s << portalUrl(u"/html/hjkh.html?zem"_s);
}

void TestPortal::linkClickNavigates()
{
    QFETCH(QString, name);
    QFETCH(QString, url);
    auto *label = Form2->findChild<QLabel *>(name);
    QCOMPARE(Form2->linkUrl(label), url);
    Form2->showPortal();
    // Brings the notes up first, so that finding them hidden after the click proves the click
    // itself switched the view.
    Form2->infoClick();
    QTest::mouseClick(label, Qt::LeftButton);
    QVERIFY(browser());
    // Comparing the whole list shows one address per click, and also that linkUrl() above only
    // computed its answer without navigating.
    QCOMPARE(browser()->visited, QList<QUrl> {QUrl(url)});
    QVERIFY(!Form2->Memo1->isVisible());
    QTest::mouseClick(label, Qt::LeftButton); // the same caption twice navigates twice
    QCOMPARE(browser()->visited.size(), 2);
    QTest::mouseClick(label, Qt::RightButton);
    QCOMPARE(browser()->visited.size(), 2);
}

void TestPortal::doubleClickOpensHome()
{
    Form1->show();
    Form2->infoClick();
    QTest::mouseDClick(Form1->silver, Qt::LeftButton);
    QTest::mouseRelease(Form1->silver, Qt::LeftButton);
    QVERIFY(Form2->isVisible());
    QCOMPARE(browser()->visited, QList<QUrl> {QUrl(portalUrl(u"/?zem"_s))});
    QVERIFY(Form2->Memo1->isVisible()); // the notes panel is not touched
}

void TestPortal::trayDoubleClickOpensHome()
{
    // The signal is emitted by hand, so no system tray is needed. A single click, Trigger, must
    // leave the portal hidden.
    Q_EMIT Form1->TrayIcon1->activated(QSystemTrayIcon::Trigger);
    QVERIFY(!Form2->isVisible());
    Q_EMIT Form1->TrayIcon1->activated(QSystemTrayIcon::DoubleClick);
    QVERIFY(Form2->isVisible());
    QCOMPARE(browser()->url(), QUrl(portalUrl(u"/?zem"_s)));
}

void TestPortal::infoShowsNotesOverBrowser()
{
    Form2->showPortal();
    QVERIFY(!Form2->Memo1->isVisible());
    QTest::mouseClick(Form2->info, Qt::LeftButton);
    QVERIFY(Form2->Memo1->isVisible());
    QCOMPARE(m_browsersMade, 0); // the browser is not touched
    QTest::mouseClick(Form2->news, Qt::LeftButton);
    QVERIFY(!Form2->Memo1->isVisible());
    QTest::mouseClick(Form2->info, Qt::LeftButton);
    // The notes lie above the browser and the check box above both.
    const QObjectList order = Form2->children();
    // Qt keeps sibling widgets in children() from bottom to top, so these two checks put the
    // browser lowest, the check box over it and the notes topmost. The click on news above is what
    // made the browser exist.
    QVERIFY(order.indexOf(Form2->WebBrowser1) < order.indexOf(Form2->CheckBox1));
    QVERIFY(order.indexOf(Form2->CheckBox1) < order.indexOf(Form2->Memo1));
}

void TestPortal::hoverColours()
{
    Form2->showPortal();
    const QColor initial = Form2->etf->palette().color(QPalette::WindowText);
    // Events are sent straight to the label, so the result does not depend on where the real
    // pointer is.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(Form2->etf, &enter);
    QCOMPARE(Form2->etf->palette().color(QPalette::WindowText), QColor(0x00, 0x00, 0xFF));
    QCOMPARE(Form2->Gdata->palette().color(QPalette::WindowText), initial);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(Form2->etf, &leave);
    // Leaving is checked against plain black, not against the initial colour, which serves only to
    // show that the neighbouring label stayed as it was.
    QCOMPARE(Form2->etf->palette().color(QPalette::WindowText), QColor(0x00, 0x00, 0x00));
}

void TestPortal::browserMadeAtFirstNavigation()
{
    Form2->showPortal();
    QVERIFY(!Form2->WebBrowser1);
    Form2->navigate(portalUrl(u"/?zem"_s));
    Form2->navigate(portalUrl(u"?zem"_s));
    QCOMPARE(m_browsersMade, 1);
    QCOMPARE(Form2->WebBrowser1->geometry(), QRect(0, 48, 953, 545));
}

// Calls the timer's handler directly instead of waiting for a tick. The opening uses the address
// without a slash, unlike a double-click, and stops the timer so that it happens once.
void TestPortal::timer3OpensOnce()
{
    Form1->Timer3Timer();
    QVERIFY(Form2->isVisible());
    QCOMPARE(browser()->visited, QList<QUrl> {QUrl(portalUrl(u"?zem"_s))});
    QVERIFY(!Form1->Timer3->enabled());
}

void TestPortal::timer3SuppressedByCheckBox()
{
    Form2->CheckBox1->setChecked(true);
    Form1->Timer3Timer();
    QVERIFY(!Form2->isVisible());
    QVERIFY(!Form2->WebBrowser1);
    // The timer stops here too: a ticked box uses up the one opening instead of postponing it.
    QVERIFY(!Form1->Timer3->enabled());
}

void TestPortal::timer3FailureKeepsTimerRunning()
{
    m_failBrowser = true;
    // Through the timer's own guard, as a real tick runs it.
    QVERIFY(QMetaObject::invokeMethod(Form1->Timer3, "timeout"));
    // The box shows the exception's text with a full stop added. The timer stays enabled, so a
    // later tick can try again.
    QCOMPARE(m_fx.boxes, QStringList {u"Cannot load the web browser."_s});
    QVERIFY(Form1->Timer3->enabled());
}

void TestPortal::minimiseHidesInstead()
{
    Form2->showPortal();
    // Minimising is tried only once the window is really on the screen.
    QVERIFY(QTest::qWaitForWindowExposed(Form2));
    Form2->infoClick();
    Form2->showMinimized();
    QTRY_VERIFY(!Form2->isVisible());
    QVERIFY(!Form2->isMinimized());
    Form1->Image1DblClick();
    QVERIFY(Form2->isVisible());
    QVERIFY(!Form2->isMinimized());
    QVERIFY(Form2->Memo1->isVisible()); // comes back in the view it had
}

void TestPortal::closeHides()
{
    Form2->showPortal();
    Form2->Memo1->setPlainText(u"kept"_s);
    const QPointer<TForm2> form = Form2;
    QVERIFY(Form2->close());
    // Carries out any deleteLater() still pending, which would otherwise not have happened yet;
    // only then does the QPointer prove that closing left the form alive.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(form); // hidden, not destroyed
    QVERIFY(!Form2->isVisible());
    QCOMPARE(Form2->Memo1->toPlainText(), u"kept"_s);
}

void TestPortal::firstShowCentred()
{
    Form2->showPortal();
    QVERIFY(QTest::qWaitForWindowExposed(Form2));
    // The full screen area, not the part left free by panels. The comparison is retried because
    // the frame's size may be known only after the window manager has added it.
    const QRect desktop = QGuiApplication::primaryScreen()->geometry();
    QTRY_COMPARE(Form2->pos(), Placement::centred(desktop, Form2->frameGeometry().size()));
}

void TestPortal::geometryRemembered()
{
    Form2->showPortal();
    QVERIFY(QTest::qWaitForWindowExposed(Form2));
    // Lets events queued by the first showing run before the test sets its own geometry.
    QTest::qWait(0);
    Form2->setGeometry(30, 40, 700, 500);
    const QRect before = Form2->geometry();
    Form2->close();
    Form2->showPortal();
    QCOMPARE(Form2->geometry(), before);
    Form2->showMaximized();
    Form2->close();
    Form2->showPortal();
    QTRY_VERIFY(Form2->isMaximized()); // once it is on the screen again
}

// The area starts 48 below the top, is 3 wider than the client and 47 less high: 950 x 592 gives
// 953 and 592 - 47 = 545. It thus runs 3 past the right edge and 1 past the bottom, since 48 + 545
// = 593.
void TestPortal::browserAreaMargins_data()
{
    QTest::addColumn<QSize>("client");
    QTest::addColumn<QRect>("area");
    QTest::newRow("default size") << QSize(950, 592) << QRect(0, 48, 953, 545);
    QTest::newRow("enlarged") << QSize(1600, 900) << QRect(0, 48, 1603, 853);
    QTest::newRow("shrunk") << QSize(600, 400) << QRect(0, 48, 603, 353);
}

void TestPortal::browserAreaMargins()
{
    QFETCH(QSize, client);
    QFETCH(QRect, area);
    // Shown before resizing, because Qt holds back resize events for a hidden window.
    Form2->showPortal();
    Form2->navigate(portalUrl(u"/?zem"_s));
    Form2->resize(client);
    // The notes are hidden here, yet must follow the size as well, so that switching views needs
    // no new layout.
    QCOMPARE(Form2->Memo1->geometry(), area);
    QCOMPARE(Form2->WebBrowser1->geometry(), area);
    // The picture's bottom edge, -2 + 50 = 48, is where the browser area begins. In the 1600 wide
    // row it stays 1440 wide and ends 160 short of the right edge.
    QCOMPARE(Form2->Image1->geometry(), QRect(0, -2, 1440, 50)); // never stretched
}

void TestPortal::windowLayout()
{
    QCOMPARE(Form2->size(), QSize(950, 592));
    QCOMPARE(Form2->windowTitle(), u"Velmora宝 R666"_s);
    QCOMPARE(Form2->palette().color(QPalette::Window), QColor(0xEA, 0xEA, 0xEA));
    QVERIFY(!Form2->isVisible());
    // With this flag the form is a window of its own although it has a parent.
    QVERIFY(Form2->windowFlags().testFlag(Qt::Window));
    QVERIFY(!Form2->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(Form2->parentWidget(), m_fx.owner.get());
    QCOMPARE(Form2->CheckBox1->text(), u"不自动弹出此窗口"_s);
    QCOMPARE(Form2->CheckBox1->geometry(), QRect(830, 28, 119, 17));
    QCOMPARE(Form2->Memo1->font().pixelSize(), 16);
    QCOMPARE(Form2->Memo1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QCOMPARE(Form2->Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QVERIFY(!Form2->Memo1->isReadOnly());
    // isHidden() rather than !isVisible(): the latter would hold for any child while the form
    // itself is not shown.
    QVERIFY(Form2->Memo1->isHidden());
    const QStringList lines = Form2->notesText().split(u"\r\n"_s);
    QCOMPARE(lines.size(), 7); // six lines, each ending in CR LF
    QVERIFY(lines[0].isEmpty());
    QVERIFY(lines[1].contains(QString::fromUtf8(GoldConfig::noticeUrl)));
    QCOMPARE(lines[4], u"您的交易计划与备忘录："_s);
    QCOMPARE(lines[5], QString(35, u'='));
}

QTEST_MAIN(TestPortal)
#include "tst_portal.moc"
