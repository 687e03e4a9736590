// The portal window: the addresses it opens, its two views, hover colours, hiding instead of
// minimising, the one-time opening and where the window shows.
#include "goldconfig.h"
#include "platform/desktop/errorbox.h"
#include "platform/desktop/placement.h"
#include "platform/system/failure.h"
#include "platform/system/switchtimer.h"
#include "portal/browserloader.h"
#include "portal/externalbrowser.h"
#include "tests/windowfixture.h"
#include "ticker/stripwindow.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// The hosts are build settings; a release build names the real ones.
QString portalHost()
{
    return QString::fromUtf8(GoldConfig::portalHost);
}

// The text is joined to the host as it stands, with no slash added. "?zem" gives an address with
// the query right behind the host and "/?zem" one with the root path in between. The tests keep
// the two apart, so a row must spell out the one it means.
QString portalUrl(const QString &pathAndQuery)
{
    return u"http://"_s + portalHost() + pathAndQuery;
}

// Joined the same way as portalUrl(), but on the forum's own host.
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
    // Gives an empty address before the first visit, since last() needs a list that holds
    // something.
    QUrl url() const { return visited.isEmpty() ? QUrl() : visited.last(); }
    // Adds the address even when it equals the last one, so a test can count repeated navigations.
    // As the write side of the url property it can be reached by code that knows the view only as
    // a QWidget, which is all the browser factory promises.
    void setUrl(const QUrl &url) { visited << url; }
    QList<QUrl> visited;
};

// Each test, and each data row, runs between init() and cleanup(), so it starts with a newly
// started program and a factory that makes a FakeBrowser. The tests drive the windows through
// m_fx, find widgets by name and read what the fake browser has recorded. A function ending in
// _data fills the rows of the test named like it without that ending.
class TestPortalWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void linkCaptions_data();
    void linkCaptions();
    void linkClickNavigates_data();
    void linkClickNavigates();
    void doubleClickOpensHome();
    void trayDoubleClickOpensHome();
    void infoShowsNotesOverBrowser();
    void hoverColours();
    void browserMadeAtFirstNavigation();
    void loaderFallsBack_data();
    void loaderFallsBack();
    void linksOpenInDefaultBrowserWithoutEngine();

    void opensOnceAfterStart();
    void staysClosedWhenBoxTicked();
    void failedOpeningKeepsTimerRunning();
    void staysClosedBoxBoundToSettings();

    void minimiseHidesInstead();
    void closeHides();
    void firstShowCentred();
    void geometryRemembered();
    void maximisedLongAfterItsSizeKeepsNormalPlace();
    void browserAreaMargins_data();
    void browserAreaMargins();
    void windowLayout();

private:
    // Null until the first navigation has made a browser, and also when a test's own factory has
    // made another kind of view.
    FakeBrowser *browser() const
    {
        return qobject_cast<FakeBrowser *>(part<QWidget>(m_fx.portal(), u"browser"_s));
    }

    WindowFixture m_fx;
    // Counts the widgets the factory handed out; a call that throws is not counted.
    int m_browsersMade = 0;
    // Read at each call of the factory, so a test can set it after init() and still make the first
    // navigation fail.
    bool m_failBrowser = false;
};

// The factory is in place before the program starts, so nothing done at the start can reach for a
// real web view. The browser itself comes with the first navigation, which is why a test may still
// put in another factory after this.
void TestPortalWindow::init()
{
    m_fx.setUp();
    m_browsersMade = 0;
    m_failBrowser = false;
    PortalWindow::setBrowserFactory([this](QWidget *parent) -> QWidget * {
        if (m_failBrowser)
            throw Failure {u"Cannot load the web browser"_s};
        ++m_browsersMade;
        // The parent owns the widget and deletes it along with itself.
        return new FakeBrowser(parent);
    });
    m_fx.startProgram(portalHost());
}

void TestPortalWindow::cleanup()
{
    m_fx.tearDown();
    // The factory belongs to the class and not to one window, so it would outlast the test. The
    // empty function drops the lambda, which holds a pointer to this object or, in one test, a
    // reference to a list that is gone by now.
    PortalWindow::setBrowserFactory({});
}

