#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class NotesFile;
class TIniFile;

/// The portal window: the embedded browser under a banner with eight link captions, the
/// trading-notes panel and the check box that stops the one-time opening after start-up.
/// Closing or minimising it only hides it.
class TForm2 : public QWidget
{
    Q_OBJECT
public:
    explicit TForm2(QWidget *owner = nullptr);
    ~TForm2() override;

    /// The browser view, made at the first navigation (nullptr until then).
    QWidget *WebBrowser1 = nullptr;
    QLabel *Image1 = nullptr; ///< banner
    QCheckBox *CheckBox1 = nullptr;
    QPlainTextEdit *Memo1 = nullptr; ///< trading notes
    QLabel *bbs = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *news = nullptr;
    QLabel *Gprice = nullptr;
    QLabel *etf = nullptr;
    QLabel *Gdata = nullptr;
    QLabel *Gaccount = nullptr;
    QLabel *info = nullptr;

    void FormCreate();
    void infoClick();
    void FormClose();
    void TrimWorkingSet();

    /// Shows the window and brings it to the front; centred on the desktop the first time.
    void showPortal();
    /// Points the browser at \a url with a plain GET, making the browser at the first call.
    void navigate(const QString &url);

    /// The exit command's saving, in order: the check box into the settings file, the settings
    /// object released, the notes panel into the notes file. Throws Failure on the first step
    /// that fails; the later ones do not run.
    void saveSettingsAndNotes();

    /// The text of the notes panel with CR LF line breaks, as it is saved.
    QString notesText() const;
    /// Replaces the notes panel's whole text (line breaks of any kind).
    void setNotesText(const QString &text);
    /// Puts the notes read at start-up into the panel, if they are not there yet: the panel
    /// takes them when it is first shown, so a long text costs nothing before.
    void fillNotesPanel();

    /// The six lines the notes panel starts with, each followed by CR LF.
    static QString defaultNotes();

    /// Replaces how the browser view is made (tests); the default loads the browser module.
    static void setBrowserFactory(std::function<QWidget *(QWidget *parent)> factory);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    void placeBrowserArea();
    void minimiseByClosing();
    void placeFirstTime();
    void rememberPlace();
    void forgetWindowState();
    void notePlace();

public:
    /// The address a link caption opens ("" for the notes caption).
    QString linkUrl(const QLabel *label) const;

private:
    std::unique_ptr<NotesFile> m_notes;
    std::optional<QString> m_pendingNotes; ///< notes read but not yet in the panel
    /// Where the window was when it was last hidden, and whether it was maximised.
    struct Place
    {
        QRect normal;
        bool maximised = false;
    };
    bool m_placed = false; ///< placed at its first showing
    bool m_awaitingFrame = false; ///< to be centred again once the frame is known
    QPoint m_placedAt; ///< where the first showing put the client area
    bool m_maximiseWhenShown = false; ///< shown again, it was maximised when hidden
    std::optional<Place> m_place;
    QRect m_lastPlace; ///< where the window last settled on the screen, not maximised
    QTimer m_notePlace;
};

extern TForm2 *Form2;
/// The settings file, from the portal window's creation until the exit command releases it.
extern TIniFile *SettingsIni;
