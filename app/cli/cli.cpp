/*
 * Builds the qmr parser, lets each command group register its subcommands, parses the line and
 * runs the one command chosen. Parsing fills Global and, through the subcommand callbacks,
 * Commands' name and one of its actions. Only after a good parse are the environment defaults
 * applied and QMR_LINK, QMR_UNIT and QMR_READ_TIMEOUT_MS set for the library. Every Failure
 * becomes an exit code through Reporter::error, and QMR_UNIT is restored before returning.
 */
#include "cli/cli.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "cli/args.h"
#include "cli/commands.h"
#include "cli/usage.h"

namespace qmr::cli {

namespace {

std::string programFolder(const char* argv0)
{
    char b[4096];
    ssize_t n = readlink("/proc/self/exe", b, sizeof b - 1);
    // readlink does not end the text with a zero, so the string takes exactly n bytes; when it
    // fails, argv[0] is used instead.
    std::string p = n > 0 ? std::string(b, size_t(n)) : std::string(argv0);
    auto k = p.find_last_of('/');
    // "/usr/bin/qmr" gives "/usr/bin"; a path with no slash gives the current folder.
    return k == std::string::npos ? "." : p.substr(0, k);
}

// The unit's read time-out: --timeout, else QMR_READ_TIMEOUT_MS (as the
// library reads it), else 5 s.
int unitTimeoutMs(const Global& g)
{
    constexpr uint64_t kLongest = 600000;
    // --timeout wins over the environment; a value outside 1..600000 throws a usage Failure, which
    // runCli catches because this runs inside its try.
    if (!g.timeoutText.empty()) return int(decimalArg("--timeout", g.timeoutText, 1, kLongest));
    if (const char* e = std::getenv("QMR_READ_TIMEOUT_MS"); e && *e) return int(decimalArg("QMR_READ_TIMEOUT_MS", e, 1, kLongest));
    return 5000;
}

}  // namespace

std::string versionLine()
{
    return std::string("qmr ") + QMR_PACKAGE_VERSION + (kGang ? " (gang box, qmrmulti " : " (single unit, qmrctl ") +
           std::to_string(QMRGetVersion()) + ")";
}

int runCli(int argc, char** argv, FILE* outFile, FILE* errFile)
{
    CLI::App app{kGang ? "qmr --gang: the command line of the gang box of eight units"
                       : "qmr: the command line of the programmer unit (--gang: the gang box)",
                 "qmr"};
    // Exactly one subcommand must be given; with none, parse throws and the ParseError branch
    // reports it.
    app.require_subcommand(1);
    app.fallthrough();  // global options also after the command
    Global g;
    bool gangFlag = false;
    app.add_flag("--gang", gangFlag, "drive the gang box (qmrmulti)");
    app.add_option("--link", g.link, "how to reach the unit: sim, tty:PATH or auto (as QMR_LINK)")
        ->check(CLI::Validator(
            [](std::string& v) {
                // An empty string accepts the value; "tty:" alone is refused because a path must
                // follow the prefix.
                return v == "sim" || v == "auto" || (v.rfind("tty:", 0) == 0 && v.size() > 4)
                           ? std::string()
                           : "\"" + v + "\" is not a link: use sim, auto or tty:PATH (the unit's character device)";
            },
            ""));
    app.add_option("--unit", g.unit, "the unit or gang box to use, by its USB serial number (as QMR_UNIT; qmr list shows them)");
    app.add_flag("--json", g.json, "JSON Lines on standard output, one object per event");
    app.add_option("--lang", g.lang, "the language of the library's texts: en or ja")->check(CLI::IsMember({"en", "ja"}));
    app.add_option("--timeout", g.timeoutText, "the longest the unit may stay silent, in ms, 1 to 600000 (as QMR_READ_TIMEOUT_MS)");
    app.add_flag("--quiet,-q", g.quiet, "print results and errors only");
    app.add_flag("--verbose,-v", g.verbose, "print every record of the library");
    app.add_option("--records", g.records.where,
                   "the production records: PATH.db (SQLite) or postgresql://... (as QMR_RECORDS)");
    app.add_option("--station", g.records.station, "this station's name in the records (default: the host name)");
    app.set_help_all_flag("--help-all", "print the help of every command and exit");
    app.set_version_flag("--version", versionLine(), "print the package's and the library's versions and exit");
    g.programFolder = programFolder(argc > 0 ? argv[0] : "qmr");

    // Commands keeps references to app and g; each subcommand's callback runs during parse and
    // calls choose or choosePlain, so name and an action exist only after parse succeeds.
    Commands commands{app, g, {}, {}, {}};
    addInfoCommand(commands);
    addFileCommands(commands);
    addImageCommands(commands);
    addDeviceCommands(commands);
    addReadCommand(commands);
    addSerialCommands(commands);
    addRecordsCommands(commands);
    addLogCommand(commands);
    addFirmwareCommand(commands);
    addRunCommand(commands);
    addDoctorCommand(commands);
    addListCommand(commands);
    addCompletionCommand(commands);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::fprintf(outFile, "%s", app.help().c_str());
        return kExitOk;
    } catch (const CLI::CallForAllHelp&) {
        // qmr's help, then every command's own (the manual page is made of it).
        std::fprintf(outFile, "%s", app.help().c_str());
        // A std::function so the lambda can call itself; the path grows with each level, so a
        // subcommand of set prints under "qmr set".
        std::function<void(CLI::App*, const std::string&)> each = [&](CLI::App* a, const std::string& path) {
            for (CLI::App* sub : a->get_subcommands([](CLI::App*) { return true; })) {
                std::fprintf(outFile, "\n%s", sub->help(path).c_str());
                each(sub, path + " " + sub->get_name());
            }
        };
        each(&app, "qmr");
        return kExitOk;
    } catch (const CLI::CallForVersion& e) {
        std::fprintf(outFile, "%s\n", e.what());
        return kExitOk;
    } catch (const CLI::ParseError& e) {
        // A mistyped word is named with the nearest known one; JSON asked
        // for anywhere on the line gets the error as JSON too.
        std::string why = explainUnknownWord(app, argc, argv);
        if (why.empty()) why = e.what();
        bool json = false;
        // --json is looked for by hand because parsing failed; words after "--" are not options
        // and are not scanned.
        for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) json = json || std::strcmp(argv[i], "--json") == 0;
        Reporter out(json, false, outFile, errFile, false);
        return out.error("", Failure{kExitUsage, why, "qmr --help lists the commands; qmr COMMAND --help its options."});
    }
    (void)gangFlag;
    // Read only after parsing, so --records takes precedence over QMR_RECORDS; an empty station
    // falls back to the host name.
    if (g.records.where.empty())
        if (const char* r = std::getenv("QMR_RECORDS")) g.records.where = r;
    if (g.records.station.empty()) g.records.station = hostStation();

    Reporter out(g.json, g.quiet, outFile, errFile, isatty(fileno(outFile)) != 0);
    out.setVerbose(g.verbose);
    out.setEnglish(g.lang != "ja");
    // --unit is this run's choice: QMR_UNIT is as it was afterwards.
    std::optional<std::string> unitBefore;
    // Saved before --unit overwrites it, so the end of runCli can put it back or remove it.
    if (const char* u = std::getenv("QMR_UNIT")) unitBefore = u;
    installInterruptHandler();
    int rc = kExitOk;
    try {
        g.timeoutMs = unitTimeoutMs(g);
        // The library reads these from the environment, so they are set before any command runs;
        // the timeout is set even when it is the 5000 default.
        if (!g.link.empty()) setenv("QMR_LINK", g.link.c_str(), 1);
        if (!g.unit.empty()) setenv("QMR_UNIT", g.unit.c_str(), 1);
        else if (unitBefore) g.unit = *unitBefore;
        setenv("QMR_READ_TIMEOUT_MS", std::to_string(g.timeoutMs).c_str(), 1);
        // Only one of the two actions is set; a plain action runs without opening a Session.
        if (commands.plainAction) {
            rc = commands.plainAction(out);
        } else {
            Session s(g, out);
            s.setCommand(commands.name);
            rc = commands.action(s);
        }
    } catch (const Failure& f) {
        // Failures from the timeout, the environment setup or the command itself are reported
        // under the chosen command's name.
        rc = out.error(commands.name, f);
    }
    removeInterruptHandler();
    // QMR_UNIT returns to its value from before the run, or is removed if it had none.
    if (unitBefore) setenv("QMR_UNIT", unitBefore->c_str(), 1);
    else unsetenv("QMR_UNIT");
    return rc;
}

}  // namespace qmr::cli