// The blanks before a caption belong to its text and are compared too. The gaps between the labels
// are uneven, so the positions follow no formula: priceLink ends at 461 + 65 = 526 and etfLink
// begins six pixels on, while etfLink ends at 597 and dataLink begins eleven pixels on.
void TestPortalWindow::linkCaptions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("rect");
    QTest::newRow("portalLink") << u"portalLink"_s << u"  Velmora网"_s << QRect(201, 28, 83, 18);
    QTest::newRow("forumLink") << u"forumLink"_s << u" Velmora论坛"_s << QRect(292, 28, 86, 18);
    QTest::newRow("newsLink") << u"newsLink"_s << u" 即时新闻"_s << QRect(387, 28, 65, 18);
    QTest::newRow("priceLink") << u"priceLink"_s << u" 黄金价格"_s << QRect(461, 28, 65, 18);
    QTest::newRow("etfLink") << u"etfLink"_s << u"  EFT持仓"_s << QRect(532, 28, 65, 18);
    QTest::newRow("dataLink") << u"dataLink"_s << u" 黄金数据"_s << QRect(608, 28, 65, 18);
    QTest::newRow("accountLink") << u"accountLink"_s << u" 在线开户"_s << QRect(683, 28, 65, 18);
    QTest::newRow("notesLink") << u"notesLink"_s << u" 备忘记录"_s << QRect(757, 28, 65, 18);
}

void TestPortalWindow::linkCaptions()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QRect, rect);
    auto *label = m_fx.portal()->findChild<QLabel *>(name);
    // Stops the test here when the name is unknown; the lines below use the pointer.
    QVERIFY(label);
    QCOMPARE(label->text(), caption);
    QCOMPARE(label->geometry(), rect);
    // This would be -1 for a font set in points, so it also holds the captions to a size in
    // pixels.
    QCOMPARE(label->font().pixelSize(), 12);
    // The family asked for, not the one found, so the test passes on a system without this font.
    QCOMPARE(label->font().family(), u"SimSun"_s);
    QCOMPARE(label->cursor().shape(), Qt::PointingHandCursor);
}

// notesLink has no row, as it opens the notes and no address. portalLink leads to the host with
// the query alone, not to the "/?zem" that a double click opens.
void TestPortalWindow::linkClickNavigates_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("url");
    QTest::newRow("portalLink: query right after the host")
        << u"portalLink"_s << portalUrl(u"?zem"_s);
    QTest::newRow("forumLink: the forum host") << u"forumLink"_s << forumUrl(u"?zem"_s);
    QTest::newRow("newsLink") << u"newsLink"_s << portalUrl(u"/tarvo/news.html?zem"_s);
    QTest::newRow("priceLink") << u"priceLink"_s << portalUrl(u"/html/hjjg.html?zem"_s);
    QTest::newRow("etfLink") << u"etfLink"_s << portalUrl(u"/tarvo/etf.html?zem"_s);
    QTest::newRow("dataLink") << u"dataLink"_s << portalUrl(u"/tarvo/shuju.html?zem"_s);
    QTest::newRow("accountLink") << u"accountLink"_s << portalUrl(u"/html/hjkh.html?zem"_s);
}

void TestPortalWindow::linkClickNavigates()
{
    QFETCH(QString, name);
    QFETCH(QString, url);
    auto *label = m_fx.portal()->findChild<QLabel *>(name);
    QCOMPARE(m_fx.portal()->linkUrl(label), url);
    m_fx.portal()->showPortal();
    // With the notes shown first, the click has two things to do: go to the address and take the
    // notes away.
    m_fx.portal()->showNotes();
    QTest::mouseClick(label, Qt::LeftButton);
    QVERIFY(browser());
    // The whole list is compared, so a second navigation from the same click would be seen.
    QCOMPARE(browser()->visited, QList<QUrl> {QUrl(url)});
    QVERIFY(!part<QPlainTextEdit>(m_fx.portal(), u"notesPanel"_s)->isVisible());
    QTest::mouseClick(label, Qt::LeftButton); // the same caption twice navigates twice
    QCOMPARE(browser()->visited.size(), 2);
    // The right button must not follow a link, so the count stays at two.
    QTest::mouseClick(label, Qt::RightButton);
    QCOMPARE(browser()->visited.size(), 2);
}

