#pragma once

#include <QObject>
#include <QPoint>
#include <QString>

#include <memory>
#include <optional>

class SettingsFile;

/// The price alerts as kept in "[Alert]": each level as the text the file holds (empty: the
/// alert is unarmed), and whether an alert fires again ("Repeat").
struct AlertSettings
{
    QString cnyAbove;
    QString cnyBelow;
    QString usdAbove;
    QString usdBelow;
    bool repeat = false;

    friend bool operator==(const AlertSettings &, const AlertSettings &) = default;
};

/// A level's text as a price: a positive, finite number (blanks around it allowed); none for
/// anything else, which leaves the alert unarmed.
std::optional<double> parseAlertLevel(const QString &text);

/// What the user set, as the program's own typed values: read from the settings file beside
/// the executable at start-up and written back by the exit command. Widgets bind to it and the
/// rest of the program asks it; a new setting is a new value here.
class Settings : public QObject
{
    Q_OBJECT
public:
    /// Settings kept in the file at \a fileName; nothing is read until load().
    explicit Settings(QString fileName, QObject *parent = nullptr);
    ~Settings() override; ///< releases the file, as saveForExit() does

    /// Reads every setting; a missing file, section or key gives the default.
    void load();

    /// Writes what the exit command keeps, then releases the file, which has the system write
    /// out its cached copy. Throws Failure when a write fails; the file then stays open.
    void saveForExit();

    /// True from the first read or write until the file is released.
    bool isFileOpen() const { return m_file != nullptr; }
    const QString &fileName() const { return m_fileName; }

    /// The portal window stays closed after start-up instead of opening by itself once
    /// ("[ShowForm] Show", the portal's "不自动弹出此窗口" box).
    bool portalStaysClosed() const { return m_portalStaysClosed; }
    void setPortalStaysClosed(bool staysClosed);

    /// Where the user left the strip: its top-left while shown, and the edges it is docked at
    /// as letters ("[Strip]" "Left", "Top", "Edges"); kept by the exit command.
    struct StripPlace
    {
        QPoint topLeft;
        QString edges;
        friend bool operator==(const StripPlace &, const StripPlace &) = default;
    };
    /// Nothing when the file has no place, or one whose numbers are not numbers.
    const std::optional<StripPlace> &stripPlace() const { return m_stripPlace; }
    void setStripPlace(const StripPlace &place);

    /// The price alerts ("[Alert]"). A level the file holds that is not a positive number is
    /// kept as it is, unarmed, until a new value replaces it.
    const AlertSettings &alerts() const { return m_alerts; }
    /// Keeps \a alerts and writes each key that changed at once, so that no alert set is lost
    /// in a crash. Throws Failure when a write fails; the new values hold all the same.
    void setAlerts(const AlertSettings &alerts);

Q_SIGNALS:
    /// A value changed (not emitted by load()).
    void changed();

private:
    SettingsFile &file();

    QString m_fileName;
    std::unique_ptr<SettingsFile> m_file;
    bool m_portalStaysClosed = false;
    std::optional<StripPlace> m_stripPlace;
    AlertSettings m_alerts;
};
