// The subcommands of qmr.  Each group of commands registers its own
// subcommands, options and actions on the parser; runCli parses the command
// line and runs the one chosen.
#pragma once

#include <functional>
#include <string>

#include <CLI/CLI.hpp>

#include "cli/session.h"
#include "core/commandnumbers.h"

namespace qmr::cli {

struct Commands {
    CLI::App& app;
    Global& g;
    std::string name;                           // the command chosen, as the output names it
    std::function<int(Session&)> action;        // what it runs with the unit
    std::function<int(Reporter&)> plainAction;  // or without one (records, doctor)

    void choose(std::string n, std::function<int(Session&)> a)
    {
        name = std::move(n);
        action = std::move(a);
    }
    void choosePlain(std::string n, std::function<int(Reporter&)> a)
    {
        name = std::move(n);
        plainAction = std::move(a);
    }
};

// The numbers of the commands whose numbers the programs give each their own
// (echoed in the records' tags): qmr uses those of its build's program.
namespace tag {
#ifdef QMR_GANG
constexpr int SetDelete = app::gangcmd::SetDelete;
constexpr int Read = app::gangcmd::ReadSocket;
#else
constexpr int SetDelete = app::qmcmd::SetDelete;
constexpr int Read = app::qmcmd::Read;
#endif
constexpr int ButtonInfo = app::gangcmd::ButtonInfo;
constexpr int ButtonMask = app::gangcmd::ButtonMask;
}  // namespace tag

void addInfoCommand(Commands& c);       // info
void addFileCommands(Commands& c);      // prm send, set list|send|get|delete|default
void addImageCommands(Commands& c);     // image download|upload|info, checksum
void addDeviceCommands(Commands& c);    // blank ... signature
void addReadCommand(Commands& c);       // read
void addSerialCommands(Commands& c);    // serial epv
void addLogCommand(Commands& c);        // log
void addFirmwareCommand(Commands& c);   // firmware
void addRunCommand(Commands& c);        // run --on-button (gang box)
void addRecordsCommands(Commands& c);   // records init|resolve|export|summary
void addDoctorCommand(Commands& c);     // doctor
void addListCommand(Commands& c);       // list
void addCompletionCommand(Commands& c); // completion bash|zsh (after every other command)

}  // namespace qmr::cli
