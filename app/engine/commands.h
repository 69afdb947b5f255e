// The rows of a program's command table: for each command the number a
// menu issues, the export and its tags, its log lines and what issuing it
// does to the menus and the log (the numbers: core/commandnumbers.h).
#pragma once

#include <initializer_list>
#include <vector>

#include "core/commandnumbers.h"
#include "qmr.h"

namespace qmr::app {


// What a command does to the log pane when it is issued.
enum class Clears { No, Yes, BufferOnly };

// One row of a program's command table.
struct CommandRow {
    int pending;            // the number a menu command issues (0: never issued)
    int tagA;               // written to the context's tagA when it starts
    bool deviceOperation;   // also into tagB; its unfinished records ask for progress
    int (*call)(FlshContext*);
    const char* started;    // the log line when it starts, or null
    const char* tag;        // without a library context: the log line,
    const char* noContext;  //   the message (translated),
    const char* second;     //   and the second log line
    bool grays;             // issuing it grays the menu bar
    Clears clears;
    bool busy;              // starting it sets linkIdle and deviceReady to 0
    bool reenables;         // its completion recomputes deviceReady and enables the menu bar
};

// The rows both programs have alike: the device operations but the
// serial-number EPV, and the commands of the start, the files, the image,
// the log and the progress.
std::vector<CommandRow> sharedCommands();
// Rows the programs number on their own.
CommandRow firmwareCommand(int pending, const char* started);
CommandRow setDeleteCommand(int number);
CommandRow sysWriteCommand(int number);
CommandRow readCommand(int number);
// The row of rows with this tagA (the first).
CommandRow& commandRow(std::vector<CommandRow>& rows, int tagA);

inline bool oneOf(int v, std::initializer_list<int> list)
{
    for (int x : list)
        if (x == v) return true;
    return false;
}

}  // namespace qmr::app
