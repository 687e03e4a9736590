#pragma once

#include "platform/desktop/hotkey.h"
#include "settings/settings.h"

#include <QDialog>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QKeySequenceEdit;
class QLabel;
class QLineEdit;
class QSlider;

/// The "设置" window: the strip's look (theme, opacity, size, the colour of a rise, low-key mode
/// with its labels), its lock and click-through, and the boss key. Each change shows at once
/// (a preview of the settings); 确定 writes every value, 取消 or closing puts them back, and
/// 恢复默认 shows the defaults until one of those. A boss key is taken for the program as it is
/// typed; one another program holds is told ("热键已被占用") and not kept.
///
/// Its parts are named: "themeBox", "opacitySlider", "opacityValue", "sizeSlider", "sizeValue",
/// "riseBox", "lowKeyBox", "cnyLabelField", "usdLabelField", "lockedBox", "clickThroughBox",
/// "bossKeyEdit", "bossKeyClear", "bossKeyNote" and "buttons".
class SettingsDialog : public QDialog
{
    Q_OBJECT
public:
    /// Takes a key for the program (none lets go of it), as GlobalHotkey::setKey() does.
    using TakeKey = std::function<GlobalHotkey::Result(std::optional<QKeyCombination>)>;

    /// A window on \a settings (which must outlive it) that takes boss keys through \a takeKey.
    SettingsDialog(Settings &settings, TakeKey takeKey, QWidget *parent = nullptr);

    void accept() override;
    void reject() override;

private:
    QWidget *createLookGroup();
    QWidget *createLowKeyGroup();
    QWidget *createStripGroup();
    QWidget *createKeyGroup();
    void connectParts();
    /// Shows \a key's value in its part, without that counting as the user's change.
    void showValue(Settings::Key key);
    void showAllValues();
    void restoreDefaults();
    void takeBossKey(QKeyCombination typed);
    void clearBossKey();

    Settings &m_settings;
    TakeKey m_takeKey;

    QComboBox *m_themeBox = nullptr;
    QSlider *m_opacitySlider = nullptr;
    QLabel *m_opacityValue = nullptr;
    QSlider *m_sizeSlider = nullptr;
    QLabel *m_sizeValue = nullptr;
    QComboBox *m_riseBox = nullptr;
    QCheckBox *m_lowKeyBox = nullptr;
    QLineEdit *m_cnyLabelField = nullptr;
    QLineEdit *m_usdLabelField = nullptr;
    QCheckBox *m_lockedBox = nullptr;
    QCheckBox *m_clickThroughBox = nullptr;
    QKeySequenceEdit *m_bossKeyEdit = nullptr;
    QLabel *m_bossKeyNote = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
};
