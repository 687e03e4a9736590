#include "portal/unit2.h"

#include "goldconfig.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/errorbox.h"
#include "platform/system/failure.h"
#include "platform/system/system.h"
#include "portal/browserloader.h"
#include "portal/core/inifile.h"
#include "portal/core/notesfile.h"
#include "resources/pictures.h"
#include "ticker/core/caption.h"
#include "ticker/core/placement.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <array>
#include <utility>

using namespace Qt::StringLiterals;

TForm2 *Form2 = nullptr;
TIniFile *SettingsIni = nullptr;

namespace {

enum class Host { Portal, Forum, None };

struct LinkLabel
{
    QLabel *TForm2::*member;
    const char16_t *name;
    const char16_t *caption;
    int left;
    int width;
    Host host;
    const char16_t *pathAndQuery;
};

// Created in this order; on screen Label2 comes first. Leading spaces are part of the captions.
const std::array<LinkLabel, 8> kLinks {{
    {&TForm2::bbs, u"bbs", u" Velmora论坛", 292, 86, Host::Forum, u"?zem"},
    {&TForm2::Label2, u"Label2", u"  Velmora网", 201, 83, Host::Portal, u"?zem"},
    {&TForm2::news, u"news", u" 即时新闻", 387, 65, Host::Portal, u"/tarvo/news.html?zem"},
    {&TForm2::Gprice, u"Gprice", u" 黄金价格", 461, 65, Host::Portal, u"/html/hjjg.html?zem"},
    {&TForm2::etf, u"etf", u"  EFT持仓", 532, 65, Host::Portal, u"/tarvo/etf.html?zem"},
    {&TForm2::Gdata, u"Gdata", u" 黄金数据", 608, 65, Host::Portal, u"/tarvo/shuju.html?zem"},
    {&TForm2::Gaccount, u"Gaccount", u" 在线开户", 683, 65, Host::Portal, u"/html/hjkh.html?zem"},
    {&TForm2::info, u"info", u" 备忘记录", 757, 65, Host::None, u""},
}};

constexpr QColor kHoverColour(0x00, 0x00, 0xFF);
constexpr QColor kLeftColour(0x00, 0x00, 0x00);

std::function<QWidget *(QWidget *)> &browserFactory()
{
    static std::function<QWidget *(QWidget *)> factory;
    return factory;
}

void setTextColour(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

// The whole desktop: the bounding rectangle of all screens.
QRect desktop()
{
    return QGuiApplication::primaryScreen()->virtualGeometry();
}

} // namespace

TForm2::TForm2(QWidget *owner)
    : QWidget(owner, Qt::Window)
{
    Form2 = this;
    setObjectName(u"Form2"_s);
    setWindowTitle(QString::fromUtf16(kProgramCaption));
    resize(950, 592);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(0xEA, 0xEA, 0xEA));
    setPalette(palette);
    setAutoFillBackground(true);
    QFont windowFont(u"Tahoma"_s);
    windowFont.setPixelSize(11);
    setFont(windowFont);
    setAttribute(Qt::WA_QuitOnClose, false);

    Image1 = new QLabel(this);
    Image1->setPixmap(loadPicture(u":/banner.jpg"_s));
    Image1->move(0, -2);
    Image1->adjustSize();

    QFont linkFont(u"SimSun"_s);
    linkFont.setPixelSize(12);
    for (const LinkLabel &link : kLinks) {
        auto *label = new QLabel(this);
        label->setObjectName(QString::fromUtf16(link.name));
        label->setTextFormat(Qt::PlainText);
        label->setText(QString::fromUtf16(link.caption));
        label->setFont(linkFont);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setGeometry(link.left, 28, link.width, 18);
        label->setCursor(Qt::PointingHandCursor);
        label->installEventFilter(this);
        this->*link.member = label;
    }

    CheckBox1 = new QCheckBox(u"不自动弹出此窗口"_s, this);
    CheckBox1->setGeometry(830, 28, 119, 17);
    CheckBox1->setFont(windowFont);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont notesFont(u"SimSun"_s);
    notesFont.setPixelSize(16);
    Memo1->setFont(notesFont);
    setNotesText(defaultNotes());
    Memo1->hide();
    placeBrowserArea();

    setTabOrder(CheckBox1, Memo1);
    // Where the system asks first (Windows), minimising never happens at all.
    Desktop::installMinimiseHook(this, [this] { minimiseByClosing(); });
    // Asked now, the window manager has told the frame by the time the window first shows.
    Desktop::requestFrameMargins(this);
    m_notePlace.setSingleShot(true);
    m_notePlace.setInterval(500);
    connect(&m_notePlace, &QTimer::timeout, this, [this] { notePlace(); });
    ErrorBox::run([this] { FormCreate(); });
}

TForm2::~TForm2()
{
    if (Form2 == this)
        Form2 = nullptr;
}

