#pragma once

#include "settings/settings.h"
#include "ticker/core/pricealerts.h"

#include <QDialog>
#include <QRgb>

#include <array>
#include <optional>

class QCheckBox;
class QDialogButtonBox;
class QLineEdit;
class SettingsForm;

/// The "价格提醒" dialog: for each quote a level above and one below, each armed by its check
/// box, and "重复提醒" and "提醒时播放声音" (the system's notification sound) for all. A level
/// checked while its field is empty is filled with the quote's current price; OK stays disabled
/// while an armed field is not a positive number, and writes the levels to the settings: an armed
/// one as typed, an unarmed one empty. Nothing is kept before OK. The fields show their settings
/// by the rule of SettingsForm; the arming and the validity, which span fields, are the
/// dialog's own.
class AlertDialog : public QDialog
{
    Q_OBJECT
public:
    /// The colour a field that is not a positive number is marked with.
    static constexpr QRgb invalidRgb = 0xFFD0D0;

    /// A dialog on the alerts kept in \a settings (which must outlive it), with the quotes'
    /// current \a prices (renminbi gold, US-dollar gold; none before the first quote) to fill a
    /// level with.
    AlertDialog(Settings &settings, std::array<std::optional<double>, 2> prices,
                QWidget *parent = nullptr);

    /// The name of a level's check box: its settings key's ("CnyAbove") and "Box"; its field's
    /// ends in "Field". The repeat box is "repeatBox", the sound's "soundBox", the buttons
    /// "buttons".
    static QString levelName(AlertQuote quote, AlertDirection direction);

private:
    struct Level
    {
        Settings::Key key {};
        QCheckBox *box = nullptr;
        QLineEdit *field = nullptr;
    };

    static int indexOf(AlertQuote quote, AlertDirection direction);
    void addLevel(AlertQuote quote, AlertDirection direction);
    /// Arms each level whose field shows a price.
    void armAsShown();
    void setArmed(AlertQuote quote, AlertDirection direction, bool on);
    void updateValidity();
    void save();

    Settings &m_settings;
    std::array<Level, 4> m_levels {};
    SettingsForm *m_form = nullptr; ///< the levels' texts, the repeat and the sound
    QDialogButtonBox *m_buttons = nullptr;
    std::array<std::optional<double>, 2> m_prices;
};
