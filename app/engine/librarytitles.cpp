/*
 * Translates the library's English record titles into the language shown for the status line. The
 * whole title is looked up first. Failing that, a known ending is split off, the stem is looked
 * up, and the title is rebuilt either from a translated pattern or with the English ending kept.
 * kNames only lets the translation tools collect the names, while name() does the lookup at run
 * time. A title whose stem has no translation comes back exactly as given, untrimmed.
 */
#include "engine/librarytitles.h"

#include <QCoreApplication>

namespace qmr::app {

namespace {

// What the library's titles are made of: a name, alone or followed by
// " ...", " Completion", " failure" or " Failed".
[[maybe_unused]] const char* const kNames[] = {
    QT_TRANSLATE_NOOP("LibraryTitle", "Initialization"),
    QT_TRANSLATE_NOOP("LibraryTitle", "Error notice from the Target"),
    QT_TRANSLATE_NOOP("LibraryTitle", "RESET Command"),
    QT_TRANSLATE_NOOP("LibraryTitle", "Build No"),
    QT_TRANSLATE_NOOP("LibraryTitle", "Check Sum Command"),
    QT_TRANSLATE_NOOP("LibraryTitle", "Firmware Update"),
    QT_TRANSLATE_NOOP("LibraryTitle", "HEX File Download"),
    QT_TRANSLATE_NOOP("LibraryTitle", "HEX File Infomation Upload"),
    QT_TRANSLATE_NOOP("LibraryTitle", "HEX File Upload"),
    QT_TRANSLATE_NOOP("LibraryTitle", "HEX File upload"),
    QT_TRANSLATE_NOOP("LibraryTitle", "Log data Infomation Upload"),
    QT_TRANSLATE_NOOP("LibraryTitle", "Log OK/NG cnt Clear"),
    QT_TRANSLATE_NOOP("LibraryTitle", "Parameter File Download"),
    QT_TRANSLATE_NOOP("LibraryTitle", "Quit"),
    QT_TRANSLATE_NOOP("LibraryTitle", "Read"),
    QT_TRANSLATE_NOOP("LibraryTitle", "Setting File Delete"),
    QT_TRANSLATE_NOOP("LibraryTitle", "Setting File Download"),
    QT_TRANSLATE_NOOP("LibraryTitle", "Setting File Upload"),
    QT_TRANSLATE_NOOP("LibraryTitle", "System Infomation read"),
    QT_TRANSLATE_NOOP("LibraryTitle", "System Infomation write"),
    QT_TRANSLATE_NOOP("LibraryTitle", "Erase"),
    QT_TRANSLATE_NOOP("LibraryTitle", "Blank"),
    QT_TRANSLATE_NOOP("LibraryTitle", "Blank Check"),
    QT_TRANSLATE_NOOP("LibraryTitle", "Program"),
    QT_TRANSLATE_NOOP("LibraryTitle", "Verify"),
    QT_TRANSLATE_NOOP("LibraryTitle", "Epv"),
    QT_TRANSLATE_NOOP("LibraryTitle", "Security"),
    QT_TRANSLATE_NOOP("LibraryTitle", "Device Security"),
    QT_TRANSLATE_NOOP("LibraryTitle", "Check Sum"),
    QT_TRANSLATE_NOOP("LibraryTitle", "Device Check Sum"),
    QT_TRANSLATE_NOOP("LibraryTitle", "Signature"),
    QT_TRANSLATE_NOOP("LibraryTitle", "Device Signature"),
    QT_TRANSLATE_NOOP("LibraryTitle", "Expansion EPV"),
    QT_TRANSLATE_NOOP("LibraryTitle", "Expansion Epv"),
    QT_TRANSLATE_NOOP("LibraryTitle", "USB error"),
};

// Returns its input unchanged when there is no translation; libraryTitle relies on this to tell
// known names from unknown ones.
QString name(const QString& english)
{
    return QCoreApplication::translate("LibraryTitle", english.toUtf8().constData());
}

}  // namespace

QString libraryTitle(const char* title)
{
    const QString t = QString::fromUtf8(title).trimmed();
    const QString whole = name(t);
    // In an English display no name changes, so every title falls through to the ending checks
    // and, at the end, comes back as given.
    if (whole != t) return whole;
    struct Suffix {
        QLatin1String english;
        const char* form;  // %1: the name in the language shown
    };
    static const Suffix kSuffixes[] = {
        {QLatin1String(" ..."), nullptr},
        {QLatin1String(" Completion"), QT_TRANSLATE_NOOP("LibraryTitle", "%1 Completion")},
        {QLatin1String(" failure"), QT_TRANSLATE_NOOP("LibraryTitle", "%1 failure")},
        {QLatin1String(" Failed"), QT_TRANSLATE_NOOP("LibraryTitle", "%1 Failed")},
    };
    // Example: "Verify Completion" is not a whole name, so " Completion" is split off. If "Verify"
    // translates, the translated "%1 Completion" pattern is filled with it.
    for (const Suffix& s : kSuffixes) {
        if (!t.endsWith(s.english)) continue;
        const QString stem = t.chopped(s.english.size());
        const QString shown = name(stem);
        if (shown == stem) break;  // not a name known here
        // " ..." has no pattern, so the English dots are appended to the translated name.
        return s.form ? QCoreApplication::translate("LibraryTitle", s.form).arg(shown) : shown + s.english;
    }
    return QString::fromUtf8(title);
}

}  // namespace qmr::app
