#pragma once

#include <QString>
#include <QStringView>
#include <Qt>

#include <optional>

/// A key combination as the settings file spells it ("Ctrl+Alt+G"): Qt's portable spelling,
/// the modifiers in the order Ctrl, Alt, Shift, Meta, then one key. Only what a global hotkey
/// can be is accepted: a letter, a digit, F1 to F24 or one of Space, Ins, Del, Home, End, PgUp
/// and PgDown, with Ctrl, Alt or Meta (Shift alone would take a character away from typing).
namespace KeyText {

/// The combination \a text names, in any letter case and with blanks around its parts; none
/// for anything else (an unknown name, no key, two keys, no modifier but Shift).
std::optional<QKeyCombination> parse(QStringView text);

/// \a key spelled as the file keeps it; empty for a combination parse() would not accept.
QString format(QKeyCombination key);

/// \a text spelled as the file keeps it ("ctrl + alt+g" gives "Ctrl+Alt+G"); none when parse()
/// does not accept it.
std::optional<QString> normalised(QStringView text);

} // namespace KeyText
