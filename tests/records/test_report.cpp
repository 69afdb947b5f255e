// The HTML report on both databases: the page's figures are the records',
// read back from the page itself; a name from the records cannot break the
// page; nothing on it is fetched from elsewhere.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>

#include "records/htmlreport.h"
#include "records/ledger.h"
#include "support/bothstores.h"

using namespace qmr::records;

namespace {

// The data-* attributes of the page's rows of one class, in order.
std::vector<std::map<std::string, std::string>> rowsOf(const std::string& page, const std::string& cls)
{
    std::vector<std::map<std::string, std::string>> out;
    const std::regex row("<tr class=\"" + cls + "\"([^>]*)>");
    const std::regex attr("data-([a-z]+)=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), row); it != std::sregex_iterator(); ++it) {
        std::map<std::string, std::string> m;
        const std::string attrs = (*it)[1];
        for (auto a = std::sregex_iterator(attrs.begin(), attrs.end(), attr); a != std::sregex_iterator(); ++a)
            m[(*a)[1]] = (*a)[2];
        out.push_back(m);
    }
    return out;
}

using qmrtest::Db;

class ReportTest : public qmrtest::OnBothStores {
protected:
    ReportInput input(Ledger& l, const std::string& since = {}, const std::string& series = {})
    {
        ReportInput in;
        in.title = "Production report";
        in.where = l.where();
        in.generated = "2026-12-13T08:00:00.000Z";
        in.since = since;
        in.series = series;
        in.rows = l.exportRows(since);
        in.seriesCounts = l.seriesCounts();
        in.reserved = l.unresolved(series);
        return in;
    }
};

TEST_P(ReportTest, ThePagesFiguresAreTheRecords)
{
    auto l = Ledger::open(where_, true);
    std::string clock = "2026-12-11T09:00:00.000Z";
    l->setClock([&] { return clock; });
    const Station a{"line-1 <gang>", "QMSIMGANG1"}, b{"bench", "QMSIM0001"};
    l->createSeries({"lot", 0x20, 2, 0x1000});
    // Day one: station a, two cycles on sockets 1-3; socket 2 fails twice (40, then 15).
    for (int cycle = 0; cycle < 2; ++cycle) {
        auto d = l->reserve("lot", {1, 2, 3}, a);
        l->record({{1, "serial epv", Verdict::Ok, 0, "", "AB", "x.hex", "S", d[0].id},
                   {2, "serial epv", Verdict::Ng, cycle ? 15 : 40, cycle ? "erase error" : "verify error", "AB", "x.hex", "S", d[1].id},
                   {3, "serial epv", Verdict::Ok, 0, "", "AB", "x.hex", "S", d[2].id}},
                  a);
    }
    // Day two: station b, socket 1 OK, then a cycle whose link broke (unknown, the number left reserved).
    clock = "2026-12-12T10:00:00.000Z";
    l->record({{1, "epv", Verdict::Ok}, {2, "epv", Verdict::Ng, 40, "verify error"}}, b);
    auto d = l->reserve("lot", {1}, b);
    l->record({{1, "serial epv", Verdict::Unknown, 107, "the link failed", "AB", "x.hex", "S", d[0].id}}, b);

    const std::string page = htmlReport(input(*l));
    // Per socket, as the ledger counts them.
    auto sockets = rowsOf(page, "socket");
    const auto yields = l->yields("");
    ASSERT_EQ(sockets.size(), yields.size());
    for (size_t i = 0; i < yields.size(); ++i) {
        EXPECT_EQ(sockets[i]["socket"], std::to_string(yields[i].socket));
        EXPECT_EQ(sockets[i]["ok"], std::to_string(yields[i].ok)) << yields[i].socket;
        EXPECT_EQ(sockets[i]["ng"], std::to_string(yields[i].ng)) << yields[i].socket;
        EXPECT_EQ(sockets[i]["unknown"], std::to_string(yields[i].unknown)) << yields[i].socket;
    }
    EXPECT_EQ(sockets[0]["unknown"], "1");
    // Per station and day.
    auto days = rowsOf(page, "station-day");
    ASSERT_EQ(days.size(), 2u);
    EXPECT_EQ(days[0]["station"], "bench");
    EXPECT_EQ(days[0]["day"], "2026-12-12");
    EXPECT_EQ(days[0]["ok"] + "/" + days[0]["ng"] + "/" + days[0]["unknown"], "1/1/1");
    EXPECT_EQ(days[1]["station"], "line-1 &lt;gang&gt;");  // the name, escaped
    EXPECT_EQ(days[1]["ok"] + "/" + days[1]["ng"] + "/" + days[1]["unknown"], "4/2/0");
    // The failures, the most frequent first.
    auto failures = rowsOf(page, "failure");
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0]["code"] + "x" + failures[0]["count"], "40x2");
    EXPECT_EQ(failures[1]["code"] + "x" + failures[1]["count"], "15x1");
    // The series and the number waiting for a person.
    auto series = rowsOf(page, "series");
    const auto counts = l->seriesCounts();
    ASSERT_EQ(series.size(), 1u);
    EXPECT_EQ(series[0]["programmed"], std::to_string(counts[0].programmed));
    EXPECT_EQ(series[0]["void"], std::to_string(counts[0].voided));
    EXPECT_EQ(series[0]["reserved"], "1");
    EXPECT_EQ(series[0]["left"], std::to_string(counts[0].series.available()));
    auto reserved = rowsOf(page, "reserved");
    ASSERT_EQ(reserved.size(), 1u);
    EXPECT_EQ(reserved[0]["number"], "1006");
    // Nothing from elsewhere, no script; a station's name never becomes markup.
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("http"), std::string::npos);
    EXPECT_EQ(page.find("<gang>"), std::string::npos);
    // Since the second day: only its results.
    auto later = rowsOf(htmlReport(input(*l, "2026-12-12T00:00:00.000Z")), "station-day");
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0]["station"], "bench");
}