void TestPortalWindow::doubleClickOpensHome()
{
    m_fx.strip()->show();
    m_fx.portal()->showNotes();
    QTest::mouseDClick(part<QLabel>(m_fx.strip(), u"usdGold"_s), Qt::LeftButton);
    // Ends the double click as a real mouse would. The list below still holds one address, so the
    // release must not open the page again.
    QTest::mouseRelease(part<QLabel>(m_fx.strip(), u"usdGold"_s), Qt::LeftButton);
    QVERIFY(m_fx.portal()->isVisible());
    QCOMPARE(browser()->visited, QList<QUrl> {QUrl(portalUrl(u"/?zem"_s))});
    QVERIFY(part<QPlainTextEdit>(m_fx.portal(), u"notesPanel"_s)
                ->isVisible()); // the notes panel is not touched
}

void TestPortalWindow::trayDoubleClickOpensHome()
{
    // The signal is sent by hand, so the test needs no click in a real tray. Trigger is the single
    // click, which must leave the window hidden.
    Q_EMIT m_fx.trayPart<QSystemTrayIcon>(u"trayIcon"_s)->activated(QSystemTrayIcon::Trigger);
    QVERIFY(!m_fx.portal()->isVisible());
    Q_EMIT m_fx.trayPart<QSystemTrayIcon>(u"trayIcon"_s)->activated(QSystemTrayIcon::DoubleClick);
    QVERIFY(m_fx.portal()->isVisible());
    QCOMPARE(browser()->url(), QUrl(portalUrl(u"/?zem"_s)));
}

void TestPortalWindow::infoShowsNotesOverBrowser()
{
    m_fx.portal()->showPortal();
    QVERIFY(!part<QPlainTextEdit>(m_fx.portal(), u"notesPanel"_s)->isVisible());
    QTest::mouseClick(part<QLabel>(m_fx.portal(), u"notesLink"_s), Qt::LeftButton);
    QVERIFY(part<QPlainTextEdit>(m_fx.portal(), u"notesPanel"_s)->isVisible());
    QCOMPARE(m_browsersMade, 0); // the browser is not touched
    QTest::mouseClick(part<QLabel>(m_fx.portal(), u"newsLink"_s), Qt::LeftButton);
    QVERIFY(!part<QPlainTextEdit>(m_fx.portal(), u"notesPanel"_s)->isVisible());
    QTest::mouseClick(part<QLabel>(m_fx.portal(), u"notesLink"_s), Qt::LeftButton);
    // The notes lie above the browser and the check box above both.
    const QObjectList order = m_fx.portal()->children();
    // children() runs from the bottom of the stack to the top. The browser was made after the
    // notes and the box, by the click on newsLink, and would cover them if it stayed at the end of
    // the list. Its smaller index shows that it was put below.
    QVERIFY(order.indexOf(part<QWidget>(m_fx.portal(), u"browser"_s))
            < order.indexOf(part<QCheckBox>(m_fx.portal(), u"staysClosedBox"_s)));
    QVERIFY(order.indexOf(part<QCheckBox>(m_fx.portal(), u"staysClosedBox"_s))
            < order.indexOf(part<QPlainTextEdit>(m_fx.portal(), u"notesPanel"_s)));
}

