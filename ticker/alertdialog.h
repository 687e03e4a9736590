#pragma once

#include "app/core/settings.h"
#include "ticker/core/pricealerts.h"

#include <QDialog>
#include <QRgb>

#include <array>
#include <optional>

class QCheckBox;
class QDialogButtonBox;
class QLineEdit;

/// Where AlertSettings keeps the level of \a quote in \a direction.
QString AlertSettings::*levelText(AlertQuote quote, AlertDirection direction);

/// The "价格提醒" dialog: for each quote a level above and one below, each armed by its check
/// box, and "重复提醒" for all. A level checked while its field is empty is filled with the
/// quote's current price; OK stays disabled while an armed field is not a positive number.
class AlertDialog : public QDialog
{
    Q_OBJECT
public:
    /// The colour a field that is not a positive number is marked with.
    static constexpr QRgb invalidRgb = 0xFFD0D0;

    /// A dialog showing \a alerts, with the quotes' current \a prices (renminbi gold, US-dollar
    /// gold; none before the first quote) to fill a level with.
    AlertDialog(const AlertSettings &alerts, std::array<std::optional<double>, 2> prices,
                QWidget *parent = nullptr);

    /// What the dialog holds: an armed level's text, empty for an unarmed one.
    AlertSettings alerts() const;

    QCheckBox *levelBox(AlertQuote quote, AlertDirection direction) const;
    QLineEdit *levelField(AlertQuote quote, AlertDirection direction) const;
    QCheckBox *repeatBox = nullptr;
    QDialogButtonBox *buttons = nullptr;

private:
    struct Level
    {
        QCheckBox *box = nullptr;
        QLineEdit *field = nullptr;
    };

    static int indexOf(AlertQuote quote, AlertDirection direction);
    void addLevel(AlertQuote quote, AlertDirection direction, const QString &text);
    void setArmed(AlertQuote quote, AlertDirection direction, bool on);
    void updateValidity();

    std::array<Level, 4> m_levels {};
    std::array<std::optional<double>, 2> m_prices;
};
