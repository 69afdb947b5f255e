// The device operations on the command line and what became of each socket.
// A socket is OK only when the unit reported it finished without error, NG
// only with the unit's error; a socket the unit had not reported on when the
// link failed, the unit stopped answering or the operation was aborted is
// unknown, and the command then ends with that failure's exit code.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/session.h"
#include "records/ledger.h"

namespace qmr::cli {

struct DeviceOp {
    const char* name;  // the subcommand and the records' command
    const char* step;  // what people read
    int tag;           // the command number echoed in the records' tags
    int (*call)(FlshContext*, int);
};

// A device operation by its subcommand name ("epv", "device-checksum" ...).
const DeviceOp& deviceOp(const std::string& name);

// One socket's result, by the unit's word.
struct SocketResult {
    int socket = 1;
    records::Verdict verdict = records::Verdict::Unknown;
    int code = 0;      // the unit's target error (NG), or the failure's code (unknown)
    std::string text;  // what went wrong
    Json fields;       // what the socket reported besides: checksum, signature, security
};

// The sockets that took part in the operation that ended as o, each judged
// by what the unit reported of it.  Empty when the unit never ran it (it
// refused it, or it was never sent).
std::vector<SocketResult> judgeSockets(Session& s, const DeviceOp& op, const Outcome& o);
bool anyUnknown(const std::vector<SocketResult>& results);

// The numbers of a serial-number EPV: one per socket (socket i + 1 takes
// numbers[i]), and those drawn for it from a series of the records.
struct SerialNumbers {
    std::array<uint64_t, 8> numbers{};
    int size = 1;
    std::vector<records::Draw> draws;
};

// Runs a device operation, then reports and records what became of each
// socket.  Its exit: 0 when every socket passed, 1 when one failed; the
// failure is thrown when the unit never ran it (it refused it, a Ctrl-C came
// first) or a socket's result is unknown.  With serials each socket's
// number is reported, and the numbers drawn become programmed or void, or
// stay reserved, by the same word.
int runDeviceOp(Session& s, const DeviceOp& op, const SerialNumbers* serials = nullptr);

// A whole device-operation command: the operation and its result line.
int deviceOperation(Session& s, const DeviceOp& op);

}  // namespace qmr::cli