void TestPortalWindow::hoverColours()
{
    m_fx.portal()->showPortal();
    // Taken before the hover, to check below that the neighbouring caption keeps it.
    const QColor initial
        = part<QLabel>(m_fx.portal(), u"etfLink"_s)->palette().color(QPalette::WindowText);
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    // sendEvent() delivers at once and the pointer stays where it is, so the palette can be
    // checked on the next line.
    QCoreApplication::sendEvent(part<QLabel>(m_fx.portal(), u"etfLink"_s), &enter);
    QCOMPARE(part<QLabel>(m_fx.portal(), u"etfLink"_s)->palette().color(QPalette::WindowText),
             QColor(0x00, 0x00, 0xFF));
    QCOMPARE(part<QLabel>(m_fx.portal(), u"dataLink"_s)->palette().color(QPalette::WindowText),
             initial);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(part<QLabel>(m_fx.portal(), u"etfLink"_s), &leave);
    // Compared with black itself and not with the colour noted at the start.
    QCOMPARE(part<QLabel>(m_fx.portal(), u"etfLink"_s)->palette().color(QPalette::WindowText),
             QColor(0x00, 0x00, 0x00));
}

void TestPortalWindow::browserMadeAtFirstNavigation()
{
    m_fx.portal()->showPortal();
    // Showing the window alone makes no browser.
    QVERIFY(!part<QWidget>(m_fx.portal(), u"browser"_s));
    m_fx.portal()->navigate(portalUrl(u"/?zem"_s));
    m_fx.portal()->navigate(portalUrl(u"?zem"_s));
    // Two addresses, one widget: the second navigation uses the browser the first one made.
    QCOMPARE(m_browsersMade, 1);
    // The view has its place as soon as it is made, with no resize in between.
    QCOMPARE(part<QWidget>(m_fx.portal(), u"browser"_s)->geometry(), QRect(0, 48, 953, 545));
}

// A build without the engine, or a module that does not load, gets the stand-in, no error.
void TestPortalWindow::loaderFallsBack_data()
{
    QTest::addColumn<QByteArray>("moduleBytes"); // empty: no module file at all
    QTest::newRow("no module file") << QByteArray();
    QTest::newRow("module file that is no library") << QByteArray("not a library");
}

void TestPortalWindow::loaderFallsBack()
{
    QFETCH(QByteArray, moduleBytes);
    QTemporaryDir dir;
    const QString module = dir.filePath(u"goldbrowser"_s);
    if (!moduleBytes.isEmpty()) {
        QFile file(module + u".dll"_s);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(moduleBytes);
        // Closed before the copy, so that the bytes are in the file and not still in a buffer.
        file.close();
        // With both suffixes present, the broken module is there under the name a library has on
        // Windows and on Linux.
        QFile::copy(file.fileName(), module + u".so"_s);
    }
    QWidget parent;
    QWidget *view = BrowserLoader::createView(&parent, {module});
    QVERIFY(qobject_cast<ExternalBrowserView *>(view));
    // The widget passed in owns the view, so the test has nothing to delete.
    QCOMPARE(view->parent(), &parent);
}

void TestPortalWindow::linksOpenInDefaultBrowserWithoutEngine()
{
    QStringList opened;
    // Replaces the factory from init(), which has not been called yet. The view's second argument
    // receives each address to open, so the test notes it and starts no real browser.
    PortalWindow::setBrowserFactory([&opened](QWidget *parent) -> QWidget * {
        return new ExternalBrowserView(parent, [&opened](const QString &url) { opened << url; });
    });
    PortalWindow *portal = m_fx.portal();
    portal->showPortal();
    QTest::mouseClick(part<QLabel>(portal, u"newsLink"_s), Qt::LeftButton);
    QTest::mouseClick(part<QLabel>(portal, u"newsLink"_s), Qt::LeftButton);
    QTest::mouseClick(part<QLabel>(portal, u"etfLink"_s), Qt::LeftButton);
    const QString news = portal->linkUrl(part<QLabel>(portal, u"newsLink"_s));
    const QString etf = portal->linkUrl(part<QLabel>(portal, u"etfLink"_s));
    // The same link clicked twice gives two entries: an address already opened is opened again.
    QCOMPARE(opened, (QStringList {news, news, etf}));
    auto *view = qobject_cast<ExternalBrowserView *>(part<QWidget>(portal, u"browser"_s));
    QVERIFY(view);
    QVERIFY(view->isVisible());
    QCOMPARE(view->geometry(), QRect(0, 48, 953, 545)); // the browser's area
    // One line that says where the page went.
    QVERIFY2(view->text().endsWith(etf), qPrintable(view->text()));
    // After three navigations there is still one line, so each one replaces the text of the one
    // before.
    QVERIFY(!view->text().contains(u'\n'));
    QVERIFY(m_fx.boxes.isEmpty());
    // The notes and the check box still work over it.
    QTest::mouseClick(part<QLabel>(portal, u"notesLink"_s), Qt::LeftButton);
    QVERIFY(part<QPlainTextEdit>(portal, u"notesPanel"_s)->isVisible());
    part<QCheckBox>(portal, u"staysClosedBox"_s)->click();
    QVERIFY(part<QCheckBox>(portal, u"staysClosedBox"_s)->isChecked());
}

