// The production records on both databases: a real SQLite file and a real
// PostgreSQL server started for these tests.  Numbers are never drawn twice
// (also by two processes or two connections at once), a series ends at its
// last number instead of wrapping round, numbers left reserved stay listed
// until a person resolves them, and the results come back out.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <thread>

#include "records/ledger.h"
#include "support/bothstores.h"

using namespace qmr::records;

namespace {

using qmrtest::Db;

// Each test runs once for every store, with where_ set up by OnBothStores.
class LedgerTest : public qmrtest::OnBothStores {
protected:
    // Opens with the second argument true. The schema test shows that opening a missing SQLite
    // file with false fails with Missing.
    std::unique_ptr<Ledger> open() { return Ledger::open(where_, true); }
    // Numbers drawn one by one until the series refuses (at most limit).
    static std::vector<uint64_t> drawAll(Ledger& l, const std::string& series, int limit)
    {
        std::vector<uint64_t> out;
        for (int i = 0; i < limit; ++i) {
            try {
                // reserve() gives one draw per socket listed; at(0) takes the only one.
                out.push_back(l.reserve(series, {1}, who).at(0).number);
            } catch (const Error& e) {
                // Refused is the expected end of a series; any other kind fails the test but still
                // stops the loop.
                EXPECT_EQ(e.kind, Error::Refused) << e.what();
                break;
            }
        }
        return out;
    }
    // The single station used for every draw in these tests.
    static inline const Station who{"station-a", "QMSIM0001"};
};

TEST_P(LedgerTest, ASeriesIsCheckedWhenItIsMade)
{
    auto l = open();
    // Terms are written as name, address, size, first number, down, last number. Each case must be
    // refused with its text in the message.
    struct Case {
        SeriesTerms terms;
        const char* why;
    } cases[] = {
        {{"", 0x20, 2, 1}, "name"},
        {{"s3", 0x20, 3, 1}, "1, 2, 4 or 8"},
        {{"big", 0x20, 1, 0x100}, "first number"},
        {{"late", 0x20, 2, 0x10, false, 0x10000}, "last number does not fit"},
        {{"up", 0x20, 2, 0x10, false, 0x0F}, "before the first"},
        {{"dn", 0x20, 2, 0x10, true, 0x11}, "before the first"},
    };
    for (const Case& c : cases) {
        try {
            // Reaching ADD_FAILURE means the bad terms were accepted.
            l->createSeries(c.terms);
            ADD_FAILURE() << c.why;
        } catch (const Error& e) {
            EXPECT_EQ(e.kind, Error::Refused);
            EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
        }
    }
    l->createSeries({"lot-7", 0x20, 2, 0x100});
    // A second series with the same name is refused, whatever its other terms are.
    EXPECT_THROW(l->createSeries({"lot-7", 0x40, 4, 1}), Error);
    auto s = l->series("lot-7");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->terms.address, 0x20u);
    // With no last number given, it defaults to the largest value of the size: 0xFFFF for 2 bytes.
    EXPECT_EQ(s->last, 0xFFFFu);
    // A series that does not exist gives an empty result rather than an error.
    EXPECT_FALSE(l->series("lot-8"));
}

