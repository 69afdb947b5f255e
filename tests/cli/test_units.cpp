// Several units on one machine: qmr list shows them, --unit (or QMR_UNIT)
// chooses one, two of a kind are never guessed between, a unit another
// program holds is said to be in use, and two qmr processes on two gang
// boxes (units) drawing from one series never program a number twice.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "cli/clirun.h"

namespace {

using namespace qmrtest;

// Two simulated units of the build's kind, their stores in the scratch folder.
class Units : public Cli {
protected:
    void SetUp() override
    {
        Cli::SetUp();
        if (const char* d = std::getenv("QMR_SIM_DIR")) simDirBefore_ = d;
        setenv("QMR_SIM_UNITS", "2", 1);
        setenv("QMR_SIM_DIR", t.at("sim").c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("QMR_SIM_UNITS");
        setenv("QMR_SIM_DIR", simDirBefore_.c_str(), 1);  // the other tests keep their stores in memory
        unsetenv("QMR_UNIT");
        qmr::sim::resetDevice(qmr::sim::environmentConfig(kGang));
    }
    std::string simDirBefore_;
    std::string lockOf(const std::string& serial) const
    {
        return t.at("sim") + "/" + serial + (kGang ? "/gang.lock" : "/single.lock");
    }
};

TEST_F(Units, ListShowsEveryUnitAndUnitChoosesOneNeverAGuess)
{
    // Another program holds the second one: in use, in the list and when
    // chosen.  (First: once this process has used a unit, it holds it.)
    std::filesystem::create_directories(t.at("sim") + "/QMSIM0002");
    const int held = ::open(lockOf("QMSIM0002").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    QmrRun busy = qmrtest::qmr({"--unit", "QMSIM0002", "info"});
    EXPECT_EQ(busy.exit, 4);
    EXPECT_NE(busy.err.find("QMSIM0002 (sim:2) is in use by another program"), std::string::npos) << busy.err;
    QmrRun listed = qmrtest::qmr({"--json", "list"});
    EXPECT_EQ(listed.last("result")["units"][1]["in_use"], true);
    EXPECT_TRUE(listed.last("result")["units"][1]["firmware"].is_null());
    ::close(held);

    QmrRun list = qmrtest::qmr({"--json", "list"});
    ASSERT_EQ(list.exit, 0) << list.err;
    const Json units = list.last("result")["units"];
    ASSERT_EQ(units.size(), 2u) << list.out;
    EXPECT_EQ(units[0]["serial"], "QMSIM0001");
    EXPECT_EQ(units[1]["serial"], "QMSIM0002");
    EXPECT_EQ(units[1]["path"], "sim:2");
    EXPECT_EQ(units[1]["in_use"], false);
    EXPECT_EQ(units[1]["firmware"], kGang ? "1.05" : "2.05");
    QmrRun table = qmrtest::qmr({"list"});
    EXPECT_NE(table.out.find("QMSIM0002       Brennagrove"), std::string::npos) << table.out;

    // Two of a kind and no choice: refused with the list, nothing opened.
    QmrRun guess = qmrtest::qmr({"info"});
    EXPECT_EQ(guess.exit, 2);
    EXPECT_NE(guess.err.find("QMSIM0001 (sim:1, free), QMSIM0002 (sim:2, free)"), std::string::npos) << guess.err;
    EXPECT_NE(guess.err.find("--unit SERIAL"), std::string::npos) << guess.err;

    // Chosen by option (before or after the command) or by QMR_UNIT.
    QmrRun second = qmrtest::qmr({"--json", "info", "--unit", "QMSIM0002"});
    ASSERT_EQ(second.exit, 0) << second.err;
    EXPECT_EQ(second.last("result")["usb_serial"], "QMSIM0002");
    setenv("QMR_UNIT", "QMSIM0001", 1);
    QmrRun first = qmrtest::qmr({"--json", "info"});
    EXPECT_EQ(first.last("result")["usb_serial"], "QMSIM0001") << first.err;
    unsetenv("QMR_UNIT");
    QmrRun none = qmrtest::qmr({"--unit", "QMSIM0009", "info"});
    EXPECT_EQ(none.exit, 4);
    EXPECT_NE(none.err.find("with serial number QMSIM0009 is attached"), std::string::npos) << none.err;

}

TEST_F(Units, TwoProcessesOnTwoUnitsDrawFromOneSeriesAndNoNumberIsProgrammedTwice)
{
    const std::string db = t.at("r.db");
    const std::string q = std::string("'") + QMR_BINARY + "'" + (kGang ? " --gang" : "") + " --records '" + db + "' -q";
    const std::string ex = QM_EXAMPLES_DIR;
    std::string script = "set -e\nexport QMR_LINK=sim QMR_SIM_UNITS=2 QMR_SIM_DIR='" + t.at("sim") + "'\n";
    for (const char* u : {"QMSIM0001", "QMSIM0002"})
        script += q + " --unit " + u + " prm send " + ex + "/class1.prs\n" + q + " --unit " + u + " set send " + ex +
                  "/demo.set --slot 0 --default\n" + q + " --unit " + u + " image download " + ex + "/blinky.hex\n";
    script += q + " records init lot --address 20 --size 2 --first 100\n";
    // The gang boxes run the production loop on their (self-pressing) start
    // buttons; single units a serial-number EPV at a time.
    for (const char* u : {"QMSIM0001", "QMSIM0002"})
        script += kGang ? "QMR_SIM_BUTTON=auto " + q + " --unit " + u + " run --on-button --cycles 5 --poll-ms 10 --series lot > '" +
                              t.at(u) + ".log' 2>&1 &\n"
                        : "(for i in 1 2 3 4 5; do " + q + " --unit " + u + " serial epv --series lot || exit 1; done) > '" +
                              t.at(u) + ".log' 2>&1 &\n";
    script += "wait %1\nwait %2\n";
    std::ofstream(t.at("two.sh")) << script;
    const int rc = std::system(("bash '" + t.at("two.sh") + "' > '" + t.at("two.log") + "' 2>&1").c_str());
    std::ifstream log(t.at("two.log")), a(t.at("QMSIM0001") + ".log"), b(t.at("QMSIM0002") + ".log");
    const std::string text((std::istreambuf_iterator<char>(log)), {}), ta((std::istreambuf_iterator<char>(a)), {}),
        tb((std::istreambuf_iterator<char>(b)), {});
    ASSERT_EQ(rc, 0) << text << ta << tb;

    QmrRun exported = qmrtest::qmr({"--records", db, "records", "export", "--json"});
    ASSERT_EQ(exported.exit, 0) << exported.err;
    std::set<std::string> numbers;
    std::map<std::string, int> perUnit;
    size_t rows = 0;
    for (const Json& row : exported.events()) {
        if (row["serial"].is_null()) continue;
        ++rows;
        EXPECT_EQ(row["result"], "OK") << row;
        numbers.insert(row["serial"].get<std::string>());
        ++perUnit[row.value("unit_serial", std::string())];
    }
    const size_t perCycle = kGang ? 8 : 1;
    EXPECT_EQ(rows, 10 * perCycle);
    EXPECT_EQ(numbers.size(), rows);  // no number twice
    EXPECT_EQ(perUnit.size(), 2u) << exported.out;
}

}  // namespace
