// The menus' texts, each with its mnemonic, translated in the "Menu" context:
// the frame builds its menus from them and the form's next-step line names
// the commands by them.
#pragma once

#include <QCoreApplication>
#include <QString>

namespace qmr::app::menutext {

inline constexpr const char* File = QT_TRANSLATE_NOOP("Menu", "&File");
inline constexpr const char* Option = QT_TRANSLATE_NOOP("Menu", "&Option");
inline constexpr const char* Device = QT_TRANSLATE_NOOP("Menu", "&Device");
inline constexpr const char* Help = QT_TRANSLATE_NOOP("Menu", "&Help");
inline constexpr const char* HexDownload = QT_TRANSLATE_NOOP("Menu", "HEX File Do&wnload...");
inline constexpr const char* PrmDownload = QT_TRANSLATE_NOOP("Menu", "&Parameter File Download...");
inline constexpr const char* Setup = QT_TRANSLATE_NOOP("Menu", "Se&tup...");

// A menu text as a sentence names it: without its mnemonic ("&File", "ﾌｧｲﾙ(&F)")
// and without the dots of a command that opens a dialog.
inline QString plain(const char* text)
{
    QString t = QCoreApplication::translate("Menu", text);
    const qsizetype open = t.lastIndexOf(QStringLiteral("(&"));
    if (open >= 0 && t.endsWith(QLatin1Char(')'))) t.truncate(open);
    t.remove(QLatin1Char('&'));
    if (t.endsWith(QStringLiteral("..."))) t.chop(3);
    return t.trimmed();
}

// "File > HEX File Download" in the language shown.
inline QString path(const char* menu, const char* command)
{
    return plain(menu) + QStringLiteral(" > ") + plain(command);
}

}  // namespace qmr::app::menutext