TEST_P(LedgerTest, ASeriesEndsAtItsLastNumberInsteadOfWrappingRound)
{
    auto l = open();
    struct Case {
        SeriesTerms terms;
        std::vector<uint64_t> numbers;
    } cases[] = {
        {{"b1", 0, 1, 0xFE}, {0xFE, 0xFF}},
        {{"b1down", 0, 1, 0x01, true}, {0x01, 0x00}},
        {{"b2", 0, 2, 0xFFFE}, {0xFFFE, 0xFFFF}},
        {{"b4", 0, 4, 0xFFFFFFFE}, {0xFFFFFFFE, 0xFFFFFFFF}},
        {{"b8", 0, 8, 0xFFFFFFFFFFFFFFFE}, {0xFFFFFFFFFFFFFFFE, 0xFFFFFFFFFFFFFFFF}},
        {{"b8down", 0, 8, 1, true}, {1, 0}},
        {{"last", 0, 2, 0x10, false, 0x12}, {0x10, 0x11, 0x12}},
        {{"lastdown", 0, 4, 0x10, true, 0x0E}, {0x10, 0x0F, 0x0E}},
    };
    // Up to 10 draws each. For b1 from 0xFE that is 0xFE, then 0xFF, then a refusal instead of
    // 0x00. For b8down from 1 it is 1, then 0, then a refusal.
    for (const Case& c : cases) {
        l->createSeries(c.terms);
        EXPECT_EQ(drawAll(*l, c.terms.name, 10), c.numbers) << c.terms.name;
        // Nothing is left once the series is refused.
        EXPECT_EQ(l->series(c.terms.name)->available(), 0u) << c.terms.name;
    }
    // A gang cycle needs a number per socket: all or none are drawn.
    l->createSeries({"gang", 0, 1, 0xFC});
    // Five sockets need five numbers but only four remain, so the whole request is refused and
    // none are taken. The next line gets all four.
    EXPECT_THROW(l->reserve("gang", {1, 2, 3, 4, 5}, who), Error);
    auto four = l->reserve("gang", {1, 2, 3, 5}, who);
    ASSERT_EQ(four.size(), 4u);
    // Draws follow the order of the sockets listed, so socket 5 gets the last number, 0xFF.
    EXPECT_EQ(four[3].number, 0xFFu);
    EXPECT_EQ(four[3].socket, 5);
    // Drawing from a series that was never made is an error.
    EXPECT_THROW(l->reserve("nowhere", {1}, who), Error);
}

TEST_P(LedgerTest, NumbersBecomeProgrammedOrVoidAndThoseLeftReservedAreListedUntilResolved)
{
    auto l = open();
    l->createSeries({"lot", 0x20, 2, 0x1000});
    // Three sockets get 0x1000, 0x1001 and 0x1002 in socket order.
    auto d = l->reserve("lot", {1, 2, 3}, who);
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[2].number, 0x1002u);
    // Socket 1 passed, socket 2 failed; the cycle of socket 3 never finished.
    l->record({{1, "serial epv", Verdict::Ok, 0, "", "1234ABCD", "blinky.hex", "DEMO", d[0].id},
               {2, "serial epv", Verdict::Ng, 40, "verify error", "1234ABCD", "blinky.hex", "DEMO", d[1].id}},
              who);
    // Unresolved numbers carry their socket and station, so someone can find the device.
    auto left = l->unresolved();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].number, 0x1002u);
    EXPECT_EQ(left[0].socket, 3);
    EXPECT_EQ(left[0].station, "station-a");
    // The next draw never hands it out again.
    EXPECT_EQ(l->reserve("lot", {1}, who).at(0).number, 0x1003u);
    // A person checked the device: it holds no number.
    l->resolve("lot", 0x1002, false, "socket 3 empty", who);
    // Only 0x1003, drawn above without a result, is left.
    EXPECT_EQ(l->unresolved("lot").size(), 1u);  // 0x1003 is still reserved
    try {
        // A number already void cannot be resolved again.
        l->resolve("lot", 0x1002, true, "", who);
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("void already"), std::string::npos) << e.what();
    }
    EXPECT_THROW(l->resolve("lot", 0x2000, true, "", who), Error);  // never drawn
    // An empty since exports every row; the four drawn numbers give four rows here.
    auto rows = l->exportRows("");
    ASSERT_EQ(rows.size(), 4u);
    std::map<uint64_t, ExportRow> byNumber;
    // serial is an optional; every row exported here carries one.
    for (auto& r : rows) byNumber[*r.serial] = r;
    EXPECT_EQ(byNumber[0x1000].serialState, "programmed");
    EXPECT_EQ(byNumber[0x1000].result, "OK");
    EXPECT_EQ(byNumber[0x1001].serialState, "void");
    EXPECT_EQ(byNumber[0x1001].code, 40);
    EXPECT_EQ(byNumber[0x1002].serialState, "void");
    // A void with no result has an empty result field, and the note shows up in its text.
    EXPECT_EQ(byNumber[0x1002].result, "");
    EXPECT_NE(byNumber[0x1002].text.find("socket 3 empty"), std::string::npos);
    EXPECT_EQ(byNumber[0x1003].serialState, "reserved");
    // One count row per series: 0x1000 programmed, 0x1001 and 0x1002 void, 0x1003 reserved.
    auto counts = l->seriesCounts();
    ASSERT_EQ(counts.size(), 1u);
    EXPECT_EQ(counts[0].programmed, 1);
    EXPECT_EQ(counts[0].voided, 2);
    EXPECT_EQ(counts[0].reserved, 1);
    // --since: a later time leaves them out.
    EXPECT_TRUE(l->exportRows("2999-01-01T00:00:00.000Z").empty());
}

