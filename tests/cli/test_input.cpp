// What qmr is given: every number read whole or refused naming its option,
// files that are not what they are given as called what they are, output
// that never lands outside what was named, and exports a spreadsheet shows
// as the text they hold.
#include <fcntl.h>
#include <pty.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <thread>

#include "cli/clirun.h"
#include "wire/commands.h"
#include "support/hexfiles.h"

namespace {

using namespace qmrtest;

// Counts frames whose command code lies from kErase to kExpEpv; a refused command line must leave
// this at zero.
size_t deviceFrames()
{
    size_t n = 0;
    qmr::sim::withDevice([&](qmr::sim::Device& d) {
        for (const auto& f : d.frames()) n += f.command >= qmr::wire::cmd::kErase && f.command <= qmr::wire::cmd::kExpEpv;
    });
    return n;
}

TEST_F(Cli, EveryNumberIsReadWholeOrRefusedNamingItsOption)
{
    const std::string db = t.at("r.db");
    ASSERT_EQ(qmrtest::qmr({"--records", db, "records", "init"}).exit, 0);
    // Each case has one bad value: trailing letters, "0x" with no digits, a unit suffix, an
    // exponent, a hex slot, a zero or negative count; the error must name the option or argument
    // that was bad.
    struct Case {
        std::vector<std::string> args;
        const char* option;
    } cases[] = {
        {{"serial", "epv", "--address", "0x7fZ", "--size", "2", "--start", "1"}, "--address"},
        {{"serial", "epv", "--address", "7f0xyz", "--size", "2", "--start", "1"}, "--address"},
        {{"serial", "epv", "--address", "0x", "--size", "2", "--start", "1"}, "--address"},
        {{"serial", "epv", "--address", "20", "--size", "3x", "--start", "1"}, "--size"},
        {{"serial", "epv", "--address", "20", "--size", "2", "--start", "12G"}, "--start"},
        {{"set", "send", example("demo.set"), "--slot", "3x"}, "--slot"},
        {{"set", "default", "1e1"}, "SLOT"},
        {{"set", "get", "0x1", "-o", t.at("x.set")}, "SLOT"},
        {{"--timeout", "10s", "info"}, "--timeout"},
        {{"--timeout", "0", "info"}, "--timeout"},
        {{"--records", db, "records", "init", "s", "--address", "7fZ", "--size", "2", "--first", "1"}, "--address"},
        {{"--records", db, "records", "init", "s", "--address", "20", "--size", "two", "--first", "1"}, "--size"},
        {{"--records", db, "records", "resolve", "zz", "--series", "s", "--void"}, "NUMBER"},
        {{"read", "-o", t.at("d{socket}.s"), "--socket", "0x2"}, "--socket"},
        {{"run", "--on-button", "--cycles", "0"}, "--cycles"},
        {{"run", "--on-button", "--cycles", "-1"}, "--cycles"},
        {{"run", "--on-button", "--poll-ms", "5"}, "--poll-ms"},
    };
    // The run and read cases need the gang box, so the single-unit build skips them.
    for (const Case& c : cases) {
        if (!kGang && (c.args[0] == "run" || c.args[0] == "read")) continue;
        // Frames are cleared before each case so the count below belongs to that case alone.
        with([](qmr::sim::Device& d) { d.clearFrames(); });
        QmrRun r = qmrtest::qmr(c.args);
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        EXPECT_EQ(r.exit, 2) << line << r.err;
        EXPECT_NE(r.err.find(c.option), std::string::npos) << line << r.err;
        EXPECT_EQ(deviceFrames(), 0u) << line;
    }
    // Whole numbers as people write them: 0x or not, leading zeros are decimal.
    ASSERT_EQ(qmrtest::qmr({"serial", "epv", "--address", "0x20", "--size", "2", "--start", "0xABCD"}).exit, 0);
    // 0xABCD written at address 0x20 puts its top byte 0xAB there, which shows that the 0x prefix
    // was read as hex.
    EXPECT_EQ(target(1)[0x20], 0xAB);
    // The second series starts at 0x22, right after the first one's two bytes at 0x20 and 0x21.
    ASSERT_EQ(qmrtest::qmr({"serial", "epv", "--address", "22", "--size", "2", "--start", "1234"}).exit, 0);
    EXPECT_EQ(target(1)[0x22], 0x12);
    // Leading zeros stay decimal: "010" means slot 10 and not 8, and the check below looks in slot
    // 10 (or 7 on the gang box).
    QmrRun slot = qmrtest::qmr({"set", "send", example("demo.set"), "--slot", kGang ? "07" : "010"});
    ASSERT_EQ(slot.exit, 0) << slot.err;
    with([](qmr::sim::Device& d) { EXPECT_TRUE(d.store().settings[kGang ? 7 : 10].has_value()); });
    // A series' name: 1 to 64 characters, or a usage error before anything is made.
    EXPECT_EQ(qmrtest::qmr({"--records", db, "records", "init", ""}).exit, 2);
    // 65 characters is one past the 64 allowed.
    EXPECT_EQ(qmrtest::qmr({"--records", db, "records", "init", std::string(65, 'n'), "--address", "20", "--size", "2",
                            "--first", "1"}).exit,
              2);
}

TEST_F(Cli, FilesThatAreNotWhatTheyAreGivenAsAreCalledWhatTheyAre)
{
    struct Case {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"set", "send", example("class1.prs"), "--slot", "1"}, "is a parameter file, not a setting file"},
        {{"set", "send", t.file("noise.set", std::string(16384, '\x9c')), "--slot", "1"}, "is not a setting file"},
        {{"image", "download", t.file("over.mot", sRecords({{0x7FFFF8, std::vector<uint8_t>(16, 0x11)}}))},
         "holds data up to 800007, past the 8 MB"},
        {{"image", "download", t.file("long.hex", intelHex({{0x100, {1, 2, 3}}}).insert(19, std::string(5000, ' ') + "\n"))},
         "at line 2: has a line longer than any"},
        {{"image", "download", t.file("sum.hex", intelHex({{0x100, {1, 2, 3}}}).replace(3, 1, "2"))}, "at line 1: is damaged"},
    };
    for (const Case& c : cases) {
        QmrRun r = qmrtest::qmr(c.args);
        // Exit 3 is used for bad input files; args[2] is the file in every case.
        EXPECT_EQ(r.exit, 3) << c.args[2] << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    // A file larger than any image (sparse: it takes no room).
    const std::string huge = t.at("huge.hex");
    // One real byte and then a length of 5 GiB (5 << 30), with nothing written in between, so the
    // file takes no disk space; when ftruncate fails, the check is skipped.
    int fd = open(huge.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, ":", 1), 1);
    if (ftruncate(fd, off_t(5) << 30) == 0) {
        QmrRun r = qmrtest::qmr({"image", "download", huge});
        EXPECT_EQ(r.exit, 3);
        EXPECT_NE(r.err.find("no image file of the unit's 8 MB is that large"), std::string::npos) << r.err;
    }
    close(fd);
}