TEST_P(ReportTest, EmptyRecordsMakeAPageThatSaysSo)
{
    auto l = Ledger::open(where_, true);
    const std::string page = htmlReport(input(*l));
    EXPECT_TRUE(rowsOf(page, "socket").empty());
    EXPECT_NE(page.find("No results recorded."), std::string::npos);
    EXPECT_NE(page.find("No series."), std::string::npos);
    EXPECT_NE(page.find("</html>"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Both, ReportTest, ::testing::Values(Db::Sqlite, Db::Postgres), qmrtest::OnBothStores::storeName);

}  // namespace

namespace {

// The page as a browser makes it: headless Chromium from Debian reads the
// file, lays it out (its DOM, and a picture of it) with no network.
std::string chromium()
{
    for (const char* p : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
        if (access(p, X_OK) == 0) return p;
    return {};
}

std::string run(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

TEST(ReportInABrowser, ChromiumShowsTheRecordsFigures)
{
    const std::string browser = chromium();
    if (browser.empty()) GTEST_SKIP() << "no Chromium here (apt-get install chromium): the page is checked in a browser in CI";
    qmrtest::Scratch t;
    auto l = Ledger::open(t.at("records.db"), true);
    const Station a{"line-1", "QMSIMGANG1"};
    l->createSeries({"lot", 0x20, 2, 0x1000});
    for (int cycle = 0; cycle < 3; ++cycle) {
        auto d = l->reserve("lot", {1, 2}, a);
        l->record({{1, "serial epv", Verdict::Ok, 0, "", "AB", "x.hex", "S", d[0].id},
                   {2, "serial epv", cycle ? Verdict::Ok : Verdict::Ng, cycle ? 0 : 40, cycle ? "" : "verify error", "AB",
                    "x.hex", "S", d[1].id}},
                  a);
    }
    ReportInput in;
    in.title = "Production report";
    in.where = l->where();
    in.generated = l->now();
    in.rows = l->exportRows("");
    in.seriesCounts = l->seriesCounts();
    in.reserved = l->unresolved();
    const std::string page = t.file("report.html", htmlReport(in));
    const std::string flags = " --headless --no-sandbox --disable-gpu --no-first-run --disable-background-networking ";
    const std::string dom = run(browser + flags + "--dump-dom file://" + page + " 2>/dev/null");
    ASSERT_NE(dom.find("</html>"), std::string::npos) << "Chromium gave no page";
    auto sockets = rowsOf(dom, "socket");
    const auto yields = l->yields("");
    ASSERT_EQ(sockets.size(), yields.size());
    for (size_t i = 0; i < yields.size(); ++i) {
        EXPECT_EQ(sockets[i]["ok"], std::to_string(yields[i].ok));
        EXPECT_EQ(sockets[i]["ng"], std::to_string(yields[i].ng));
    }
    EXPECT_NE(dom.find("66.7 %"), std::string::npos);  // socket 2: two of three
    // A picture of it, for people to look at (CI keeps it with the screenshots).
    const char* shots = getenv("QMR_REPORT_PNG");
    const std::string png = shots && *shots ? shots : t.at("report.png");
    run(browser + flags + "--window-size=1000,1400 --screenshot=" + png + " file://" + page + " 2>/dev/null");
    EXPECT_EQ(access(png.c_str(), R_OK), 0) << "Chromium made no picture";
}

}  // namespace