TEST_P(LedgerTest, YieldsArePerSocketWithTheMostFrequentFailures)
{
    auto l = open();
    std::vector<Result> rows;
    // Socket 1: five OK results. Socket 2: seven NG results with codes 40, 40, 15, 40, 15, 8 and
    // 34, then one OK.
    for (int i = 0; i < 5; ++i) rows.push_back({1, "epv", Verdict::Ok});
    for (int code : {40, 40, 15, 40, 15, 8, 34}) rows.push_back({2, "epv", Verdict::Ng, code, "code " + std::to_string(code)});
    rows.push_back({2, "epv", Verdict::Ok});
    l->record(rows, who);
    auto y = l->yields("");
    // One entry per socket, in socket order here.
    ASSERT_EQ(y.size(), 2u);
    EXPECT_EQ(y[0].ok, 5);
    EXPECT_EQ(y[0].ng, 0);
    EXPECT_EQ(y[1].ok, 1);
    EXPECT_EQ(y[1].ng, 7);
    // Four codes failed, but three are listed: 40 three times, 15 twice, then 8. The codes 8 and
    // 34 each failed once.
    ASSERT_EQ(y[1].failures.size(), 3u);
    EXPECT_EQ(y[1].failures[0].code, 40);
    EXPECT_EQ(y[1].failures[0].count, 3);
    EXPECT_EQ(y[1].failures[1].code, 15);
    EXPECT_EQ(y[1].failures[2].code, 8);
}

TEST_P(LedgerTest, TheSchemaIsMadeOnceAndANewerOneIsRefused)
{
    // Only SQLite: the PostgreSQL database already exists once createDatabase() has made it.
    if (GetParam() == Db::Sqlite) {
        try {
            Ledger::open(where_, false);
            ADD_FAILURE();
        } catch (const Error& e) {
            EXPECT_EQ(e.kind, Error::Missing);
        }
    }
    {
        // The block closes the first ledger before the reopening below.
        auto l = open();
        l->createSeries({"kept", 0, 1, 1});
    }
    // Opening with false finds the schema made above and its series.
    auto again = Ledger::open(where_, false);
    EXPECT_TRUE(again->series("kept"));
    // A newer program wrote these records: this one does not touch them.
    std::unique_ptr<Connection> raw = GetParam() == Db::Postgres ? openPostgres(where_) : openSqlite(where_, false);
    // One past what this program knows; the $1 placeholder is used for both stores.
    raw->query("UPDATE qmr_schema SET version = $1", {int64_t(kSchemaVersion + 1)});
    try {
        // Opening must refuse, and the message must mention newer.
        Ledger::open(where_, false);
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("newer"), std::string::npos) << e.what();
    }
}