void TestPortalWindow::opensOnceAfterStart()
{
    // Called directly, so the test does not wait for the timer.
    m_fx.app->openPortalAfterStart();
    QVERIFY(m_fx.portal()->isVisible());
    // This is the address of portalLink, without the slash that the double click's address has.
    QCOMPARE(browser()->visited, QList<QUrl> {QUrl(portalUrl(u"?zem"_s))});
    // Switching the timer off is what makes the opening happen once.
    QVERIFY(!m_fx.app->portalOpenTimer()->enabled());
}

void TestPortalWindow::staysClosedWhenBoxTicked()
{
    part<QCheckBox>(m_fx.portal(), u"staysClosedBox"_s)->setChecked(true);
    m_fx.app->openPortalAfterStart();
    QVERIFY(!m_fx.portal()->isVisible());
    QVERIFY(!part<QWidget>(m_fx.portal(), u"browser"_s));
    // The timer stops here too: a ticked box uses up the one opening and does not put it off to a
    // later tick.
    QVERIFY(!m_fx.app->portalOpenTimer()->enabled());
}

void TestPortalWindow::failedOpeningKeepsTimerRunning()
{
    m_failBrowser = true;
    // Through the timer's own guard, as a real tick runs it.
    QVERIFY(QMetaObject::invokeMethod(m_fx.app->portalOpenTimer(), "timeout"));
    // The failure ends in one message box, which adds the full stop that the thrown text lacks.
    QCOMPARE(m_fx.boxes, QStringList {u"Cannot load the web browser."_s});
    // A failed opening leaves the timer on, so a later tick can try again.
    QVERIFY(m_fx.app->portalOpenTimer()->enabled());
}

// The box and the setting follow each other both ways; the opening asks the setting.
void TestPortalWindow::staysClosedBoxBoundToSettings()
{
    Settings &settings = m_fx.app->settings();
    QSignalSpy changed(&settings, &Settings::changed);
    QTest::mouseClick(part<QCheckBox>(m_fx.portal(), u"staysClosedBox"_s), Qt::LeftButton);
    QVERIFY(settings.flag(Settings::Key::PortalStaysClosed));
    QCOMPARE(changed.size(), 1);
    settings.set(Settings::Key::PortalStaysClosed, false);
    QVERIFY(!part<QCheckBox>(m_fx.portal(), u"staysClosedBox"_s)->isChecked());
    settings.set(Settings::Key::PortalStaysClosed, true);
    QVERIFY(part<QCheckBox>(m_fx.portal(), u"staysClosedBox"_s)->isChecked());
    // One signal for the click and one for each of the two set() calls. A box that sent the
    // setting back as a change of its own would raise the count.
    QCOMPARE(changed.size(), 3);
    m_fx.app->openPortalAfterStart();
    QVERIFY(!m_fx.portal()->isVisible());
}

void TestPortalWindow::minimiseHidesInstead()
{
    m_fx.portal()->showPortal();
    // Waits until the window is on the screen, so that minimising acts on a shown window.
    QVERIFY(QTest::qWaitForWindowExposed(m_fx.portal()));
    m_fx.portal()->showNotes();
    m_fx.portal()->showMinimized();
    // The hiding may come only after the event loop has run, so this polls.
    QTRY_VERIFY(!m_fx.portal()->isVisible());
    // Hiding must also clear the minimised state, or the next show would bring the window back
    // minimised.
    QVERIFY(!m_fx.portal()->isMinimized());
    m_fx.app->openPortal();
    QVERIFY(m_fx.portal()->isVisible());
    QVERIFY(!m_fx.portal()->isMinimized());
    QVERIFY(part<QPlainTextEdit>(m_fx.portal(), u"notesPanel"_s)
                ->isVisible()); // comes back in the view it had
}

