#include "ticker/alertdialog.h"

#include "ticker/core/quotehistory.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr AlertQuote kQuotes[] = {AlertQuote::CnyGold, AlertQuote::UsdGold};
constexpr AlertDirection kDirections[] = {AlertDirection::Above, AlertDirection::Below};

} // namespace

QString AlertSettings::*levelText(AlertQuote quote, AlertDirection direction)
{
    if (quote == AlertQuote::CnyGold)
        return direction == AlertDirection::Above ? &AlertSettings::cnyAbove
                                                  : &AlertSettings::cnyBelow;
    return direction == AlertDirection::Above ? &AlertSettings::usdAbove : &AlertSettings::usdBelow;
}

AlertDialog::AlertDialog(const AlertSettings &alerts, std::array<std::optional<double>, 2> prices,
                         QWidget *parent)
    : QDialog(parent)
    , m_prices(prices)
{
    setObjectName(u"alertDialog"_s);
    setWindowTitle(u"价格提醒"_s);
    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(u"本币金"_s), 0, 0);
    grid->addWidget(new QLabel(u"美元金"_s), 1, 0);
    for (const AlertQuote quote : kQuotes) {
        for (const AlertDirection direction : kDirections) {
            addLevel(quote, direction, alerts.*levelText(quote, direction));
            const Level &level = m_levels[indexOf(quote, direction)];
            const int row = quote == AlertQuote::CnyGold ? 0 : 1;
            const int column = direction == AlertDirection::Above ? 1 : 3;
            grid->addWidget(level.box, row, column);
            grid->addWidget(level.field, row, column + 1);
        }
    }
    repeatBox = new QCheckBox(u"重复提醒"_s);
    repeatBox->setChecked(alerts.repeat);
    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(u"确定"_s);
    buttons->button(QDialogButtonBox::Cancel)->setText(u"取消"_s);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize); // a small form: nothing to gain by resizing
    layout->addLayout(grid);
    layout->addWidget(repeatBox);
    layout->addWidget(buttons);
    updateValidity();
}

int AlertDialog::indexOf(AlertQuote quote, AlertDirection direction)
{
    return (quote == AlertQuote::CnyGold ? 0 : 2) + (direction == AlertDirection::Above ? 0 : 1);
}

void AlertDialog::addLevel(AlertQuote quote, AlertDirection direction, const QString &text)
{
    Level &level = m_levels[indexOf(quote, direction)];
    level.box = new QCheckBox(direction == AlertDirection::Above ? u"高于"_s : u"低于"_s);
    level.field = new QLineEdit(text);
    level.field->setMaxLength(20);
    // A hand-edited value that is no price shows unarmed, so that the user sees what was there.
    const bool isArmed = parseAlertLevel(text).has_value();
    level.box->setChecked(isArmed);
    level.field->setEnabled(isArmed);
    connect(level.box, &QCheckBox::toggled, this,
            [this, quote, direction](bool on) { setArmed(quote, direction, on); });
    connect(level.field, &QLineEdit::textChanged, this, [this] { updateValidity(); });
}

void AlertDialog::setArmed(AlertQuote quote, AlertDirection direction, bool on)
{
    const Level &level = m_levels[indexOf(quote, direction)];
    level.field->setEnabled(on);
    const std::optional<double> price = m_prices[quote == AlertQuote::CnyGold ? 0 : 1];
    if (on && level.field->text().trimmed().isEmpty() && price)
        level.field->setText(QuoteChange::priceText(*price));
    updateValidity();
}

void AlertDialog::updateValidity()
{
    bool valid = true;
    for (const Level &level : m_levels) {
        const bool wrong = level.box->isChecked() && !parseAlertLevel(level.field->text());
        valid = valid && !wrong;
        QPalette palette;
        if (wrong)
            palette.setColor(QPalette::Base, QColor::fromRgb(invalidRgb));
        level.field->setPalette(palette);
        level.field->setToolTip(wrong ? u"请输入大于零的价格"_s : QString());
    }
    buttons->button(QDialogButtonBox::Ok)->setEnabled(valid);
}

AlertSettings AlertDialog::alerts() const
{
    AlertSettings alerts;
    for (const AlertQuote quote : kQuotes) {
        for (const AlertDirection direction : kDirections) {
            const Level &level = m_levels[indexOf(quote, direction)];
            if (level.box->isChecked())
                alerts.*levelText(quote, direction) = level.field->text().trimmed();
        }
    }
    alerts.repeat = repeatBox->isChecked();
    return alerts;
}

QCheckBox *AlertDialog::levelBox(AlertQuote quote, AlertDirection direction) const
{
    return m_levels[indexOf(quote, direction)].box;
}

QLineEdit *AlertDialog::levelField(AlertQuote quote, AlertDirection direction) const
{
    return m_levels[indexOf(quote, direction)].field;
}