TEST_P(LedgerTest, RecordsOfTheFirstSchemaAreUpgradedAndKeepEveryRow)
{
    // The first schema allowed OK and NG only.
    {
        // The schema is built by hand; on SQLite the file is created here.
        std::unique_ptr<Connection> raw = GetParam() == Db::Postgres ? openPostgres(where_) : openSqlite(where_, true);
        // The column type for the row id differs between the two stores.
        const std::string id = GetParam() == Db::Postgres ? "BIGSERIAL PRIMARY KEY" : "INTEGER PRIMARY KEY AUTOINCREMENT";
        // The version-1 tables, whose result check allows only OK and NG, plus one old NG row on
        // socket 2.
        for (std::string sql : {
                 std::string("CREATE TABLE qmr_schema (version INTEGER NOT NULL)"),
                 "CREATE TABLE qmr_series (id " + id + ", name TEXT NOT NULL UNIQUE, address BIGINT NOT NULL,"
                     " size INTEGER NOT NULL, first_number BIGINT NOT NULL, down INTEGER NOT NULL, last_number BIGINT NOT NULL,"
                     " next_seq BIGINT NOT NULL, created TEXT NOT NULL, station TEXT NOT NULL)",
                 "CREATE TABLE qmr_serials (id " + id + ", series_id BIGINT NOT NULL REFERENCES qmr_series(id),"
                     " seq BIGINT NOT NULL, number BIGINT NOT NULL,"
                     " state TEXT NOT NULL CHECK (state IN ('reserved', 'programmed', 'void')),"
                     " station TEXT NOT NULL, unit_serial TEXT NOT NULL, socket INTEGER NOT NULL, reserved_at TEXT NOT NULL,"
                     " done_at TEXT, code INTEGER, text TEXT, note TEXT, UNIQUE (series_id, seq), UNIQUE (series_id, number))",
                 "CREATE TABLE qmr_results (id " + id + ", at TEXT NOT NULL, station TEXT NOT NULL, unit_serial TEXT NOT NULL,"
                     " socket INTEGER NOT NULL, command TEXT NOT NULL, result TEXT NOT NULL CHECK (result IN ('OK', 'NG')),"
                     " code INTEGER NOT NULL, text TEXT NOT NULL, image_crc TEXT NOT NULL, image_name TEXT NOT NULL,"
                     " setting TEXT NOT NULL, serial_id BIGINT REFERENCES qmr_serials(id))",
                 std::string("CREATE INDEX qmr_results_at ON qmr_results (at)"),
                 std::string("CREATE INDEX qmr_serials_state ON qmr_serials (state)"),
                 std::string("CREATE INDEX qmr_results_serial ON qmr_results (serial_id)"),
                 std::string("INSERT INTO qmr_schema (version) VALUES (1)"),
                 std::string("INSERT INTO qmr_results (at, station, unit_serial, socket, command, result, code, text, image_crc,"
                             " image_name, setting) VALUES ('2026-12-01T08:00:00.000Z', 'old', 'QM1', 2, 'epv', 'NG', 40, 'x',"
                             " 'AB', 'a.hex', 'S')")})
            raw->query(sql);
    }
    // Opening with false upgrades the records; the Unknown verdict below is accepted only after
    // that.
    auto l = Ledger::open(where_, false);
    l->createSeries({"lot", 0x20, 2, 0x10});
    const auto d = l->reserve("lot", {1, 2}, who);
    // Socket 2 gets an Unknown verdict with a code and text.
    l->record({{1, "serial epv", Verdict::Ok, 0, "", "", "", "", d[0].id},
               {2, "serial epv", Verdict::Unknown, 122, "the link failed before the unit reported", "", "", "", d[1].id}},
              who);
    // The old row is there, the unknown one too; its number waits, with what happened.
    const auto rows = l->exportRows("");
    // The old row comes first and the two new rows follow it.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].station, "old");
    EXPECT_EQ(rows[0].result, "NG");
    EXPECT_EQ(rows[2].result, "unknown");
    // An unknown result leaves its number reserved.
    EXPECT_EQ(rows[2].serialState, "reserved");
    const auto left = l->unresolved("lot");
    ASSERT_EQ(left.size(), 1u);
    // The waiting number is 0x11, socket 2's draw, and it carries the code and text of its result.
    EXPECT_EQ(left[0].number, 0x11u);
    EXPECT_EQ(left[0].code, 122);
    EXPECT_EQ(left[0].text, "the link failed before the unit reported");
    const auto y = l->yields("");
    // Socket 2 combines the old NG row and the new unknown one.
    ASSERT_EQ(y.size(), 2u);
    EXPECT_EQ(y[1].ng, 1);
    EXPECT_EQ(y[1].unknown, 1);
    // Opened again: nothing more to do.
    EXPECT_NO_THROW(Ledger::open(where_, false));
}

