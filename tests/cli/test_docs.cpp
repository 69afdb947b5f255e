// The README and docs/cli.md run as written: every qmr line of their
// indented blocks, in order, against the simulated unit and gang box from an
// empty store.  Each block starts without QMR_LINK or QMR_RECORDS (a block
// sets them, or its lines say --link sim).  A line may say the exit it can
// end with besides 0 in its comment, "(exit N ...)".  Two things differ
// from a person's terminal: the simulated start button presses itself, and
// a production loop runs one cycle unless the line says how many; the
// PostgreSQL address stands for the tests' own server.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "scratch.h"
#include "support/pgserver.h"

namespace {

namespace fs = std::filesystem;

struct Block {
    std::string file;
    std::vector<std::string> lines;
};

bool isCommandLine(const std::string& l)
{
    static const std::regex command(R"(^((export|[A-Z_]+=\S*)\s|qmr\s|build/bin/qmr\s))");
    static const std::regex synopsis(R"(^qmr \[)");  // a usage synopsis, no command
    return std::regex_search(l, command) && !std::regex_search(l, synopsis);
}

std::vector<Block> blocksOf(const fs::path& file)
{
    std::ifstream in(file);
    std::vector<Block> blocks;
    std::string line;
    bool inBlock = false;
    while (std::getline(in, line)) {
        if (line.rfind("    ", 0) != 0) {
            inBlock = false;
            continue;
        }
        const std::string code = line.substr(4);
        if (!inBlock) blocks.push_back({file.filename().string(), {}});
        inBlock = true;
        if (isCommandLine(code)) blocks.back().lines.push_back(code);
    }
    std::vector<Block> withCommands;
    for (Block& b : blocks) {
        bool anyQmr = false;
        for (const std::string& l : b.lines) anyQmr |= l.find("qmr ") != std::string::npos;
        if (anyQmr) withCommands.push_back(std::move(b));
    }
    return withCommands;
}

// Single quotes for the shell.
std::string quoted(const std::string& s)
{
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

TEST(Docs, EveryQmrLineOfTheReadmeAndTheCommandLineDocsRunsAsWritten)
{
    auto& pg = qmrtest::PgServer::shared();
    ASSERT_TRUE(pg.running()) << pg.why();
    const std::string pgWhere = pg.createDatabase();
    qmrtest::Scratch t;
    const fs::path source = QMR_SOURCE_DIR, bin = fs::path(QMR_BINARY).parent_path();
    fs::create_directories(t.path / "build");
    fs::create_directory_symlink(bin, t.path / "build/bin");
    fs::create_directory_symlink(source / "examples", t.path / "examples");

    std::ostringstream script;
    script << "cd " << quoted(t.path.string()) << "\nexport PATH=" << quoted(bin.string()) << ":\"$PATH\" QMR_SIM_DIR="
           << quoted((t.path / "sim").string()) << " QMR_SIM_BUTTON=auto\nfailed=0\n";
    size_t lines = 0;
    for (const char* doc : {"README.md", "docs/cli.md"}) {
        for (const Block& b : blocksOf(source / doc)) {
            script << "unset QMR_LINK QMR_RECORDS QMR_UNIT\n";
            for (std::string l : b.lines) {
                ++lines;
                l = std::regex_replace(l, std::regex(R"(postgresql://\S+)"), quoted(pgWhere));
                if (l.find("run --on-button") != std::string::npos && l.find("--cycles") == std::string::npos)
                    l = std::regex_replace(l, std::regex("run --on-button"), "run --on-button --cycles 1");
                std::smatch m;
                const std::string also = std::regex_search(l, m, std::regex(R"(\(exit (\d+))")) ? m[1].str() : "0";
                script << "echo " << quoted("$ " + l) << "\n"
                       << l << "\nrc=$?\nif [ $rc -ne 0 ] && [ $rc -ne " << also << " ]; then echo "
                       << quoted("FAILED in " + b.file + ": " + l) << " \"(exit $rc)\"; failed=1; fi\n";
            }
        }
    }
    script << "exit $failed\n";
    EXPECT_GT(lines, 15u);
    std::ofstream(t.path / "docs.sh") << script.str();
    const std::string log = (t.path / "docs.log").string();
    const int rc = std::system(("bash " + quoted((t.path / "docs.sh").string()) + " > " + quoted(log) + " 2>&1").c_str());
    std::ifstream in(log);
    const std::string out((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(rc, 0) << out;
}

}  // namespace