TEST_F(Cli, AUnitAnotherProgramHoldsIsSaidToBeInUse)
{
    int master = -1, slave = -1;
    char name[128] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    // Another program holds the unit's tty as the library does.
    int other = open(name, O_RDWR | O_NOCTTY);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    QmrRun r = qmrtest::qmr({"--json", "--link", std::string("tty:") + name, "info"});
    EXPECT_EQ(r.exit, 4);
    EXPECT_NE(r.last("error")["message"].get<std::string>().find("in use by another program"), std::string::npos) << r.out;
    // Being in use must not be reported as a missing unit.
    EXPECT_EQ(r.last("error")["message"].get<std::string>().find("no unit found"), std::string::npos) << r.out;
    close(other);
    close(slave);
    close(master);
    // QMR_LINK is set back to sim, because qmr leaves the tty link in the environment and later
    // tests would otherwise use it.
    setenv("QMR_LINK", "sim", 1);  // qmr leaves its --link for the library in the environment
}

TEST_F(Cli, ACsvExportShowsEveryCellAsTheTextItIs)
{
    const std::string db = t.at("r.db");
    ASSERT_EQ(qmrtest::qmr({"--records", db, "records", "init"}).exit, 0);
    // Each station name starts with a character a spreadsheet would treat as a formula, or with a
    // tab or carriage return.
    const std::vector<std::string> hostile = {"=HYPERLINK(\"http://x\")", "+1+1", "-2", "@SUM(A1)", "\tx", "\r=1"};
    for (const std::string& station : hostile) {
        // Each blank run writes a record that carries that station name.
        QmrRun r = qmrtest::qmr({"--records", db, "--station", station, "blank"});
        ASSERT_EQ(r.exit, 0) << r.err;
    }
    const std::string csv = t.at("out.csv");
    ASSERT_EQ(qmrtest::qmr({"--records", db, "records", "export", "--csv", "-o", csv}).exit, 0);
    std::ifstream f(csv, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // Each expected cell starts with a single quote; the cells holding a double quote or \r are
    // also wrapped in double quotes, with their inner quotes doubled.
    for (const char* cell : {",\"'=HYPERLINK(\"\"http://x\"\")\",", ",'+1+1,", ",'-2,", ",'@SUM(A1),", ",'\tx,", ",\"'\r=1\","})
        EXPECT_NE(text.find(cell), std::string::npos) << cell << "\n" << text;
    // JSON keeps them as they are.
    QmrRun json = qmrtest::qmr({"--records", db, "records", "export", "--json"});
    std::vector<std::string> stations;
    // Only socket 1's rows are taken, so the gang build also yields one station per run, in the
    // order they were written.
    for (const Json& row : json.events())
        if (row["socket"] == 1) stations.push_back(row["station"]);
    EXPECT_EQ(stations, hostile);
}

}  // namespace