void TestPortalWindow::closeHides()
{
    m_fx.portal()->showPortal();
    part<QPlainTextEdit>(m_fx.portal(), u"notesPanel"_s)->setPlainText(u"kept"_s);
    // Turns null by itself when the window is destroyed.
    const QPointer<PortalWindow> form = m_fx.portal();
    // True means the close was accepted; a window that stayed alive by refusing it would give
    // false.
    QVERIFY(m_fx.portal()->close());
    // A window deleted on close goes only when its deferred delete is handled. Without this line
    // the check below would pass before that deletion had run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(form); // hidden, not destroyed
    QVERIFY(!m_fx.portal()->isVisible());
    QCOMPARE(part<QPlainTextEdit>(m_fx.portal(), u"notesPanel"_s)->toPlainText(), u"kept"_s);
}

void TestPortalWindow::firstShowCentred()
{
    m_fx.portal()->showPortal();
    QVERIFY(QTest::qWaitForWindowExposed(m_fx.portal()));
    // The whole screen, with no space taken off for a taskbar.
    const QRect desktop = QGuiApplication::primaryScreen()->geometry();
    // The frame's size is known once the window system has shown the window. pos() counts the
    // frame in as well, so both sides measure the same rectangle. The move may arrive late, hence
    // the polling.
    QTRY_COMPARE(m_fx.portal()->pos(),
                 Placement::centred(desktop, m_fx.portal()->frameGeometry().size()));
}

void TestPortalWindow::geometryRemembered()
{
    m_fx.portal()->showPortal();
    QVERIFY(QTest::qWaitForWindowExposed(m_fx.portal()));
    // Lets events still queued from the first show run before the next line places the window.
    QTest::qWait(0);
    m_fx.portal()->setGeometry(30, 40, 700, 500);
    // Read back instead of repeating the numbers, as the window system may have adjusted them.
    const QRect before = m_fx.portal()->geometry();
    m_fx.portal()->close();
    m_fx.portal()->showPortal();
    QCOMPARE(m_fx.portal()->geometry(), before);
    m_fx.portal()->showMaximized();
    m_fx.portal()->close();
    m_fx.portal()->showPortal();
    QTRY_VERIFY(m_fx.portal()->isMaximized()); // once it is on the screen again
}

// A window manager on a busy machine gives the window its maximised size well before it tells
// the maximised state. That size is no normal place: hidden while maximised, the window comes
// back maximised, its normal place the one it had before.
void TestPortalWindow::maximisedLongAfterItsSizeKeepsNormalPlace()
{
    PortalWindow *portal = m_fx.portal();
    portal->showPortal();
    QVERIFY(QTest::qWaitForWindowExposed(portal));
    portal->setGeometry(30, 40, 700, 500);
    const QRect normal = portal->geometry();
    // The window now has the size of a maximised one while its state is still normal.
    portal->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    // The delay between the two is the case itself, not a wait for a state.
    QTest::qWait(600);
    portal->setWindowState(Qt::WindowMaximized);
    QVERIFY(portal->isMaximized());
    portal->close();
    portal->showPortal();
    QTRY_VERIFY(portal->isMaximized());
    // Had the size set before the wait been taken as the normal place, this would give the
    // screen's area.
    QCOMPARE(portal->normalGeometry(), normal);
}

