// Runs qmr in-process, as its main would, against the in-process simulated
// unit (the gang box in the gang build), and reads its JSON Lines.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/cli.h"
#include "sim/host.h"
#include "scratch.h"
#include "support/stockedunit.h"

namespace qmrtest {

using Json = nlohmann::json;
using qmr::app::readExampleFile;
using qmr::app::resetSimulatedGangBox;
using qmr::app::resetSimulatedUnit;
using qmr::app::stockSimulatedUnit;

#ifdef QMR_GANG
// kGang comes from the QMR_GANG build. qmr() uses it to put --gang before every command, and the
// fixture uses it to reset the gang box rather than the single unit.
constexpr bool kGang = true;
#else
constexpr bool kGang = false;
#endif

// Builds a path under QM_EXAMPLES_DIR, the folder the example files are read from and the fixture
// stocks the unit from.
inline std::string example(const char* name) { return std::string(QM_EXAMPLES_DIR) + "/" + name; }

// Holds the result of one in-process run. exit stays -1 until runCli returns, and out and err hold
// everything written to the two streams.
struct QmrRun {
    int exit = -1;
    std::string out, err;
    // The JSON Lines of out.
    std::vector<Json> events() const
    {
        std::vector<Json> v;
        std::istringstream in(out);
        std::string line;
        // Only lines that begin with '{' are parsed, so human-readable lines mixed into out are
        // skipped. A line that begins with '{' but is not valid JSON makes Json::parse throw.
        while (std::getline(in, line))
            if (!line.empty() && line[0] == '{') v.push_back(Json::parse(line));
        return v;
    }
    Json last(const char* kind) const
    {
        // If no event of that kind occurs, the result stays a null Json. If several occur, the
        // last one in out wins.
        Json found;
        for (const Json& e : events())
            if (e.value("event", "") == kind) found = e;
        return found;
    }
    std::vector<Json> all(const char* kind) const
    {
        std::vector<Json> v;
        for (const Json& e : events())
            if (e.value("event", "") == kind) v.push_back(e);
        return v;
    }
};

// args is taken by value because argv holds pointers into its strings. Those strings must outlive
// runCli, and they do, since args lives until return.
inline QmrRun qmr(std::vector<std::string> args)
{
    if (kGang) args.insert(args.begin(), "--gang");
    // The program name goes in as argv[0] after --gang is inserted, so the order is "qmr --gang
    // ...".
    args.insert(args.begin(), "qmr");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    char *outBuf = nullptr, *errBuf = nullptr;
    size_t outLen = 0, errLen = 0;
    FILE* out = open_memstream(&outBuf, &outLen);
    FILE* err = open_memstream(&errBuf, &errLen);
    QmrRun r;
    r.exit = qmr::cli::runCli(int(argv.size()), argv.data(), out, err);
    // The streams are closed before the buffers are read, because open_memstream updates the
    // buffer pointer and length only on flush or close.
    std::fclose(out);
    std::fclose(err);
    r.out.assign(outBuf, outLen);
    r.err.assign(errBuf, errLen);
    std::free(outBuf);
    std::free(errBuf);
    return r;
}

class Cli : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Six sockets hold a unit; 4 and 7 do not. The tests expect six unit events and treat
        // socket 4 as holding no unit.
        if (kGang) resetSimulatedGangBox({1, 2, 3, 5, 6, 8});
        else resetSimulatedUnit();
        stockSimulatedUnit(QM_EXAMPLES_DIR, "class1.prs", "demo.set", 0x1000);
    }
    static void with(const std::function<void(qmr::sim::Device&)>& f) { qmr::sim::withDevice(f); }
    // Copies the target memory at one position while holding the simulator device.
    static std::vector<uint8_t> target(int position)
    {
        std::vector<uint8_t> out;
        with([&](qmr::sim::Device& d) { out = d.targetMemory(position); });
        return out;
    }
    // Scratch gives each test its own files and paths.
    Scratch t;
};

}  // namespace qmrtest
