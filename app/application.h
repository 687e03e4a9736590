#pragma once

#include <QObject>
#include <QString>

#include <memory>

class NotesFile;
class PortalWindow;
class QSessionManager;
class QWidget;
class Settings;
class StripWindow;
class SwitchTimer;

/// The program: owns the settings, the notes file, both windows and the companion program,
/// and runs start-up and the end of the program (the exit command and the session's end).
class Application : public QObject
{
    Q_OBJECT
public:
    /// Makes the windows and reads the settings and the notes from the executable's folder; a
    /// notes file that cannot be read whole is told in the error box. Quotes come from
    /// \a portalHost ("host" or "host:port").
    explicit Application(const QString &portalHost, QObject *parent = nullptr);
    ~Application() override;

    /// Shows the strip and starts the companion program beside the executable, if there is one.
    void start();

    /// The exit command: saves the settings and the notes, then ends the message loop without
    /// closing the windows. Throws Failure when a save fails; the program then goes on.
    void exitProgram();

    /// The exit command as the user or the system asks for it (the tray menu, closing the strip,
    /// the system's request to end the program): a failure in an error box. Asked again while
    /// the box of a first request is open, it does nothing: that request answers.
    void requestExit();

    /// Saves what the user set and typed, in order: the settings, then the notes. Throws
    /// Failure on the first step that fails; the later ones do not run.
    void saveSettingsAndNotes();

    /// The double-click on the strip or the tray icon: the portal window on the portal's home.
    void openPortal();

    /// The one-time opening after start-up, unless the user turned it off; the timer stops
    /// once it has run without a failure.
    void openPortalAfterStart();

    /// Logging off or shutting down: saves what the exit command saves.
    void commitData(QSessionManager &manager);

    StripWindow *strip() const { return m_strip.get(); }
    PortalWindow *portal() const { return m_portal.get(); }
    Settings &settings() const { return *m_settings; }
    /// Opens the portal window once, 20 s after start-up.
    SwitchTimer *portalOpenTimer() const { return m_portalOpenTimer; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void startCompanion();
    void followMovedExecutable();

    QString m_portalHost;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<NotesFile> m_notes;
    /// The application's own hidden window: it owns the portal window, which then gets no
    /// taskbar button of its own and stays below the topmost strip.
    std::unique_ptr<QWidget> m_owner;
    std::unique_ptr<StripWindow> m_strip;
    std::unique_ptr<PortalWindow> m_portal;
    SwitchTimer *m_portalOpenTimer = nullptr;
    bool m_saved = false; ///< settings and notes saved for the end of the program
    bool m_exiting = false; ///< an exit request is running (its error box may be open)
};