QString TForm2::defaultNotes()
{
    const QString lines[] = {
        QString(),
        u"  如果本软件不能正常使用，请下载最新版本或查看公告："_s
            + QString::fromUtf8(GoldConfig::noticeUrl),
        QString(),
        QString(),
        u"您的交易计划与备忘录："_s,
        QString(35, u'='),
    };
    QString text;
    for (const QString &line : lines)
        text += line + u"\r\n"_s;
    return text;
}

void TForm2::setBrowserFactory(std::function<QWidget *(QWidget *)> factory)
{
    browserFactory() = std::move(factory);
}

QString TForm2::notesText() const
{
    if (m_pendingNotes)
        return *m_pendingNotes;
    // The raw text: toPlainText() would turn no-break spaces and line separators the user
    // typed into other characters.
    QString text = Memo1->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, u"\r\n"_s);
    return text;
}

void TForm2::setNotesText(const QString &text)
{
    QString plain = text;
    plain.replace(u"\r\n"_s, u"\n"_s);
    plain.replace(u'\r', u'\n');
    Memo1->setPlainText(plain);
    m_pendingNotes.reset();
}

void TForm2::fillNotesPanel()
{
    if (!m_pendingNotes)
        return;
    const QString text = std::move(*m_pendingNotes);
    setNotesText(text);
}

void TForm2::FormCreate()
{
    const QString folder = System::executableFolder();
    SettingsIni = new TIniFile(folder + u"GoldCfg.ini"_s);
    CheckBox1->setChecked(SettingsIni->ReadBool(u"ShowForm"_s, u"Show"_s, false));
    m_notes = std::make_unique<NotesFile>(folder + u"tarvo.txt"_s);
    const NotesFile::Loaded loaded = m_notes->load();
    if (loaded.found == NotesFile::Found::Text || loaded.found == NotesFile::Found::Undecodable)
        m_pendingNotes = loaded.text;
    if (!loaded.message.isEmpty())
        throw Failure {loaded.message};
}

void TForm2::saveSettingsAndNotes()
{
    const bool ticked = CheckBox1->isChecked();
    const QString folder = System::executableFolder();
    // After a failed notes save the settings object is gone; a repeated command makes a new one.
    if (!SettingsIni)
        SettingsIni = new TIniFile(folder + u"GoldCfg.ini"_s);
    SettingsIni->WriteBool(u"ShowForm"_s, u"Show"_s, ticked);
    delete SettingsIni;
    SettingsIni = nullptr;

    if (!m_notes)
        m_notes = std::make_unique<NotesFile>(folder + u"tarvo.txt"_s);
    const QString keptAs = m_notes->save(notesText());
    // Told only once the notes are saved: the old ones are safe beside them.
    if (!keptAs.isEmpty())
        ErrorBox::show(NotesFile::keptAsideMessage(keptAs));
}

void TForm2::showPortal()
{
    if (!isVisible()) {
        if (!m_placed) {
            m_placed = true;
            placeFirstTime();
        } else if (m_place) {
            // Back as it was hidden. A maximised window is shown at its normal place first and
            // maximised then, or some window managers forget that place.
            forgetWindowState();
            setGeometry(m_place->normal);
        }
    }
    show();
    // Still minimised (asked for again before the minimise was turned into a close, or kept by
    // the window system after all): it comes back now, shown as it is.
    if (windowState() & Qt::WindowMinimized)
        setWindowState(windowState() & ~Qt::WindowMinimized);
    else if (QWindow *window = windowHandle();
             window && (window->windowStates() & Qt::WindowMinimized))
        window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    m_notePlace.start();
    if (m_place && m_place->maximised) {
        // The window's QWindow goes with its native window when it is closed: watched anew.
        windowHandle()->installEventFilter(this);
        m_maximiseWhenShown = true;
    }
    m_place.reset();
    raise();
    activateWindow();
}

void TForm2::placeFirstTime()
{
    // Centred on the whole desktop with its frame; where the window manager tells the frame
    // only once it frames the window, it is centred again then.
    const auto centre = [this] {
        const QMargins frame = Desktop::frameMargins(this).value_or(QMargins());
        const QPoint frameAt = Placement::centred(desktop(), size().grownBy(frame));
        m_placedAt = frameAt + QPoint(frame.left(), frame.top());
        setGeometry(QRect(m_placedAt, size()));
    };
    if (!Desktop::frameMargins(this)) {
        m_awaitingFrame = true;
        Desktop::whenFrameKnown(this, [this, centre] {
            // Only while the first showing lasts: hidden since, it comes back where it was.
            // Only while the first showing lasts, and while the window is where it was put:
            // moved by the user or hidden since, it stays where they left it.
            if (std::exchange(m_awaitingFrame, false) && isVisible()
                && Desktop::clientGeometry(this).topLeft() == m_placedAt
                && !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
                centre();
        });
    }
    centre();
}

void TForm2::rememberPlace()
{
    m_awaitingFrame = false;
    Place place;
    place.maximised = windowState() & Qt::WindowMaximized;
    if (!(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)))
        place.normal = Desktop::clientGeometry(this);
    else if (m_lastPlace.isValid())
        place.normal = m_lastPlace; // where it last was in its normal state
    else
        place.normal = normalGeometry().isValid() ? normalGeometry() : geometry();
    m_place = place;
}