// Draws n numbers one at a time; every seventh is void (a failed device).
std::vector<uint64_t> drawMany(Ledger& l, int n, const std::string& station)
{
    // Collects the position of each draw in the series, not the number itself.
    std::vector<uint64_t> seqs;
    for (int i = 0; i < n; ++i) {
        Draw d = l.reserve("line", {1}, {station, "QMSIM"}).at(0);
        // i % 7 == 3 makes a void: in 300 draws that is i = 3, 10, ... 297, which is 43 of them.
        const bool ok = i % 7 != 3;
        // Every draw gets its result at once, so none is left reserved.
        l.record({{1, "serial epv", ok ? Verdict::Ok : Verdict::Ng, ok ? 0 : 40, ok ? "" : "verify error", "", "", "", d.id}}, {station, "QMSIM"});
        seqs.push_back(d.seq);
    }
    return seqs;
}

// Every number of the series from the first on was drawn once, and is programmed or a recorded void.
void expectNoNumberTwiceAndNoGap(Ledger& l, std::vector<uint64_t> seqs, size_t total)
{
    ASSERT_EQ(seqs.size(), total);
    // Sorted, the positions must be exactly 0, 1, ... total - 1: a repeat or a gap breaks the
    // match.
    std::sort(seqs.begin(), seqs.end());
    for (size_t i = 0; i < seqs.size(); ++i) ASSERT_EQ(seqs[i], i);
    EXPECT_EQ(l.series("line")->drawn, total);
    EXPECT_TRUE(l.unresolved().empty());
    size_t programmed = 0, voided = 0;
    std::set<uint64_t> numbers;
    for (const ExportRow& r : l.exportRows("")) {
        ASSERT_TRUE(r.serial);
        // insert() returns false in second for a number already seen.
        EXPECT_TRUE(numbers.insert(*r.serial).second) << *r.serial;
        programmed += r.serialState == "programmed";
        // A void is counted only with code 40, which drawMany gives every failure.
        voided += r.serialState == "void" && r.code == 40;
    }
    EXPECT_EQ(programmed + voided, total);
}

TEST_P(LedgerTest, TwoStationsDrawingAtOnceNeverGetTheSameNumber)
{
    // The temporary ledger is destroyed at the end of this statement, so no connection is open
    // when the processes fork.
    open()->createSeries({"line", 0x20, 4, 0x5000});
    // 300 draws each, 600 in all.
    constexpr int kEach = 300;
    std::vector<uint64_t> all;
    if (GetParam() == Db::Sqlite) {
        // Two processes, each with its own connection to the file.
        int fds[2][2];
        pid_t pids[2];
        for (int k = 0; k < 2; ++k) {
            ASSERT_EQ(pipe(fds[k]), 0);
            // Each child opens its own ledger after the fork, so the two processes never share a
            // connection.
            pids[k] = fork();
            if (pids[k] == 0) {
                // The child keeps only the write end of its pipe.
                close(fds[k][0]);
                int rc = 0;
                try {
                    auto l = Ledger::open(where_, false);
                    for (uint64_t s : drawMany(*l, kEach, "station-" + std::to_string(k)))
                        if (write(fds[k][1], &s, sizeof s) != sizeof s) rc = 2;
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "child %d: %s\n", k, e.what());
                    rc = 1;
                }
                // _exit leaves the child without running the parent's exit handlers or test
                // teardown.
                _exit(rc);
            }
            // The parent closes its copy of the write end, so read() sees end of file once the
            // child is done.
            close(fds[k][1]);
        }
        for (int k = 0; k < 2; ++k) {
            uint64_t s;
            while (read(fds[k][0], &s, sizeof s) == sizeof s) all.push_back(s);
            close(fds[k][0]);
            int status = 0;
            waitpid(pids[k], &status, 0);
            // Each child must exit normally with code 0.
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "process " << k;
        }
    } else {
        // Two connections (two stations) at once.
        std::vector<uint64_t> got[2];
        std::string failed[2];
        std::thread threads[2];
        for (int k = 0; k < 2; ++k)
            threads[k] = std::thread([&, k] {
                try {
                    auto l = Ledger::open(where_, false);
                    got[k] = drawMany(*l, kEach, "station-" + std::to_string(k));
                } catch (const std::exception& e) {
                    failed[k] = e.what();
                }
            });
        for (auto& th : threads) th.join();
        // An empty text means that thread finished without an exception.
        EXPECT_EQ(failed[0], "");
        EXPECT_EQ(failed[1], "");
        for (auto& g : got) all.insert(all.end(), g.begin(), g.end());
    }
    // A fresh ledger checks what both stations left behind.
    auto l = open();
    expectNoNumberTwiceAndNoGap(*l, all, 2 * kEach);
}