namespace {

// The command line itself: a mistyped word named with the one meant, global
// options anywhere, usage errors as JSON when JSON is asked for.
TEST_F(Cli, AMistypedWordIsNamedWithTheOneMeant)
{
    struct Case {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"epvv"}, "unknown command \"epvv\" for \"qmr\"; did you mean \"epv\"?"},
        {{"inf"}, "did you mean \"info\"?"},
        {{"image", "downlod", "x.hex"}, "unknown command \"downlod\" for \"qmr image\"; did you mean \"download\"?"},
        {{"set", "send", "x.set", "--slt", "3"}, "unknown option \"--slt\" for \"qmr set send\"; did you mean \"--slot\"?"},
        {{"--jsno", "info"}, "did you mean \"--json\"?"},
        {{"info", "--lnk", "sim"}, "did you mean \"--link\"?"},
        {{"xyzzy"}, "unknown command \"xyzzy\" for \"qmr\"\n"},  // nothing near: no guess
    };
    // Every mistake is a usage error, exit 2, with the suggestion and a pointer to qmr --help.
    for (const Case& c : cases) {
        QmrRun r = qmrtest::qmr(c.args);
        EXPECT_EQ(r.exit, 2) << c.says;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("qmr --help"), std::string::npos) << r.err;
    }
    // With --json placed after the mistyped word, the error goes out as a JSON event and stderr
    // stays empty.
    QmrRun json = qmrtest::qmr({"epvv", "--json"});
    EXPECT_EQ(json.exit, 2);
    EXPECT_TRUE(json.err.empty()) << json.err;
    Json e = json.last("error");
    EXPECT_EQ(e["exit"], 2);
    EXPECT_EQ(e["message"], "unknown command \"epvv\" for \"qmr\"; did you mean \"epv\"?");
    EXPECT_FALSE(e["hint"].get<std::string>().empty());
}

TEST_F(Cli, TheShellCompletionOffersTheCommandsAndOptionsTheParserTakes)
{
    QmrRun gen = qmrtest::qmr({"completion", "bash"});
    ASSERT_EQ(gen.exit, 0) << gen.err;
    std::ofstream(t.at("qmr.bash")) << gen.out;
    struct Case {
        const char* words;  // as typed, the last one being completed
        const char* offers;
    } cases[] = {
        {"qmr image dow", "download"},
        {"qmr --link sim set de", "delete default"},
        {"qmr set send x.set --sl", "--slot"},
        {"qmr li", "list"},
    };
    for (const Case& c : cases) {
        // Sources the generated script, sets COMP_WORDS to the typed words and COMP_CWORD to the
        // last index, calls _qmr, and prints COMPREPLY joined by spaces; "--link sim" checks that
        // a global option and its value are stepped over.
        const std::string cmd = "bash -c 'source " + t.at("qmr.bash") + "; COMP_WORDS=(" + c.words +
                                "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _qmr; echo \"${COMPREPLY[*]}\"' > " + t.at("got");
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        std::ifstream in(t.at("got"));
        std::string got;
        std::getline(in, got);
        EXPECT_EQ(got, c.offers) << c.words;
    }
}

