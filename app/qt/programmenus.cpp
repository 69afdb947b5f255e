/*
 * Builds the frame both programs share. It sets up four top-level menus, every command's texts
 * translated in the "Menu" context, the shortcut keys and the toolbar order, then makes a
 * CMainFrame from them. A program supplies only its title, its two Option entries, its serial
 * entry and its About prompt. QT_TRANSLATE_NOOP only marks a text; menuText translates it when
 * this runs, so translations must be installed before the frame is made.
 */
#include "qt/programmenus.h"

#include <QCoreApplication>
#include <QKeySequence>

#include <map>

#include "engine/menutexts.h"
#include "qt/mainframe.h"

namespace qmr::app {

namespace {

// Every text, including those from menutext and from MenuEntry, is looked up in the same "Menu"
// context that QT_TRANSLATE_NOOP marks.
QString menuText(const char* text) { return QCoreApplication::translate("Menu", text); }

// One command: its prompt "status line\nshort name" split in two.
ActionSpec actionEntry(int id, int menu, const char* text, const char* promptText, bool separator = false,
                       const char* caption = nullptr, const char* icon = nullptr)
{
    // The prompt is translated whole before it is split, so a translation carries its own newline;
    // "Erase the target device.\nErase" gives the status prompt "Erase the target device." and the
    // tool tip "Erase".
    const QString t = menuText(promptText);
    const int nl = t.indexOf(QLatin1Char('\n'));
    // Without a newline, as for Read, the whole text becomes the prompt and the tool tip is empty;
    // CMainFrame then falls back to the caption, which is empty too.
    return ActionSpec{id,
                      menu,
                      menuText(text),
                      nl < 0 ? t : t.left(nl),
                      nl < 0 ? QString() : t.mid(nl + 1),
                      separator,
                      caption ? menuText(caption) : QString(),
                      icon ? QString::fromLatin1(icon) : QString()};
}

// Entries from the program get no caption or icon.
ActionSpec entry(const MenuEntry& e, int menu) { return actionEntry(e.id, menu, e.text, e.prompt, e.separatorBefore); }

}  // namespace

// optionA and optionB follow Setup in the Option menu, and serial follows EPV in the Device menu;
// their ids come from the entries themselves.
CMainFrame* makeProgramFrame(const QString& title, const MenuEntry& optionA, const MenuEntry& optionB,
                             const MenuEntry& serial, const char* aboutPrompt)
{
    // The positions 0 to 3 here are the menu numbers the entries below pass; CMainFrame places an
    // entry with any other number in no menu.
    QStringList menus = {menuText(menutext::File), menuText(menutext::Option), menuText(menutext::Device),
                         menuText(menutext::Help)};
    // The order of this list is the order within each menu; separatorBefore puts a line above
    // PrmDownload, Exit, Read and Security.
    QList<ActionSpec> a = {
        actionEntry(menu::HexDownload, 0, menutext::HexDownload,
                    QT_TRANSLATE_NOOP("Menu", "Load a HEX file and download it to the unit.\nDownload"), false,
                    QT_TRANSLATE_NOOP("Menu", "Download"), ":/icons/download.svg"),
        actionEntry(menu::HexUpload, 0, QT_TRANSLATE_NOOP("Menu", "HEX File &Upload..."),
                    QT_TRANSLATE_NOOP("Menu", "Upload the unit's image to an S-record file.\nHEX upload")),
        actionEntry(menu::ChecksumDisplay, 0, QT_TRANSLATE_NOOP("Menu", "C&hecksum Display"),
                    QT_TRANSLATE_NOOP("Menu", "Show the checksums of the unit's image.\nChecksum display")),
        actionEntry(menu::PrmDownload, 0, menutext::PrmDownload,
                    QT_TRANSLATE_NOOP("Menu", "Register a parameter file on the unit.\nParameter file"), true),
        actionEntry(menu::SetDownload, 0, QT_TRANSLATE_NOOP("Menu", "Setting File Down&load..."),
                    QT_TRANSLATE_NOOP("Menu", "Register a setting file from disk on the unit.\nSetting file download")),
        actionEntry(menu::SetUpload, 0, QT_TRANSLATE_NOOP("Menu", "&Setting File Upload..."),
                    QT_TRANSLATE_NOOP("Menu", "Save one of the unit's setting files to disk.\nSetting file upload")),
        actionEntry(menu::SetDelete, 0, QT_TRANSLATE_NOOP("Menu", "Setting File D&elete..."),
                    QT_TRANSLATE_NOOP("Menu", "Delete one of the unit's setting files.\nSetting file delete")),
        actionEntry(menu::Exit, 0, QT_TRANSLATE_NOOP("Menu", "E&xit"), QT_TRANSLATE_NOOP("Menu", "Quit the program.\nExit"),
                    true),
        actionEntry(menu::Setup, 1, menutext::Setup,
                    QT_TRANSLATE_NOOP("Menu", "Make the setting the unit programs with.\nSetup"), false,
                    QT_TRANSLATE_NOOP("Menu", "Setup"), ":/icons/setup.svg"),
        entry(optionA, 1),
        entry(optionB, 1),
        actionEntry(menu::Blank, 2, QT_TRANSLATE_NOOP("Menu", "&Blank Check"),
                    QT_TRANSLATE_NOOP("Menu", "Check if the target device is blank.\nBlank"), false,
                    QT_TRANSLATE_NOOP("Menu", "Blank"), ":/icons/blank.svg"),
        actionEntry(menu::Erase, 2, QT_TRANSLATE_NOOP("Menu", "Er&ase"),
                    QT_TRANSLATE_NOOP("Menu", "Erase the target device.\nErase"), false, QT_TRANSLATE_NOOP("Menu", "Erase"),
                    ":/icons/erase.svg"),
        actionEntry(menu::Program, 2, QT_TRANSLATE_NOOP("Menu", "&Program"),
                    QT_TRANSLATE_NOOP("Menu", "Program the target device with the unit's image.\nProgram"), false,
                    QT_TRANSLATE_NOOP("Menu", "Program"), ":/icons/program.svg"),
        actionEntry(menu::Verify, 2, QT_TRANSLATE_NOOP("Menu", "&Verify"),
                    QT_TRANSLATE_NOOP("Menu", "Compare the target device with the unit's image.\nVerify"), false,
                    QT_TRANSLATE_NOOP("Menu", "Verify"), ":/icons/verify.svg"),
        actionEntry(menu::Epv, 2, QT_TRANSLATE_NOOP("Menu", "&EPV"),
                    QT_TRANSLATE_NOOP("Menu", "Blank check, erase, program and verify a device.\nEPV"), false,
                    QT_TRANSLATE_NOOP("Menu", "EPV"), ":/icons/epv.svg"),
        entry(serial, 2),
        actionEntry(menu::Read, 2, QT_TRANSLATE_NOOP("Menu", "&Read..."), QT_TRANSLATE_NOOP("Menu", "Read the target device."),
                    true),
        actionEntry(menu::Security, 2, QT_TRANSLATE_NOOP("Menu", "Se&curity"),
                    QT_TRANSLATE_NOOP("Menu", "Set the target device's security flags.\nSecurity"), true),
        actionEntry(menu::Checksum, 2, QT_TRANSLATE_NOOP("Menu", "Check&sum"),
                    QT_TRANSLATE_NOOP("Menu", "Read the target device's checksum.\nChecksum")),
        actionEntry(menu::Signature, 2, QT_TRANSLATE_NOOP("Menu", "S&ignature"),
                    QT_TRANSLATE_NOOP("Menu", "Read the target device's signature.\nSignature")),
        actionEntry(menu::About, 3, QT_TRANSLATE_NOOP("Menu", "&About"), aboutPrompt),
    };
    // Keys for the download, the Setup and the device commands: none of them is
    // one of Qt's standard keys (open, save, find, refresh, help, ...).
    const std::map<int, QKeySequence> keys = {
        {menu::HexDownload, QKeySequence(Qt::CTRL | Qt::Key_D)}, {menu::Exit, QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {menu::Setup, QKeySequence(Qt::Key_F4)},                 {menu::Blank, QKeySequence(Qt::Key_F6)},
        {menu::Erase, QKeySequence(Qt::Key_F7)},                 {menu::Program, QKeySequence(Qt::Key_F8)},
        {menu::Verify, QKeySequence(Qt::Key_F9)},                {menu::Epv, QKeySequence(Qt::CTRL | Qt::Key_E)},
        {menu::Serial, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E)}, {menu::Read, QKeySequence(Qt::CTRL | Qt::Key_R)},
        {menu::Security, QKeySequence(Qt::CTRL | Qt::Key_L)},   {menu::Checksum, QKeySequence(Qt::CTRL | Qt::Key_K)},
        {menu::Signature, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I)}};
    // Keys are attached by id after the list is built; an entry with no key keeps an empty
    // shortcut.
    for (ActionSpec& s : a)
        if (auto k = keys.find(s.id); k != keys.end()) s.shortcut = k->second;
    const int separator = CMainFrame::kSeparator;
    // Setup, then the download, then the five device commands, with a separator between each
    // group; CMainFrame skips any id it has no action for.
    QList<int> toolbar = {menu::Setup,   separator,     menu::HexDownload, separator, menu::Blank,
                          menu::Erase,   menu::Program, menu::Verify,      menu::Epv};
    // The frame is made with no parent, so the caller owns it.
    return new CMainFrame(title, menus, a, toolbar);
}

}  // namespace qmr::app