void TForm2::notePlace()
{
    // The window system's word on where the window is, a little after it settled: a window
    // manager can leave Qt's own idea of it off by the frame, and tells a maximising late.
    if (isVisible()
        && !(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)))
        m_lastPlace = Desktop::clientGeometry(this);
}

void TForm2::navigate(const QString &url)
{
    if (!WebBrowser1) {
        auto &factory = browserFactory();
        WebBrowser1 = factory ? factory(this) : BrowserLoader::createView(this);
        WebBrowser1->setObjectName(u"WebBrowser1"_s);
        placeBrowserArea();
        WebBrowser1->stackUnder(CheckBox1);
        WebBrowser1->show();
    }
    // A plain GET with no extra headers, in the view's own frame.
    WebBrowser1->setProperty("url", QUrl(url));
}

QString TForm2::linkUrl(const QLabel *label) const
{
    for (const LinkLabel &link : kLinks) {
        if (this->*link.member != label)
            continue;
        const char *host
            = link.host == Host::Forum ? GoldConfig::forumHost : GoldConfig::portalHost;
        return u"http://"_s + QString::fromUtf8(host) + QString::fromUtf16(link.pathAndQuery);
    }
    return {};
}

void TForm2::infoClick()
{
    fillNotesPanel();
    Memo1->show();
}

bool TForm2::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == windowHandle()) {
        // Maximised once it is on the screen: a window manager takes the request only for a
        // window it has taken in.
        if (event->type() == QEvent::Expose && m_maximiseWhenShown && windowHandle()->isExposed()) {
            m_maximiseWhenShown = false;
            setWindowState(windowState() | Qt::WindowMaximized);
        }
        return false;
    }
    auto *label = qobject_cast<QLabel *>(watched);
    if (!label)
        return false;
    switch (event->type()) {
    case QEvent::Enter:
        setTextColour(label, kHoverColour);
        return false;
    case QEvent::Leave:
        setTextColour(label, kLeftColour);
        return false;
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton
            || !label->rect().contains(mouse->position().toPoint()))
            return false;
        ErrorBox::run([this, label] {
            if (label == info) {
                infoClick();
                return;
            }
            Memo1->hide();
            navigate(linkUrl(label));
        });
        return true;
    }
    default:
        return false;
    }
}

void TForm2::FormClose()
{
    TrimWorkingSet();
}

void TForm2::closeEvent(QCloseEvent *event)
{
    // The way back: a closed window comes back where it was (a minimised one was noted before).
    if (!(windowState() & Qt::WindowMinimized))
        rememberPlace();
    ErrorBox::run([this] { FormClose(); });
    event->accept(); // the window is hidden, never destroyed
}

void TForm2::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !(windowState() & Qt::WindowMinimized)
        || !isVisible())
        return;
    // Where the system minimised the window already, it is closed instead, unless it was
    // brought back meanwhile.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (isVisible() && (windowState() & Qt::WindowMinimized))
                minimiseByClosing();
        },
        Qt::QueuedConnection);
}

void TForm2::minimiseByClosing()
{
    rememberPlace();
    // An accepted close hides the window and lets go of its native window, so it is neither
    // left minimised nor mapped again when the state below is cleared.
    close();
    forgetWindowState();
    ErrorBox::run([this] { TrimWorkingSet(); });
}

void TForm2::forgetWindowState()
{
    // Told to the window system only where no native window is left to be mapped by it (an
    // accepted close lets go of it); the window's own record is set without a word to it.
    if (QWindow *window = windowHandle(); window && !window->handle())
        window->setWindowStates(Qt::WindowNoState);
    overrideWindowState(Qt::WindowNoState);
}

void TForm2::TrimWorkingSet()
{
    System::trimWorkingSet();
    QCoreApplication::processEvents();
}

void TForm2::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeBrowserArea();
    if (isVisible())
        m_notePlace.start();
}

void TForm2::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    if (isVisible())
        m_notePlace.start();
}

void TForm2::placeBrowserArea()
{
    // Three pixels wider than the client area and one below it, at every size.
    const QRect area(0, 48, width() + 3, height() - 48 + 1);
    Memo1->setGeometry(area);
    if (WebBrowser1)
        WebBrowser1->setGeometry(area);
}

// The meta-object code, built here rather than in a unit of its own that reads the same headers.
#include "moc_unit2.cpp"
