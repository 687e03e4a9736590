#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class Settings;
namespace Desktop {
class PlaceKeeper;
}

/// The portal window: the embedded browser under a banner with eight link captions, the
/// trading-notes panel and the check box that stops the one-time opening after start-up.
/// Closing or minimising it only hides it.
class PortalWindow : public QWidget
{
    Q_OBJECT
public:
    /// A hidden portal window whose check box is bound to \a settings (which must outlive it),
    /// owned by the hidden window \a owner.
    explicit PortalWindow(Settings &settings, QWidget *owner = nullptr);
    ~PortalWindow() override;

    /// Shows the window and brings it to the front; centred on its home screen the first time.
    void showPortal();
    /// Points the browser at \a url with a plain GET, making the browser at the first call.
    void navigate(const QString &url);
    /// Shows the notes panel over the browser (the notes caption's click).
    void showNotes();

    /// The text of the notes panel with CR LF line breaks, as it is saved.
    QString notesText() const;
    /// Replaces the notes panel's whole text (line breaks of any kind).
    void setNotesText(const QString &text);
    /// Notes read at start-up, for the panel to take when it is first shown: a long text costs
    /// nothing before. notesText() gives them meanwhile.
    void setPendingNotes(const QString &text);

    /// The six lines the notes panel starts with, each followed by CR LF.
    static QString defaultNotes();

    /// Replaces how the browser view is made (tests); the default loads the browser module.
    static void setBrowserFactory(std::function<QWidget *(QWidget *parent)> factory);

    /// The address a link caption opens ("" for the notes caption). The captions are named
    /// "portalLink", "forumLink", "newsLink", "priceLink", "etfLink", "dataLink", "accountLink"
    /// and "notesLink"; the browser view, made at the first navigation, "browser"; the notes
    /// panel "notesPanel" and the check box "staysClosedBox".
    QString linkUrl(const QLabel *label) const;

    /// The screen the window is centred on when it first shows (the strip's, as the program
    /// sets it); the primary screen by default.
    std::function<QRect()> homeScreen;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void createLinks();
    void createNotesPanel();
    void bindStaysClosedBox(Settings &settings);
    void fillNotesPanel();
    void placeBrowserArea();
    void minimiseByClosing();
    void trimMemory();

    QWidget *m_browserView = nullptr; ///< made at the first navigation
    QLabel *m_banner = nullptr;
    QCheckBox *m_staysClosedBox = nullptr; ///< "不自动弹出此窗口"
    QPlainTextEdit *m_notesPanel = nullptr;
    std::optional<QString> m_pendingNotes; ///< notes read but not yet in the panel
    /// Its normal place and maximised state across hiding and showing.
    Desktop::PlaceKeeper *m_placeKeeper = nullptr;
};
