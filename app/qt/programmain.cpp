/*
 * Parses the command line both programs share, checks that a display exists, then builds the
 * QApplication with its organization, name and icon. It installs the translations for the chosen
 * language and returns whatever the program's run function returns. Help returns 0. An unknown
 * option, a bad --lang value, a missing --unit serial or no display returns 2 before any Qt object
 * exists.
 */
#include "qt/programmain.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "qt/display.h"

namespace qmr::app {

namespace {

void usage(FILE* to, const ProgramStart& p)
{
    std::fprintf(to,
                 "usage: %s [--lang en|ja] [--unit SERIAL]\n"
                 "  %s\n"
                 "  --lang en|ja   the language (else QMR_LANG, else the system locale)\n"
                 "  --unit SERIAL  the unit to use by its USB serial number, when several are\n"
                 "                 attached (as QMR_UNIT; qmr list shows them)\n"
                 "  QMR_LINK=sim   runs it on %s (see the README)\n",
                 p.name, p.description, p.simulated);
}

}  // namespace

int runProgram(int argc, char** argv, const ProgramStart& p, const std::function<int(Language)>& run)
{
    QString lang;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            usage(stdout, p);
            return 0;
        }
        // A trailing "--lang" with no value skips this branch and fails below as an unknown
        // option.
        if (a == "--lang" && i + 1 < argc) {
            lang = QString::fromLocal8Bit(argv[++i]);
            if (!parseLanguage(lang)) {
                std::fprintf(stderr, "%s: --lang takes en or ja, not \"%s\"\n", p.name, argv[i]);
                return 2;
            }
            continue;
        }
        if (a == "--unit" || a.rfind("--unit=", 0) == 0) {
            // Both "--unit X" and "--unit=X" are accepted; substr(7) drops "--unit=", so
            // "--unit=AB12" gives "AB12".
            const std::string serial = a == "--unit" ? (i + 1 < argc ? argv[++i] : "") : a.substr(7);
            if (serial.empty()) {
                std::fprintf(stderr, "%s: --unit takes the unit's serial number (qmr list shows them)\n", p.name);
                return 2;
            }
            setenv("QMR_UNIT", serial.c_str(), 1);  // the library opens that unit only
            continue;
        }
        // Options starting with -platform or --platform are let through for QApplication to read;
        // arguments without a dash are ignored.
        if (a.rfind("-", 0) == 0 && a.rfind("-platform", 0) != 0 && a.rfind("--platform", 0) != 0) {
            std::fprintf(stderr, "%s: unknown option \"%s\"\n", p.name, a.c_str());
            usage(stderr, p);
            return 2;
        }
    }
    std::string why;
    if (!displayAvailable(why)) {
        std::fprintf(stderr, "%s: %s; run it on a desktop, or without a screen as: xvfb-run %s\n", p.name, why.c_str(),
                     argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quillmarker"));
    QApplication::setApplicationName(QString::fromLatin1(p.name));
    QApplication::setWindowIcon(QIcon(QString::fromLatin1(p.icon)));
    const Language language = chooseLanguage(lang);
    Translations translations;
    // A failed load only prints a warning; the program still runs.
    if (!translations.install(language)) std::fprintf(stderr, "%s: the Japanese texts could not be loaded\n", p.name);
    return run(language);
}

}  // namespace qmr::app