TEST_F(Cli, GlobalOptionsComeBeforeOrAfterTheCommandAndVersionStandsAlone)
{
    // Global options placed after the command are still taken.
    QmrRun after = qmrtest::qmr({"info", "--json", "--lang", "en"});
    ASSERT_EQ(after.exit, 0) << after.err;
    EXPECT_EQ(after.last("result")["ok"], true);
    QmrRun v = qmrtest::qmr({"--version"});
    EXPECT_EQ(v.exit, 0) << v.err;
    EXPECT_EQ(v.out, qmr::cli::versionLine() + "\n");
    EXPECT_NE(v.out.find(QMR_PACKAGE_VERSION_TEXT), std::string::npos) << v.out;
    // run is listed in both builds; it needs the gang box.
    QmrRun help = qmrtest::qmr({"--help"});
    EXPECT_NE(help.out.find("run                         (gang box)"), std::string::npos) << help.out;
    // The single-unit build refuses run as a usage error that names --gang.
    if (!kGang) {
        QmrRun run = qmrtest::qmr({"run", "--on-button"});
        EXPECT_EQ(run.exit, 2);
        EXPECT_NE(run.err.find("run needs --gang"), std::string::npos) << run.err;
    }
}

}  // namespace

namespace {

// What a terminal shows of a byte stream: each \r returns to the line's
// start, ESC [ K erases to its end, \n ends the line.
std::vector<std::string> screenLines(const std::string& raw)
{
    std::vector<std::string> lines;
    std::string line;
    size_t col = 0;
    for (size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
            col = 0;
        } else if (c == '\r') {
            // A carriage return only moves the column back; the old text stays until it is
            // overwritten or erased.
            col = 0;
        } else if (c == '\033' && raw.compare(i, 3, "\033[K") == 0) {
            // ESC [ K cuts the line at the column; i moves past '[' and 'K'. For example,
            // "50%\r100%\033[K\n" leaves "100%".
            line.resize(col);
            i += 2;
        } else {
            if (col < line.size()) line[col] = c;
            else line.push_back(c);
            ++col;
        }
    }
    // A last line with no newline is kept too.
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// On a terminal each phase draws one bar that ends at 100 % and leaves one
// clean line; nothing is shown twice and no "99%" stays behind.
TEST_F(Cli, OnATerminalEachPhaseLeavesOneLineAtOneHundredPercent)
{
    // Slowing the simulated transfer to 200 bytes per ms keeps each phase long enough for a bar to
    // be drawn.
    auto paced = [](qmr::sim::Config& c) { c.paceBytesPerMs = 200; };
    if (kGang) resetSimulatedGangBox({1, 2}, paced);
    else resetSimulatedUnit(paced);
    stockSimulatedUnit(QM_EXAMPLES_DIR, "class1.prs", "demo.set", 0x4000);
    int master = -1, slave = -1;
    // 24 rows by 100 columns, so a full bar fits on one line.
    winsize ws{24, 100, 0, 0};
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
    std::string raw;
    // The master end is read all the time, so qmr's writes to the terminal never stall on a full
    // pty buffer.
    std::thread reader([&] {
        char b[4096];
        for (ssize_t n; (n = ::read(master, b, sizeof b)) > 0;) raw.append(b, size_t(n));
    });
    // The pty's slave end is qmr's stdout, so qmr sees a terminal and draws bars.
    FILE* term = fdopen(slave, "w");
    std::vector<std::string> args = {"qmr", "epv"};
    if (kGang) args.insert(args.begin() + 1, "--gang");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    char* errBuf = nullptr;
    size_t errLen = 0;
    FILE* err = open_memstream(&errBuf, &errLen);
    const int rc = qmr::cli::runCli(int(argv.size()), argv.data(), term, err);
    // Closing the slave end ends the reader's read loop, which must happen before join.
    std::fclose(term);  // the reader sees the end
    reader.join();
    close(master);
    std::fclose(err);
    std::free(errBuf);
    ASSERT_EQ(rc, 0);
    EXPECT_NE(raw.find('\r'), std::string::npos) << "no bar was drawn";
    const std::vector<std::string> lines = screenLines(raw);
    std::set<std::string> seen;
    int bars = 0;
    for (const std::string& l : lines) {
        // A line may appear only once, except blank lines.
        EXPECT_TRUE(seen.insert(l).second || l.empty()) << "shown twice: " << l;
        if (l.find("%") == std::string::npos) continue;
        ++bars;
        // Every line that still shows a percentage must be a finished bar.
        EXPECT_NE(l.find("100% [########################] done in"), std::string::npos) << l;
    }
    EXPECT_EQ(bars, 3) << raw;  // erase, program, verify
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Erasing, programming and verifying the device:");
    EXPECT_EQ(lines.back(), "epv: OK");
}

}  // namespace
