#include "ticker/alertdialog.h"

#include "platform/desktop/errorbox.h"
#include "settings/settings.h"
#include "ticker/core/alertlevels.h"
#include "ticker/core/quotechange.h"
#include "ticker/settingsform.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaEnum>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr AlertQuote kQuotes[] = {AlertQuote::CnyGold, AlertQuote::UsdGold};
constexpr AlertDirection kDirections[] = {AlertDirection::Above, AlertDirection::Below};

} // namespace

AlertDialog::AlertDialog(Settings &settings, std::array<std::optional<double>, 2> prices,
                         QWidget *parent)
    : QDialog(parent)
    , m_settings(settings)
    , m_prices(prices)
{
    setObjectName(u"alertDialog"_s);
    setWindowTitle(u"价格提醒"_s);
    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(u"本币金"_s), 0, 0);
    grid->addWidget(new QLabel(u"美元金"_s), 1, 0);
    for (const AlertQuote quote : kQuotes) {
        for (const AlertDirection direction : kDirections) {
            addLevel(quote, direction);
            const Level &level = m_levels[indexOf(quote, direction)];
            const int row = quote == AlertQuote::CnyGold ? 0 : 1;
            const int column = direction == AlertDirection::Above ? 1 : 3;
            grid->addWidget(level.box, row, column);
            grid->addWidget(level.field, row, column + 1);
        }
    }
    auto *repeatBox = SettingsForm::bound(new QCheckBox(u"重复提醒"_s), Settings::Key::AlertRepeat);
    repeatBox->setObjectName(u"repeatBox"_s);
    auto *soundBox
        = SettingsForm::bound(new QCheckBox(u"提醒时播放声音"_s), Settings::Key::AlertSound);
    soundBox->setObjectName(u"soundBox"_s);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    m_buttons->setObjectName(u"buttons"_s);
    m_buttons->button(QDialogButtonBox::Ok)->setText(u"确定"_s);
    m_buttons->button(QDialogButtonBox::Cancel)->setText(u"取消"_s);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(this, &QDialog::accepted, this, [this] { ErrorBox::run([this] { save(); }); });

    auto *layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize); // a small form: nothing to gain by resizing
    layout->addLayout(grid);
    layout->addWidget(repeatBox);
    layout->addWidget(soundBox);
    layout->addWidget(m_buttons);
    m_form = new SettingsForm(this, settings, SettingsForm::Mode::OnAccept);
    armAsShown();
    updateValidity();
}

int AlertDialog::indexOf(AlertQuote quote, AlertDirection direction)
{
    return (quote == AlertQuote::CnyGold ? 0 : 2) + (direction == AlertDirection::Above ? 0 : 1);
}

void AlertDialog::addLevel(AlertQuote quote, AlertDirection direction)
{
    Level &level = m_levels[indexOf(quote, direction)];
    level.key = AlertLevels::key(quote, direction);
    level.box = new QCheckBox(direction == AlertDirection::Above ? u"高于"_s : u"低于"_s);
    level.field = SettingsForm::bound(new QLineEdit, level.key);
    level.box->setObjectName(levelName(quote, direction) + u"Box"_s);
    level.field->setObjectName(levelName(quote, direction) + u"Field"_s);
    level.field->setMaxLength(20);
    connect(level.box, &QCheckBox::toggled, this,
            [this, quote, direction](bool on) { setArmed(quote, direction, on); });
    connect(level.field, &QLineEdit::textChanged, this, [this] { updateValidity(); });
}

void AlertDialog::armAsShown()
{
    for (const Level &level : m_levels) {
        // A hand-edited value that is no price shows unarmed, so that the user sees what was
        // there.
        const bool isArmed = AlertLevels::parse(level.field->text()).has_value();
        level.box->setChecked(isArmed);
        level.field->setEnabled(isArmed);
    }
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
        const bool wrong = level.box->isChecked() && !AlertLevels::parse(level.field->text());
        valid = valid && !wrong;
        QPalette palette;
        if (wrong)
            palette.setColor(QPalette::Base, QColor::fromRgb(invalidRgb));
        level.field->setPalette(palette);
        level.field->setToolTip(wrong ? u"请输入大于零的价格"_s : QString());
    }
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(valid);
}

void AlertDialog::save()
{
    QList<std::pair<Settings::Key, QVariant>> values = m_form->values();
    for (auto &entry : values) {
        const Settings::Key key = entry.first;
        const auto level = std::find_if(m_levels.cbegin(), m_levels.cend(),
                                        [key](const Level &each) { return each.key == key; });
        if (level != m_levels.cend() && !level->box->isChecked())
            entry.second = QString(); // an unarmed level is written empty
    }
    m_settings.set(values);
}

QString AlertDialog::levelName(AlertQuote quote, AlertDirection direction)
{
    return QString::fromLatin1(
        QMetaEnum::fromType<Settings::Key>().valueToKey(int(AlertLevels::key(quote, direction))));
}
