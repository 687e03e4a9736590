#pragma once

#include "settings/settings.h"

#include <QList>
#include <QObject>
#include <QVariant>

#include <functional>
#include <utility>
#include <vector>

class QLabel;
class QWidget;

/// Keeps the widgets of a settings page and the settings they show in step, by one rule for
/// every value: a page is its widgets and the declarations, with no code per key.
///
/// A widget names the setting it shows in its dynamic property "setting" (the Settings::Key's
/// name, "Opacity"; bound() sets it, and so can a form designer). The kinds it can be:
/// QCheckBox (a flag), QComboBox whose items' data are the values (a choice's words, or true and
/// false for a flag), QAbstractSlider or QSpinBox (a bounded number; their range is set from
/// Settings::bounds()), QLineEdit (a text, trimmed; its longest length from the bounds, where
/// declared) and QKeySequenceEdit (a key combination as KeyText spells it). Besides them:
/// a QLabel marked by valueLabel() tells the value its setting's widget shows, and a widget
/// marked by enabledBy() is enabled while a flag's widget shows it on.
///
/// A value shown from the settings never counts as the user's change. What the user changes is
/// previewed at once (Preview) or waits for the page to take values() (OnAccept).
class SettingsForm : public QObject
{
    Q_OBJECT
public:
    enum class Mode {
        /// Each change shows at once (Settings::preview()); commit() keeps them, revert() puts
        /// them back. The widgets follow the settings, changes made elsewhere included.
        Preview,
        /// Nothing reaches the settings until the page sets values(); the widgets hold the
        /// user's edits until then, whatever changes elsewhere.
        OnAccept,
    };

    /// What asks for a value on its own behalf (see setTaker()).
    using Taker = std::function<void(const QVariant &wanted)>;

    /// \a widget, marked as showing \a key.
    template<typename W> static W *bound(W *widget, Settings::Key key)
    {
        mark(widget, "setting", key);
        return widget;
    }
    /// \a label, marked as telling the value that \a key's widget shows, as \a format has it
    /// ("%1 %").
    static QLabel *valueLabel(QLabel *label, Settings::Key key, const QString &format);
    /// \a widget, marked as enabled only while the widget of the flag \a key shows it on.
    template<typename W> static W *enabledBy(W *widget, Settings::Key key)
    {
        mark(widget, "settingEnabledBy", key);
        return widget;
    }

    /// Binds every marked child of \a page to \a settings (which must outlive the form) and
    /// shows their values.
    SettingsForm(QWidget *page, Settings &settings, Mode mode);
    ~SettingsForm() override;

    /// Has what the user asks for \a key go to \a take in place of the rule: \a take keeps the
    /// value (in Preview, with Settings::preview()) or refuses it, and the widget then shows
    /// what the settings hold. An invalid \a wanted: the widget holds nothing of the setting's
    /// kind (a key combination no hotkey can be).
    void setTaker(Settings::Key key, Taker take);

    /// The keys the page shows, in the order of Settings::Key.
    QList<Settings::Key> keys() const;
    /// The values the page's widgets show, as the settings take them, in the order of keys().
    QList<std::pair<Settings::Key, QVariant>> values() const;

    /// \a value for \a key as though the user had put it in the key's widget.
    void change(Settings::Key key, const QVariant &value);
    /// Every key's default, as change() takes it.
    void restoreDefaults();
    /// Preview: writes every value the page shows, changed or not, and keeps them. Throws
    /// Failure when a write fails; the values then hold and stay previewed.
    void commit();
    /// Preview: puts back every value as it was before the first change.
    void revert();

    /// Shows \a key's value as the settings hold it.
    void showValue(Settings::Key key);

private:
    struct Part
    {
        Settings::Key key;
        QWidget *widget = nullptr;
        QList<QLabel *> labels;
        QList<QWidget *> dependents;
        Taker take;
    };

    static void mark(QObject *widget, const char *property, Settings::Key key);
    Part *partOf(Settings::Key key);
    /// The value \a part's widget shows; invalid when it is none of the setting's kind.
    static QVariant shown(const Part &part);
    void show(const Part &part, const QVariant &value);
    /// The user changed \a part's widget.
    void edited(Part &part);
    /// Brings \a part's labels and the widgets it enables in line with its widget.
    static void follow(const Part &part);

    Settings &m_settings;
    Mode m_mode;
    std::vector<Part> m_parts; ///< in the order of Settings::Key
};
