// qmr under link faults, against the simulated unit (the gang box in the gang
// build): every fault at every moment of a command.  A socket is OK only when
// the unit reported it finished without error; a socket it had not reported
// on when the link failed, the unit went silent or answered a status is
// unknown, the exit code is the fault's, and with production records its
// number stays reserved (never programmed, never drawn again).  On SQLite and
// on PostgreSQL.
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <map>

#include "cli/clirun.h"
#include "wire/commands.h"
#include "support/bothstores.h"
#include "support/pgserver.h"

namespace {

using namespace qmrtest;
using qmr::sim::Device;
namespace cmd = qmr::wire::cmd;

enum class Fault { Unplug, Silence, Oversized, Status };
const char* faultName(Fault f)
{
    switch (f) {
    case Fault::Unplug: return "unplug";
    case Fault::Silence: return "silence";
    case Fault::Oversized: return "oversized answer";
    default: return "status 30";
    }
}

// The fault, when the unit takes its (skip+1)-th frame of command.
void arm(Device& d, Fault f, uint8_t command, size_t skip)
{
    switch (f) {
    case Fault::Unplug: d.faultOn(command, Device::Fault::Unplug, skip); break;
    case Fault::Silence: d.faultOn(command, Device::Fault::Silence, skip); break;
    case Fault::Oversized: {
        std::vector<uint8_t> big(0x400, 0x5A);  // longer than any answer the library reads
        d.injectAnswer(command, Device::frame(command, big.data(), uint16_t(big.size())), skip);
        break;
    }
    case Fault::Status: d.injectStatus(command, 30, skip); break;
    }
}

// What each socket shows: "OK", "NG", "unknown".
using Sockets = std::map<int, std::string>;

const std::vector<int> kPresent = kGang ? std::vector<int>{1, 2, 3, 5, 6, 8} : std::vector<int>{1};

Sockets all(const char* result)
{
    Sockets s;
    for (int p : kPresent) s[p] = result;
    return s;
}

// The progress poll fails at the third query on the gang box (sockets 1 and
// 2 have reported), at the first on the single unit.
const size_t kPollSkip = kGang ? 2 : 0;
Sockets pollFailed()
{
    Sockets s = all("unknown");
    if (kGang) s[1] = s[2] = "OK";
    return s;
}

struct Moment {
    const char* name;
    uint8_t command;
    size_t skip;
    std::vector<std::string> args;  // the command, %s: the series
    bool serial;                    // numbers are drawn
    Sockets linkFault;              // the sockets after a link fault (unplug, silence, oversized answer)
    Sockets statusFault;            // after the unit answered status 30
};

std::vector<Moment> moments()
{
    return {
        {"start sequence", cmd::kPrmList, 0, {"epv"}, false, {}, {}},
        {"image download", cmd::kEnd, 0, {"image", "download", example("blinky.mot")}, false, {}, {}},
        {"EPV start", cmd::kEpv, 0, {"epv"}, false, all("unknown"), {}},
        {"progress polling", cmd::kProgress, kPollSkip, {"epv"}, false, pollFailed(), pollFailed()},
        {"read-out", cmd::kRead, 0, {"read", "-o", "%o"}, false, {}, {}},
        {"serial EPV start", cmd::kExpEpv, 0, {"serial", "epv", "--series", "%s"}, true, all("unknown"), {}},
        {"serial EPV polling", cmd::kProgress, kPollSkip, {"serial", "epv", "--series", "%s"}, true, pollFailed(), pollFailed()},
    };
}

using qmrtest::Db;

class Faults : public Cli, public ::testing::WithParamInterface<Db> {
protected:
    void SetUp() override
    {
        Cli::SetUp();
        std::string why;
        where_ = qmrtest::freshRecords(GetParam(), t, why);
        ASSERT_FALSE(where_.empty()) << why;
        ASSERT_EQ(q({"records", "init"}).exit, 0);
    }
    QmrRun q(std::vector<std::string> args)
    {
        args.insert(args.begin(), {"--records", where_, "--station", "line-1"});
        return qmrtest::qmr(args);
    }
    std::vector<Json> exportRows()
    {
        QmrRun r = q({"records", "export", "--json"});
        EXPECT_EQ(r.exit, 0) << r.err;
        return r.events();
    }
    std::string where_;
};

TEST_P(Faults, NoSocketIsOkAndNoNumberProgrammedUnlessTheUnitSaidSo)
{
    int n = 0;
    for (const Moment& m : moments()) {
        for (Fault f : {Fault::Unplug, Fault::Silence, Fault::Oversized, Fault::Status}) {
            const std::string what = std::string(m.name) + ", " + faultName(f);
            SCOPED_TRACE(what);
            if (kGang) resetSimulatedGangBox({1, 2, 3, 5, 6, 8});
            else resetSimulatedUnit();
            stockSimulatedUnit(QM_EXAMPLES_DIR, "class1.prs", "demo.set", 0x1000);
            const std::string series = "lot-" + std::to_string(++n);
            const std::string out = t.at("read-" + std::to_string(n) + (kGang ? "-{socket}.s" : ".s"));
            const std::string firstOut = t.at("read-" + std::to_string(n) + (kGang ? "-1.s" : ".s"));
            if (m.serial) {
                ASSERT_EQ(q({"records", "init", series, "--address", "20", "--size", "4", "--first", "1000"}).exit, 0);
            }
            const size_t rowsBefore = exportRows().size();
            std::vector<std::string> args = {"--json"};
            for (const std::string& a : m.args) args.push_back(a == "%s" ? series : a == "%o" ? out : a);
            with([&](Device& d) { arm(d, f, m.command, m.skip); });
            QmrRun r = q(args);

            // The exit is the fault's, with an error that says it; never a result that says OK.
            const bool status = f == Fault::Status;
            EXPECT_EQ(r.exit, status ? 5 : 4) << r.out << r.err;
            EXPECT_EQ(r.last("error").value("exit", 0), r.exit) << r.out;
            // The library's own time-out or the unit's status ended it (with its code), at once.
            EXPECT_TRUE(r.last("error").contains("code")) << r.out;
            for (const Json& e : r.all("result")) EXPECT_EQ(e["ok"], false) << e.dump();
            // Each socket as the unit reported it, unknown where it had not.
            Sockets shown;
            for (const Json& u : r.all("unit")) shown[u["socket"]] = u["result"];
            const Sockets& want = status ? m.statusFault : m.linkFault;
            EXPECT_EQ(shown, want);
            for (const Json& u : r.all("unit")) {
                if (u["result"] == "unknown") {
                    EXPECT_FALSE(u.value("text", "").empty()) << u.dump();
                }
            }
            if (m.command == cmd::kRead) {
                EXPECT_FALSE(std::ifstream(firstOut).good());
            }

            // The records say the same, and a number is programmed only on an OK socket.
            std::vector<Json> rows = exportRows();
            rows.erase(rows.begin(), rows.begin() + std::ptrdiff_t(rowsBefore));
            Sockets recorded;
            std::map<int, std::string> states;
            for (const Json& row : rows) {
                if (!row["result"].is_null()) recorded[row["socket"]] = row["result"];
                if (!row["state"].is_null()) states[row["socket"]] = row["state"];
            }
            EXPECT_EQ(recorded, want);
            if (m.serial) {
                for (const auto& [socket, result] : want)
                    EXPECT_EQ(states[socket], result == "OK" ? "programmed" : "reserved") << "socket " << socket;
                // A refused start programmed nothing: its numbers are void.
                if (want.empty()) {
                    for (int p : kPresent) EXPECT_EQ(states[p], "void") << "socket " << p;
                }
                // Reserved numbers wait for a person, with what happened; none is drawn again.
                const Json left = q({"--json", "records", "resolve"}).last("result");
                size_t unknown = 0;
                for (const auto& [socket, result] : want) unknown += result == "unknown";
                size_t mine = 0;
                for (const Json& u : left["unresolved"])
                    if (u["series"] == series) {
                        ++mine;
                        EXPECT_FALSE(u["text"].get<std::string>().empty()) << u.dump();
                    }
                EXPECT_EQ(mine, unknown);
            } else {
                EXPECT_TRUE(states.empty());
            }
        }
    }
}

#ifdef QMR_GANG
TEST_P(Faults, TheProductionLoopStopsAtABrokenLinkAndKeepsTheNumbersItCannotVouchFor)
{
    ASSERT_EQ(q({"records", "init", "lot", "--address", "20", "--size", "2", "--first", "100"}).exit, 0);
    ASSERT_EQ(q({"info"}).exit, 0);  // the buttons are unmasked once the box is ready
    with([](Device& d) {
        d.pressStartButton();
        d.faultOn(cmd::kProgress, Device::Fault::Unplug, 3);
    });
    QmrRun r = q({"--json", "run", "--on-button", "--cycles", "5", "--poll-ms", "10", "--series", "lot"});
    EXPECT_EQ(r.exit, 4) << r.err;
    Sockets shown;
    for (const Json& u : r.all("unit")) shown[u["socket"]] = u["result"];
    EXPECT_EQ(shown, (Sockets{{1, "OK"}, {2, "OK"}, {3, "OK"}, {5, "unknown"}, {6, "unknown"}, {8, "unknown"}}));
    std::map<std::string, std::string> states;
    for (const Json& row : exportRows())
        if (!row["serial"].is_null()) states[row["serial"]] = row["state"];
    EXPECT_EQ(states, (std::map<std::string, std::string>{{"0100", "programmed"},
                                                          {"0101", "programmed"},
                                                          {"0102", "programmed"},
                                                          {"0103", "reserved"},
                                                          {"0104", "reserved"},
                                                          {"0105", "reserved"}}));
}
#endif

TEST_P(Faults, ATargetErrorIsTheUnitsWordAndVoidsOnlyThatSocketsNumber)
{
    ASSERT_EQ(q({"records", "init", "lot", "--address", "20", "--size", "2", "--first", "100"}).exit, 0);
    with([](Device& d) { d.injectTargetError(kGang ? 5 : 1, 40); });
    QmrRun r = q({"--json", "serial", "epv", "--series", "lot"});
    EXPECT_EQ(r.exit, 1) << r.err;
    EXPECT_TRUE(r.all("error").empty());
    Sockets want = all("OK");
    want[kGang ? 5 : 1] = "NG";
    Sockets shown;
    for (const Json& u : r.all("unit")) {
        shown[u["socket"]] = u["result"];
        if (u["result"] == "NG") {
            EXPECT_EQ(u["code"], 40);
            EXPECT_EQ(u["text"], "A (blank check) target has written it. ");
        }
    }
    EXPECT_EQ(shown, want);
    for (const Json& row : exportRows()) {
        if (!row["serial"].is_null()) {
            EXPECT_EQ(row["state"], row["result"] == "OK" ? "programmed" : "void") << row.dump();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Both, Faults, ::testing::Values(Db::Sqlite, Db::Postgres),
                         [](const auto& info) { return info.param == Db::Sqlite ? "Sqlite" : "Postgres"; });

}  // namespace

namespace {

void with(const std::function<void(Device&)>& f) { qmr::sim::withDevice(f); }

// Ctrl-C as a person presses it: the signal reaches the process when the unit
// takes a command.
void ctrlCWhen(uint8_t command, int times = 1)
{
    with([&](Device& d) {
        d.onCommand(command, [times] {
            for (int i = 0; i < times; ++i) raise(SIGINT);
        });
    });
}
size_t framesOf(uint8_t command)
{
    size_t n = 0;
    with([&](Device& d) {
        for (const auto& f : d.frames()) n += f.command == command;
    });
    return n;
}

using CtrlC = Cli;

TEST_F(CtrlC, TheRunningOperationEndsAndItsTrueResultIsTheExit)
{
    // During the EPV: it runs to its end, says OK and exits 0.
    ctrlCWhen(cmd::kEpv);
    QmrRun r = qmrtest::qmr({"--json", "epv"});
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.last("result")["ok"], true);
    EXPECT_TRUE(r.all("error").empty());
    // During the start sequence, before the EPV: nothing is sent, the exit is 7.
    with([](Device& d) { d.clearFrames(); });
    ctrlCWhen(cmd::kStart);
    QmrRun before = qmrtest::qmr({"--json", "epv"});
    EXPECT_EQ(before.exit, 7);
    EXPECT_TRUE(before.all("result").empty());
    EXPECT_NE(before.last("error")["message"].get<std::string>().find("before EPV"), std::string::npos) << before.out;
    EXPECT_EQ(framesOf(cmd::kEpv), 0u);
    // During a download: it ends whole (with its check) and exits 0.
    ctrlCWhen(cmd::kHexDownload);
    QmrRun down = qmrtest::qmr({"--json", "image", "download", example("blinky.hex")});
    EXPECT_EQ(down.exit, 0) << down.err;
    EXPECT_EQ(down.last("result")["ok"], true);
}

TEST_F(CtrlC, ASecondOneAbortsAndLeavesTheUnfinishedSocketsUnknown)
{
    // Operations that never finish: the clock of the targets stands still.
    if (kGang)
        resetSimulatedGangBox({1, 2, 3, 5, 6, 8}, [](qmr::sim::Config& c) {
            c.paceBytesPerMs = 1;
            c.clock = [] { return uint64_t(0); };
        });
    else
        resetSimulatedUnit([](qmr::sim::Config& c) {
            c.paceBytesPerMs = 1;
            c.clock = [] { return uint64_t(0); };
        });
    stockSimulatedUnit(QM_EXAMPLES_DIR, "class1.prs", "demo.set", 0x1000);
    ctrlCWhen(cmd::kEpv, 2);
    QmrRun r = qmrtest::qmr({"--json", "epv"});
    EXPECT_EQ(r.exit, 7) << r.out << r.err;
    EXPECT_TRUE(r.all("result").empty());
    Sockets shown;
    for (const Json& u : r.all("unit")) shown[u["socket"]] = u["result"];
    EXPECT_EQ(shown, all("unknown"));
}

#ifdef QMR_GANG
TEST_F(CtrlC, TheProductionLoopStopsAfterTheRunningCycle)
{
    ASSERT_EQ(qmrtest::qmr({"info"}).exit, 0);
    with([](Device& d) { d.pressStartButton(); });
    ctrlCWhen(cmd::kEpv);
    QmrRun r = qmrtest::qmr({"--json", "run", "--on-button", "--cycles", "5", "--poll-ms", "10"});
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.last("result")["cycles"], 1);
    EXPECT_EQ(r.all("unit").size(), kPresent.size());
}
#endif

}  // namespace