// The area starts 48 pixels down, is three wider than the client and ends one below it: for 950 by
// 592 that is 950 + 3 = 953 and 592 - 48 + 1 = 545. The other rows follow the same sums, 900
// giving 853 and 400 giving 353.
void TestPortalWindow::browserAreaMargins_data()
{
    QTest::addColumn<QSize>("client");
    QTest::addColumn<QRect>("area");
    QTest::newRow("default size") << QSize(950, 592) << QRect(0, 48, 953, 545);
    QTest::newRow("enlarged") << QSize(1600, 900) << QRect(0, 48, 1603, 853);
    QTest::newRow("shrunk") << QSize(600, 400) << QRect(0, 48, 603, 353);
}

void TestPortalWindow::browserAreaMargins()
{
    QFETCH(QSize, client);
    QFETCH(QRect, area);
    m_fx.portal()->showPortal();
    // Makes the browser before the resize, so the resize has to fit it along with the notes.
    m_fx.portal()->navigate(portalUrl(u"/?zem"_s));
    m_fx.portal()->resize(client);
    QCOMPARE(part<QPlainTextEdit>(m_fx.portal(), u"notesPanel"_s)->geometry(), area);
    QCOMPARE(part<QWidget>(m_fx.portal(), u"browser"_s)->geometry(), area);
    // Its lower edge, -2 + 50 = 48, meets the top of the area below.
    QCOMPARE(part<QLabel>(m_fx.portal(), u"banner"_s)->geometry(),
             QRect(0, -2, 1440, 50)); // never stretched
}

void TestPortalWindow::windowLayout()
{
    QCOMPARE(m_fx.portal()->size(), QSize(950, 592));
    QCOMPARE(m_fx.portal()->windowTitle(), u"Velmora宝 R666"_s);
    QCOMPARE(m_fx.portal()->palette().color(QPalette::Window), QColor(0xEA, 0xEA, 0xEA));
    QVERIFY(!m_fx.portal()->isVisible());
    QVERIFY(m_fx.portal()->windowFlags().testFlag(Qt::Window));
    QVERIFY(!m_fx.portal()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Owned by the application's hidden window, not by the strip and not a top-level of its own.
    const QWidget *owner = m_fx.portal()->parentWidget();
    QVERIFY(owner);
    QVERIFY(owner->isWindow());
    QVERIFY(!owner->isVisible());
    QVERIFY(owner != m_fx.strip());
    QCOMPARE(part<QCheckBox>(m_fx.portal(), u"staysClosedBox"_s)->text(), u"不自动弹出此窗口"_s);
    QCOMPARE(part<QCheckBox>(m_fx.portal(), u"staysClosedBox"_s)->geometry(),
             QRect(830, 28, 119, 17));
    QCOMPARE(part<QPlainTextEdit>(m_fx.portal(), u"notesPanel"_s)->font().pixelSize(), 16);
    QCOMPARE(part<QPlainTextEdit>(m_fx.portal(), u"notesPanel"_s)->lineWrapMode(),
             QPlainTextEdit::WidgetWidth);
    QCOMPARE(part<QPlainTextEdit>(m_fx.portal(), u"notesPanel"_s)->horizontalScrollBarPolicy(),
             Qt::ScrollBarAlwaysOff);
    QVERIFY(!part<QPlainTextEdit>(m_fx.portal(), u"notesPanel"_s)->isReadOnly());
    // isHidden() asks for the panel's own state. isVisible() is false for a child of a hidden
    // window anyway and would show nothing here.
    QVERIFY(part<QPlainTextEdit>(m_fx.portal(), u"notesPanel"_s)->isHidden());
    // Split at CR LF alone, so a line that ended in a bare LF would stay joined to the next and
    // change the count. The seventh piece is the empty text after the last line end.
    const QStringList lines = m_fx.portal()->notesText().split(u"\r\n"_s);
    QCOMPARE(lines.size(), 7); // six lines, each ending in CR LF
    QVERIFY(lines[0].isEmpty());
    QVERIFY(lines[1].contains(QString::fromUtf8(GoldConfig::noticeUrl)));
    QCOMPARE(lines[4], u"您的交易计划与备忘录："_s);
    QCOMPARE(lines[5], QString(35, u'='));
}

// Makes a QApplication, which widgets need.
QTEST_MAIN(TestPortalWindow)
#include "tst_portalwindow.moc"
