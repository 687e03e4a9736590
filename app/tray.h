#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;

/// The program's place in the notification area: the tray icon with its menu ("设置…", "关于我们",
/// "开机自动运行", "价格提醒…", "行情图表…", "隐藏"/"显示", "鼠标穿透", "关闭程序"), the messages
/// shown at the icon, and the start-at-login entry the menu shows and sets. It only tells what the
/// user chose; the application acts.
class Tray : public QObject
{
    Q_OBJECT
public:
    explicit Tray(QObject *parent = nullptr);
    ~Tray() override;

    void show();

    /// Shows a message at the icon, as the desktop shows them.
    void showMessage(const QString &title, const QString &text);

    /// Has the system start this executable at login, or no longer; the menu item shows what
    /// the system then does. Throws Failure when the system's entry cannot be written.
    void setStartAtLogin(bool on);

    /// The hide item reads "显示" while the program's windows are hidden, "隐藏" otherwise.
    void showHidden(bool hidden);
    /// The click-through item's check.
    void showClickThrough(bool on);

Q_SIGNALS:
    void settingsRequested();
    /// "隐藏" or "显示": every window of the program hidden, or shown again.
    void hideToggled();
    void clickThroughChosen(bool on);
    void aboutRequested();
    void alertsRequested();
    void chartRequested();
    void exitRequested();
    /// A double-click on the icon.
    void portalRequested();
    /// A message was shown at the icon.
    void messageShown(const QString &title, const QString &text);

private:
    void showStartAtLogin();

    std::unique_ptr<QMenu> m_menu; ///< a top-level window of its own, as every menu is
    QSystemTrayIcon *m_icon = nullptr;
    QAction *m_startAtLogin = nullptr;
    QAction *m_hide = nullptr;
    QAction *m_clickThrough = nullptr;
};
