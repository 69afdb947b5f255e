// qmr read: the target read out into S-record files, on the gang box one
// file per socket.
#include <sys/stat.h>

#include <cstring>
#include <memory>

#include "cli/args.h"
#include "cli/commands.h"
#include "core/images.h"
#include "core/inputfile.h"

namespace qmr::cli {

namespace {

// Every occurrence in an -o name is replaced by the socket's number.
constexpr const char* kSocketField = "{socket}";

// A path that does not exist fails stat and counts as no folder, so it is taken as a file name to
// create.
bool isFolder(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Where the read-out of a socket goes: in a folder, socketN.s; a name with
// {socket} in it names each socket's file; a plain name only one socket's.
// Nothing else is taken, so nothing is written outside what was named.
std::string fileFor(const std::string& output, int socket, size_t sockets)
{
    // On the single unit the name is used as it stands; read has already refused a folder.
    if (!kGang) return output;
    // "dumps" and "dumps/" both give "dumps/socket3.s" for socket 3.
    if (isFolder(output)) return output + (output.back() == '/' ? "" : "/") + "socket" + std::to_string(socket) + ".s";
    std::string name = output;
    bool patterned = false;
    // The for's step sets patterned only after a replacement has run; "dump-{socket}.s" for socket
    // 2 becomes "dump-2.s", and the digits put in can never form the field again, so the loop
    // ends.
    for (size_t k; (k = name.find(kSocketField)) != std::string::npos; patterned = true)
        name.replace(k, std::strlen(kSocketField), std::to_string(socket));
    // A plain name is taken only when a single socket is read, so two sockets never write over one
    // file.
    if (patterned || sockets == 1) return name;
    throw Failure{kExitUsage, "-o " + output + " names one file, and " + std::to_string(sockets) + " sockets are read",
                  "Name a folder (-o dumps/, a file socketN.s for each socket) or a pattern with {socket} "
                  "(-o dump-{socket}.s); one socket (--socket N) goes to the one file named."};
}

int read(Session& s, const std::string& output, const std::vector<std::string>& socketTexts)
{
    std::vector<int> sockets;
    // Each --socket is a decimal number from 1 to kSockets, the same numbering the sockets are
    // reported in.
    for (const std::string& t : socketTexts) sockets.push_back(int(decimalArg("--socket", t, 1, kSockets)));
    // The single unit always reads unit 1; --socket is only offered on the gang box.
    if (!kGang) sockets = {1};
    if (!kGang && isFolder(output))
        throw Failure{kExitUsage, "-o " + output + " is a folder", "Name the S-record file to write, such as -o dump.s."};
    requireReady(s);
    FlshContext* c = s.ctx();
    const app::SetRecord& rec = s.record();
    // Checked once, before any socket is chosen or read; it ends the command with exit 5.
    if (!rec.classBlock[6]) throw Failure{kExitUnitStatus, "the device of the unit's setting cannot be read"};
    // With no --socket, every socket holding a unit is read; present takes the 0-based index, the
    // list keeps 1-based numbers.
    if (sockets.empty())
        for (int i = 0; i < kSockets; ++i)
            if (present(c, i)) sockets.push_back(i + 1);
    // A named socket without a unit is a usage error, raised before anything is read.
    for (int socket : sockets)
        if (!present(c, socket - 1)) throw Failure{kExitUsage, "socket " + std::to_string(socket) + " holds no unit"};
    // Every file is named before anything is read.
    std::vector<std::string> names;
    for (int socket : sockets) names.push_back(fileFor(output, socket, sockets.size()));
    // One 4 MiB buffer, filled with 0xFF, serves every socket; the context points at it, so it
    // must outlive every run below.
    std::vector<uint8_t> buffer(0x400000, 0xFF);
    c->readBuffer = buffer.data();
    Json files = Json::array();
    for (size_t k = 0; k < sockets.size(); ++k) {
        const int socket = sockets[k];
        const std::string& file = names[k];
        // readEnd is one past the last block address: an end block address of 0x7FFFF gives
        // 0x80000.
        c->readEnd = rec.endBlockAddress.get() + 1;
        c->readUnit = static_cast<uint8_t>(socket);
        s.run(("Read socket " + std::to_string(socket)).c_str(), tag::Read, QMRFlshRead);
        std::string why;
        // Only the part of the buffer from rangeStart up to readEnd becomes S-records.
        const std::string text = app::sRecordText(buffer.data(), buffer.size(), rec.rangeStart.get(), c->readEnd);
        // A write failure ends the command with exit 3; files written for earlier sockets stay on
        // disk.
        if (!app::writeWholeFile(file, text.data(), text.size(), &why))
            throw Failure{kExitInput, "the S-record file could not be written to \"" + file + "\": " + why};
        // One unit event per socket as its file is written, then one result listing all the files.
        s.out().unit("read", socket, {{"result", "OK"}, {"file", file}});
        files.push_back(file);
    }
    s.out().result("read", true, {{"files", files}});
    return kExitOk;
}

}  // namespace

// The parsed values live in a shared Values that the callback captures, so they outlive this
// function until the command runs.
void addReadCommand(Commands& c)
{
    struct Values {
        std::string output;
        std::vector<std::string> sockets;
    };
    auto v = std::make_shared<Values>();
    CLI::App* cmd = c.app.add_subcommand("read", kGang ? "read the targets out into S-record files, one per socket"
                                                       : "read the target out into an S-record file");
    cmd->add_option("-o,--output", v->output,
                    kGang ? "a folder (one socketN.s each), a name with {socket} (dump-{socket}.s), or one socket's file"
                          : "the S-record file")
        ->required();
    if (kGang) cmd->add_option("--socket", v->sockets, "the sockets to read (default: every one with a unit)");
    // The callback only registers read with choose; it runs later, with a Session.
    cmd->callback([&c, v] { c.choose("read", [v](Session& s) { return read(s, v->output, v->sockets); }); });
}

}  // namespace qmr::cli
