#include "app/tray.h"

#include "platform/desktop/caption.h"
#include "platform/desktop/errorbox.h"
#include "platform/system/autostart.h"
#include "platform/system/failure.h"

#include <QAction>
#include <QCoreApplication>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

using namespace Qt::StringLiterals;

Tray::Tray(QObject *parent)
    : QObject(parent)
    , m_menu(std::make_unique<QMenu>())
    , m_icon(new QSystemTrayIcon(QIcon(u":/trayicon.png"_s), this))
{
    m_icon->setObjectName(u"trayIcon"_s);
    m_icon->setToolTip(QString::fromUtf16(kProgramCaption));
    m_menu->setObjectName(u"trayMenu"_s);
    QAction *settings = m_menu->addAction(u"设置…"_s);
    settings->setObjectName(u"settingsAction"_s);
    QAction *about = m_menu->addAction(u"关于我们"_s);
    about->setObjectName(u"aboutAction"_s);
    m_startAtLogin = m_menu->addAction(u"开机自动运行"_s);
    m_startAtLogin->setObjectName(u"startAtLoginAction"_s);
    m_startAtLogin->setCheckable(true);
    QAction *alerts = m_menu->addAction(u"价格提醒…"_s);
    alerts->setObjectName(u"alertsAction"_s);
    QAction *chart = m_menu->addAction(u"行情图表…"_s);
    chart->setObjectName(u"chartAction"_s);
    m_hide = m_menu->addAction(u"隐藏"_s);
    m_hide->setObjectName(u"hideAction"_s);
    // So that a strip that lets every click through is never lost to the mouse.
    m_clickThrough = m_menu->addAction(u"鼠标穿透"_s);
    m_clickThrough->setObjectName(u"clickThroughAction"_s);
    m_clickThrough->setCheckable(true);
    m_menu->addSeparator();
    QAction *exit = m_menu->addAction(u"关闭程序"_s);
    exit->setObjectName(u"exitAction"_s);
    m_icon->setContextMenu(m_menu.get());
    showStartAtLogin();

    connect(settings, &QAction::triggered, this, &Tray::settingsRequested);
    connect(m_hide, &QAction::triggered, this, &Tray::hideToggled);
    connect(m_clickThrough, &QAction::triggered, this, &Tray::clickThroughChosen);
    connect(about, &QAction::triggered, this, &Tray::aboutRequested);
    connect(alerts, &QAction::triggered, this, &Tray::alertsRequested);
    connect(chart, &QAction::triggered, this, &Tray::chartRequested);
    connect(exit, &QAction::triggered, this, &Tray::exitRequested);
    connect(m_startAtLogin, &QAction::triggered, this,
            [this](bool on) { ErrorBox::run([this, on] { setStartAtLogin(on); }); });
    // The system's own entry decides, whoever changed it last.
    connect(m_menu.get(), &QMenu::aboutToShow, this, &Tray::showStartAtLogin);
    connect(m_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::DoubleClick)
                    Q_EMIT portalRequested();
            });
}

Tray::~Tray() = default;

void Tray::show()
{
    m_icon->show();
}

void Tray::showMessage(const QString &title, const QString &text)
{
    m_icon->showMessage(title, text, QSystemTrayIcon::Information, 10000);
    Q_EMIT messageShown(title, text);
}

void Tray::showHidden(bool hidden)
{
    m_hide->setText(hidden ? u"显示"_s : u"隐藏"_s);
}

void Tray::showClickThrough(bool on)
{
    m_clickThrough->setChecked(on);
}

void Tray::showStartAtLogin()
{
    m_startAtLogin->setChecked(!Autostart::program().isEmpty());
}

void Tray::setStartAtLogin(bool on)
{
    const QString failure
        = on ? Autostart::enable(QCoreApplication::applicationFilePath()) : Autostart::disable();
    showStartAtLogin();
    if (!failure.isEmpty())
        throw Failure {failure};
}