TEST(Ledger, AConnectionTheServerDroppedIsMadeAgainAndAServerOutOfReachDrawsNothing)
{
    auto& server = qmrtest::PgServer::shared();
    ASSERT_TRUE(server.running()) << server.why();
    // A database of its own, outside the parameterised fixture.
    const std::string where = server.createDatabase();
    auto l = Ledger::open(where, true);
    l->createSeries({"line", 0x20, 2, 0x10});
    EXPECT_EQ(l->reserve("line", {1}, {"a", "u"}).at(0).number, 0x10u);
    // Dropped while idle: the next draw opens a new connection.
    server.dropConnections(where);
    EXPECT_EQ(l->reserve("line", {1}, {"a", "u"}).at(0).number, 0x11u);
    // Out of reach: an error, and no number is taken.
    server.allowConnections(where, false);
    // New connections are refused and the current one is dropped, so the next draw cannot reach
    // the server.
    server.dropConnections(where);
    try {
        l->reserve("line", {1}, {"a", "u"});
        ADD_FAILURE();
    } catch (const Error& e) {
        // Lost is the kind reported when the server cannot be reached.
        EXPECT_EQ(e.kind, Error::Lost) << e.what();
    }
    server.allowConnections(where, true);
    // 0x12 follows 0x11, so the failed draw took no number.
    EXPECT_EQ(l->reserve("line", {1}, {"a", "u"}).at(0).number, 0x12u);
}

TEST(Ledger, SinceTakesLocalAndUtcTimes)
{
    // In POSIX TZ the sign is reversed, so UTC-9 is nine hours ahead of UTC.
    setenv("TZ", "UTC-9", 1);  // nine hours east of UTC
    tzset();
    // A bare date means local midnight, which is 15:00 UTC on the day before.
    EXPECT_EQ(sinceTime("2026-12-11"), "2026-12-10T15:00:00.000Z");
    // 10:30 local time is 01:30 UTC; milliseconds are added.
    EXPECT_EQ(sinceTime("2026-12-11 10:30"), "2026-12-11T01:30:00.000Z");
    // A time given in UTC is kept as it is, with milliseconds added.
    EXPECT_EQ(sinceTime("2026-12-11T10:30:15Z"), "2026-12-11T10:30:15.000Z");
    // Empty, non-date, out-of-range and trailing-junk inputs all give an empty string.
    for (const char* bad : {"", "yesterday", "2026-13-01", "2026-12-11T25:00", "2026-12-11x"})
        EXPECT_EQ(sinceTime(bad), "") << bad;
    // The time zone is restored for the tests that follow.
    unsetenv("TZ");
    tzset();
}

// Runs every LedgerTest once on SQLite and once on PostgreSQL, named by storeName.
INSTANTIATE_TEST_SUITE_P(Both, LedgerTest, ::testing::Values(Db::Sqlite, Db::Postgres), qmrtest::OnBothStores::storeName);

}  // namespace
