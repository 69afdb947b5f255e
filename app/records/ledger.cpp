/*
 * Keeps production records in SQLite or PostgreSQL through a Connection. Ledger::open picks the
 * dialect from the address, then prepareSchema makes or upgrades the tables before any other call.
 * A series is a range of serial numbers. reserve draws numbers from it for sockets, and record or
 * resolve later settles each reserved number as programmed or void. record also logs every result.
 * exportRows, seriesCounts, unresolved and yields read the records back for reports. Each write
 * runs inside a Transaction that is committed at its end. Times are UTC texts of one fixed form,
 * so comparing them as strings follows time order.
 */
#include "records/ledger.h"

#include <sys/time.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>

namespace qmr::records {

namespace {

// Numbers of 8 bytes do not fit a signed column: they are kept as the same
// 64 bits.
int64_t asColumn(uint64_t v) { return static_cast<int64_t>(v); }
// Reads back a number stored by asColumn. strtoll gives the signed value, and the cast restores
// the 64 bits, so a stored -1 comes back as 0xFFFFFFFFFFFFFFFF. A null column gives 0.
uint64_t fromColumn(const std::optional<std::string>& t) { return t ? static_cast<uint64_t>(std::strtoll(t->c_str(), nullptr, 10)) : 0; }
// A null column reads as 0.
int64_t integer(const std::optional<std::string>& t) { return t ? std::strtoll(t->c_str(), nullptr, 10) : 0; }
// A null column reads as the empty string.
std::string textOf(const std::optional<std::string>& t) { return t ? *t : std::string(); }
// A truth as either database writes it ("1", "t").
bool truth(const std::optional<std::string>& t) { return t && (*t == "1" || *t == "t" || *t == "true"); }

// The largest number of the given size: 1 gives 0xFF, 2 gives 0xFFFF. Size 8 is handled apart
// because shifting a 64-bit one by 64 is undefined.
uint64_t sizeMask(int size) { return size >= 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * size)) - 1; }

// Anything other than "programmed" or "void", a null included, reads as reserved.
SerialState stateOf(const std::optional<std::string>& t)
{
    if (t && *t == "programmed") return SerialState::Programmed;
    if (t && *t == "void") return SerialState::Void;
    return SerialState::Reserved;
}

// Lowercase hex, two digits per byte: size 4 and 0x1a give "0000001a".
std::string hexText(uint64_t v, int size)
{
    char b[24];
    std::snprintf(b, sizeof b, "%0*llx", size * 2, static_cast<unsigned long long>(v));
    return b;
}

// The results table (made whole by version 1 and again by the upgrade to 2 on SQLite).
const char* const kResultsTable =
    "CREATE TABLE qmr_results ("
    " id {ID}, at TEXT NOT NULL, station TEXT NOT NULL, unit_serial TEXT NOT NULL, socket INTEGER NOT NULL,"
    " command TEXT NOT NULL, result TEXT NOT NULL CONSTRAINT qmr_results_result_check"
    " CHECK (result IN ('OK', 'NG', 'unknown')), code INTEGER NOT NULL,"
    " text TEXT NOT NULL, image_crc TEXT NOT NULL, image_name TEXT NOT NULL, setting TEXT NOT NULL,"
    " serial_id BIGINT REFERENCES qmr_serials(id))";

// The tables; {ID} is the dialect's own key column.
const char* const kSchema[] = {
    "CREATE TABLE qmr_schema (version INTEGER NOT NULL)",
    "CREATE TABLE qmr_series ("
    " id {ID}, name TEXT NOT NULL UNIQUE, address BIGINT NOT NULL, size INTEGER NOT NULL,"
    " first_number BIGINT NOT NULL, down INTEGER NOT NULL, last_number BIGINT NOT NULL,"
    " next_seq BIGINT NOT NULL, created TEXT NOT NULL, station TEXT NOT NULL)",
    "CREATE TABLE qmr_serials ("
    " id {ID}, series_id BIGINT NOT NULL REFERENCES qmr_series(id), seq BIGINT NOT NULL, number BIGINT NOT NULL,"
    " state TEXT NOT NULL CHECK (state IN ('reserved', 'programmed', 'void')),"
    " station TEXT NOT NULL, unit_serial TEXT NOT NULL, socket INTEGER NOT NULL, reserved_at TEXT NOT NULL,"
    " done_at TEXT, code INTEGER, text TEXT, note TEXT,"
    " UNIQUE (series_id, seq), UNIQUE (series_id, number))",
    kResultsTable,
    "CREATE INDEX qmr_results_at ON qmr_results (at)",
    "CREATE INDEX qmr_serials_state ON qmr_serials (state)",
    "CREATE INDEX qmr_results_serial ON qmr_results (serial_id)",
};

// Version 1 allowed OK and NG only: the results table takes "unknown" too.
// SQLite cannot change a check: the table is made anew and filled.
const char* const kUpgrade1To2Postgres[] = {
    "ALTER TABLE qmr_results DROP CONSTRAINT IF EXISTS qmr_results_result_check",
    "ALTER TABLE qmr_results ADD CONSTRAINT qmr_results_result_check CHECK (result IN ('OK', 'NG', 'unknown'))",
};
// The renamed table keeps its indexes under their names, so the indexes are made again only after
// it is dropped. SELECT * copies correctly only because the new table has the same columns in the
// same order.
const char* const kUpgrade1To2Sqlite[] = {
    "ALTER TABLE qmr_results RENAME TO qmr_results_v1",
    kResultsTable,
    "INSERT INTO qmr_results SELECT * FROM qmr_results_v1",
    "DROP TABLE qmr_results_v1",
    "CREATE INDEX qmr_results_at ON qmr_results (at)",
    "CREATE INDEX qmr_results_serial ON qmr_results (serial_id)",
};

}  // namespace

// These texts are the ones the results table's check allows; any verdict but Ok and Ng is stored
// as "unknown".
const char* verdictName(Verdict v)
{
    switch (v) {
    case Verdict::Ok: return "OK";
    case Verdict::Ng: return "NG";
    default: return "unknown";
    }
}

// Any state other than Programmed or Void is written as "reserved".
const char* stateName(SerialState s)
{
    switch (s) {
    case SerialState::Programmed: return "programmed";
    case SerialState::Void: return "void";
    default: return "reserved";
    }
}

// The count is the distance from first to last, plus one, minus the numbers drawn. Counting up
// from 0x10 to 0x1F with 4 drawn gives 15 - 4 + 1 = 12. Drawn beyond the range gives 0. The full
// 8-byte range with nothing drawn cannot add the one, so it returns the largest value.
uint64_t Series::available() const
{
    const uint64_t span = terms.down ? terms.first - last : last - terms.first;  // the numbers after the first
    if (drawn > span) return 0;
    const uint64_t left = span - drawn;
    return left == ~uint64_t(0) ? left : left + 1;
}

// Millisecond precision with a trailing Z. The fixed-width form sorts as text in time order, which
// the queries comparing at with >= depend on.
std::string utcNow()
{
    struct timeval tv {};
    gettimeofday(&tv, nullptr);
    struct tm t {};
    gmtime_r(&tv.tv_sec, &t);
    char b[64];
    std::snprintf(b, sizeof b, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                  t.tm_min, t.tm_sec, int(tv.tv_usec / 1000));
    return b;
}

// Accepts YYYY-MM-DD, optionally followed by 'T' or a space and HH:MM or HH:MM:SS, and optionally
// ending in Z. Without Z the time is local. It returns the moment as UTC in utcNow's form, or an
// empty string for any text it does not accept.
std::string sinceTime(const std::string& text)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, used = 0;
    // Requiring ten characters consumed rejects dates with short fields, such as a one-digit
    // month, which %2d would otherwise read.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &y, &mo, &d, &used) != 3 || used != 10) return {};
    std::string rest = text.substr(10);
    bool utc = false;
    if (!rest.empty() && rest.back() == 'Z') {
        utc = true;
        rest.pop_back();
    }
    if (!rest.empty()) {
        if (rest[0] != 'T' && rest[0] != ' ') return {};
        int n = 0;
        if (std::sscanf(rest.c_str() + 1, "%2d:%2d%n", &h, &mi, &n) != 2) return {};
        // Seconds are optional; when present they must end the text exactly.
        if (rest.size() > size_t(1 + n)) {
            int m = 0;
            if (std::sscanf(rest.c_str() + 1 + n, ":%2d%n", &s, &m) != 1 || size_t(1 + n + m) != rest.size()) return {};
        }
    }
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60 || h < 0 || mi < 0 || s < 0) return {};
    struct tm t {};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    // tm_isdst of -1 lets mktime decide whether daylight saving applies to that local time.
    t.tm_isdst = -1;
    // With Z the fields are already UTC, so timegm is used; otherwise mktime reads them as local
    // time.
    time_t when = utc ? timegm(&t) : mktime(&t);
    if (when == time_t(-1)) return {};
    struct tm u {};
    gmtime_r(&when, &u);
    char b[64];
    // Seconds are written as .000, so the result compares as text against stored times of the same
    // second.
    std::snprintf(b, sizeof b, "%04d-%02d-%02dT%02d:%02d:%02d.000Z", u.tm_year + 1900, u.tm_mon + 1, u.tm_mday, u.tm_hour,
                  u.tm_min, u.tm_sec);
    return b;
}

std::unique_ptr<Ledger> Ledger::open(const std::string& where, bool create)
{
    // rfind at position 0 tests whether the address starts with one of the two PostgreSQL schemes;
    // every other address is opened as SQLite.
    const bool pg = where.rfind("postgresql://", 0) == 0 || where.rfind("postgres://", 0) == 0;
    auto ledger = std::make_unique<Ledger>(pg ? openPostgres(where) : openSqlite(where, create));
    // The schema is made or checked before the ledger is handed out, so a newer or missing schema
    // throws here.
    ledger->prepareSchema(create);
    return ledger;
}

// Every time stored comes from now_, which is utcNow here.
Ledger::Ledger(std::unique_ptr<Connection> c) : c_(std::move(c)), now_(utcNow) {}

void Ledger::prepareSchema(bool create)
{
    // Either query gives one row whose first value is a truth, "1" or "t" by dialect.
    const char* exists = c_->postgres() ? "SELECT to_regclass('qmr_schema') IS NOT NULL"
                                        : "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'qmr_schema'";
    // No qmr_schema table, or an empty one, counts as version 0.
    auto version = [&]() -> int {
        if (!truth(c_->query(exists)[0][0])) return 0;
        auto v = c_->query("SELECT version FROM qmr_schema");
        return v.empty() ? 0 : int(integer(v[0][0]));
    };
    int v = version();
    // An up-to-date schema returns without taking the transaction or the lock.
    if (v == kSchemaVersion) return;
    if (v > kSchemaVersion)
        throw Error(Error::Refused, "the production records at " + where() + " were written by a newer qmr (schema " +
                                        std::to_string(v) + ", this one knows " + std::to_string(kSchemaVersion) + ")");
    if (v == 0 && !create)
        throw Error(Error::Missing, "there are no production records at " + where() + ": qmr records init makes them");
    // One station makes or upgrades the schema; the others wait for it.
    Transaction t(*c_);
    // The advisory lock is held until this transaction ends, so stations on one PostgreSQL
    // database make or upgrade the schema one at a time.
    if (c_->postgres()) c_->query("SELECT pg_advisory_xact_lock(7163738)");
    // The version is read again under the lock, because another station may have made or upgraded
    // the schema while this one waited.
    v = version();
    const std::string id = c_->postgres() ? "BIGSERIAL PRIMARY KEY" : "INTEGER PRIMARY KEY AUTOINCREMENT";
    // Only the first {ID} of a statement is replaced; each statement in the lists has at most one.
    auto run = [&](const auto& statements) {
        for (const char* statement : statements) {
            std::string s = statement;
            const auto k = s.find("{ID}");
            if (k != std::string::npos) s.replace(k, 4, id);
            c_->query(s);
        }
    };
    // A new database gets every table and index, with the current version recorded.
    if (v == 0) {
        run(kSchema);
        c_->query("INSERT INTO qmr_schema (version) VALUES ($1)", {int64_t(kSchemaVersion)});
    } else if (v < kSchemaVersion) {
        // Each version's step from the one before.
        if (v < 2) {
            if (c_->postgres()) run(kUpgrade1To2Postgres);
            else run(kUpgrade1To2Sqlite);
        }
        // The version row is updated in the same transaction as the upgrade steps.
        c_->query("UPDATE qmr_schema SET version = $1", {int64_t(kSchemaVersion)});
    }
    t.commit();
}

void Ledger::createSeries(const SeriesTerms& s)
{
    if (s.name.empty() || s.name.size() > kSeriesNameMax)
        throw Error(Error::Refused, "a series needs a name of 1 to " + std::to_string(kSeriesNameMax) + " characters");
    if (s.size != 1 && s.size != 2 && s.size != 4 && s.size != 8)
        throw Error(Error::Refused, "a series' numbers are 1, 2, 4 or 8 bytes");
    const uint64_t mask = sizeMask(s.size);
    if (s.first > mask) throw Error(Error::Refused, "the first number does not fit " + std::to_string(s.size) + " bytes");
    // With no last number given, an upward series ends at the size's largest number and a downward
    // one at 0. One byte counting down from 0x80 then holds 129 numbers.
    const uint64_t last = s.last ? *s.last : (s.down ? 0 : mask);
    if (last > mask) throw Error(Error::Refused, "the last number does not fit " + std::to_string(s.size) + " bytes");
    // The last number must lie in the series' direction from the first; first equal to last allows
    // exactly one number.
    if (s.down ? last > s.first : last < s.first)
        throw Error(Error::Refused, std::string("the last number comes before the first (the series counts ") +
                                        (s.down ? "down" : "up") + ")");
    Transaction t(*c_);
    // The name check runs inside the transaction, so it gives a readable refusal before the UNIQUE
    // column would fail the insert.
    if (!c_->query("SELECT id FROM qmr_series WHERE name = $1", {s.name}).empty())
        throw Error(Error::Refused, "a series named " + s.name + " exists already");
    // A new series starts with nothing drawn (next_seq 0) and an empty station.
    c_->query("INSERT INTO qmr_series (name, address, size, first_number, down, last_number, next_seq, created, station)"
              " VALUES ($1, $2, $3, $4, $5, $6, 0, $7, '')",
              {s.name, int64_t(s.address), int64_t(s.size), asColumn(s.first), int64_t(s.down ? 1 : 0), asColumn(last), now_()});
    t.commit();
}

namespace {
// seriesOf reads these by position, so callers that append id find it at index 7.
const char* const kSeriesColumns = "name, address, size, first_number, down, last_number, next_seq";
// next_seq is read as the count drawn, and the stored last number fills both the series and its
// terms.
Series seriesOf(const Row& r)
{
    Series s;
    s.terms.name = textOf(r[0]);
    s.terms.address = static_cast<uint32_t>(integer(r[1]));
    s.terms.size = int(integer(r[2]));
    s.terms.first = fromColumn(r[3]);
    s.terms.down = integer(r[4]) != 0;
    s.last = fromColumn(r[5]);
    s.terms.last = s.last;
    s.drawn = fromColumn(r[6]);
    return s;
}
}  // namespace

std::optional<Series> Ledger::series(const std::string& name)
{
    auto rows = c_->query(std::string("SELECT ") + kSeriesColumns + " FROM qmr_series WHERE name = $1", {name});
    if (rows.empty()) return std::nullopt;
    return seriesOf(rows[0]);
}

// Each series gets its counts per state; a state with no row leaves its count as it was.
std::vector<SeriesCounts> Ledger::seriesCounts()
{
    std::vector<SeriesCounts> out;
    for (const Row& r : c_->query(std::string("SELECT ") + kSeriesColumns + ", id FROM qmr_series ORDER BY name")) {
        SeriesCounts c;
        c.series = seriesOf(r);
        for (const Row& k : c_->query("SELECT state, count(*) FROM qmr_serials WHERE series_id = $1 GROUP BY state",
                                      {integer(r[7])})) {
            const SerialState s = stateOf(k[0]);
            (s == SerialState::Programmed ? c.programmed : s == SerialState::Void ? c.voided : c.reserved) = integer(k[1]);
        }
        out.push_back(std::move(c));
    }
    return out;
}

int64_t Ledger::seriesId(const std::string& name)
{
    auto rows = c_->query("SELECT id FROM qmr_series WHERE name = $1", {name});
    if (rows.empty()) throw Error(Error::Refused, "there is no series named " + name + " (qmr records init makes one)");
    return integer(rows[0][0]);
}

// An empty socket list returns no draws and opens no transaction.
std::vector<Draw> Ledger::reserve(const std::string& name, const std::vector<int>& sockets, const Station& who)
{
    if (sockets.empty()) return {};
    Transaction t(*c_);
    // The series' row is locked until the commit: no other station draws meanwhile.
    auto rows = c_->query(std::string("SELECT ") + kSeriesColumns + ", id FROM qmr_series WHERE name = $1" +
                              (c_->postgres() ? " FOR UPDATE" : ""),
                          {name});
    if (rows.empty()) throw Error(Error::Refused, "there is no series named " + name + " (qmr records init makes one)");
    const Series s = seriesOf(rows[0]);
    const int64_t id = integer(rows[0][7]);
    // All sockets must get a number, or none does; the refusal names the series' last number in
    // hex.
    if (s.available() < sockets.size())
        throw Error(Error::Refused, "the series " + name + " has " + std::to_string(s.available()) + " number" +
                                        (s.available() == 1 ? "" : "s") + " left and " + std::to_string(sockets.size()) +
                                        " are needed: its last number is " + hexText(s.last, s.terms.size));
    // The new next_seq must fit the signed column.
    if (s.drawn + sockets.size() > uint64_t(INT64_MAX)) throw Error(Error::Refused, "the series " + name + " is used up");
    const std::string at = now_();
    std::vector<Draw> draws;
    // The draws take consecutive sequence numbers after the ones already drawn, in the order of
    // the sockets. Each number comes from the series' numberAt for its sequence.
    for (size_t i = 0; i < sockets.size(); ++i) {
        Draw d;
        d.seq = s.drawn + i;
        d.number = s.numberAt(d.seq);
        d.socket = sockets[i];
        auto r = c_->query("INSERT INTO qmr_serials (series_id, seq, number, state, station, unit_serial, socket, reserved_at)"
                           " VALUES ($1, $2, $3, 'reserved', $4, $5, $6, $7) RETURNING id",
                           {id, asColumn(d.seq), asColumn(d.number), who.station, who.unitSerial, int64_t(d.socket), at});
        // r.at(0) throws when the insert returned no row, rather than reading past the end.
        d.id = integer(r.at(0)[0]);
        draws.push_back(d);
    }
    // next_seq advances by the number of draws in the same transaction as the inserts.
    c_->query("UPDATE qmr_series SET next_seq = $1 WHERE id = $2", {asColumn(s.drawn + sockets.size()), id});
    t.commit();
    return draws;
}

void Ledger::record(const std::vector<Result>& rows, const Station& who, const std::vector<Unused>& unused)
{
    // Nothing to write opens no transaction.
    if (rows.empty() && unused.empty()) return;
    const std::string at = now_();
    Transaction t(*c_);
    // Unused numbers become void with code 0 and the reason as text. The state guard leaves a
    // number that was already settled as it is.
    for (const Unused& u : unused)
        c_->query("UPDATE qmr_serials SET state = 'void', done_at = $1, code = 0, text = $2 WHERE id = $3 AND state = 'reserved'",
                  {at, u.why, u.serialId});
    for (const Result& r : rows) {
        // A result with a number but an unknown verdict only notes the code and text on that
        // number.
        if (r.serialId && r.verdict == Verdict::Unknown) {
            // Nobody knows whether the device holds the number: it stays
            // reserved, with what happened, until a person checks.
            c_->query("UPDATE qmr_serials SET code = $1, text = $2 WHERE id = $3 AND state = 'reserved'",
                      {int64_t(r.code), r.text, *r.serialId});
        } else if (r.serialId) {
            // OK programs the number and any other verdict voids it. Only a still-reserved number
            // changes, so a later result for a settled number only adds a result row.
            c_->query("UPDATE qmr_serials SET state = $1, done_at = $2, code = $3, text = $4"
                      " WHERE id = $5 AND state = 'reserved'",
                      {std::string(r.verdict == Verdict::Ok ? "programmed" : "void"), at, int64_t(r.code), r.text,
                       *r.serialId});
        }
        // Every result is logged, unknown ones included; a result without a number stores a null
        // serial_id.
        c_->query("INSERT INTO qmr_results (at, station, unit_serial, socket, command, result, code, text, image_crc,"
                  " image_name, setting, serial_id) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12)",
                  {at, who.station, who.unitSerial, int64_t(r.socket), r.command, std::string(verdictName(r.verdict)),
                   int64_t(r.code), r.text, r.imageCrc, r.imageName, r.setting,
                   r.serialId ? Value(*r.serialId) : Value(nullptr)});
    }
    t.commit();
}

namespace {
// n is the serials table and s its series, as joined by the queries using these columns; serialOf
// reads them by position.
const char* const kSerialColumns =
    "s.name, s.size, n.number, n.state, n.station, n.unit_serial, n.reserved_at, n.done_at, n.socket, n.code, n.text, n.note";
SerialRow serialOf(const Row& r)
{
    SerialRow s;
    s.series = textOf(r[0]);
    s.size = int(integer(r[1]));
    s.number = fromColumn(r[2]);
    s.state = stateOf(r[3]);
    s.station = textOf(r[4]);
    s.unitSerial = textOf(r[5]);
    s.reservedAt = textOf(r[6]);
    s.doneAt = textOf(r[7]);
    s.socket = int(integer(r[8]));
    s.code = int(integer(r[9]));
    s.text = textOf(r[10]);
    s.note = textOf(r[11]);
    return s;
}
}  // namespace

// Only numbers still reserved are listed, ordered by series name and then by sequence. An empty
// series name lists every series.
std::vector<SerialRow> Ledger::unresolved(const std::string& series)
{
    std::string sql = std::string("SELECT ") + kSerialColumns +
                      " FROM qmr_serials n JOIN qmr_series s ON s.id = n.series_id WHERE n.state = 'reserved'";
    std::vector<Value> params;
    if (!series.empty()) {
        sql += " AND s.name = $1";
        params.push_back(series);
    }
    std::vector<SerialRow> out;
    for (const Row& r : c_->query(sql + " ORDER BY s.name, n.seq", params)) out.push_back(serialOf(r));
    return out;
}

void Ledger::resolve(const std::string& name, uint64_t number, bool programmed, const std::string& note, const Station& who)
{
    Transaction t(*c_);
    // seriesId throws when there is no such series, so series(name) below finds it.
    const int64_t id = seriesId(name);
    const std::string numberText = hexText(number, series(name)->terms.size) + " of " + name;
    auto rows = c_->query("SELECT state FROM qmr_serials WHERE series_id = $1 AND number = $2", {id, asColumn(number)});
    if (rows.empty())
        throw Error(Error::Refused, "the number " + numberText + " was never drawn");
    // A number already programmed or void is refused and named with its state.
    if (stateOf(rows[0][0]) != SerialState::Reserved)
        throw Error(Error::Refused, "the number " + numberText + " is " + stateName(stateOf(rows[0][0])) + " already");
    // The note records where the number was resolved. An empty note with station A gives "resolved
    // by hand at A".
    c_->query("UPDATE qmr_serials SET state = $1, done_at = $2, note = $3 WHERE series_id = $4 AND number = $5"
              " AND state = 'reserved'",
              {std::string(programmed ? "programmed" : "void"), now_(),
               note.empty() ? "resolved by hand at " + who.station : note + " (resolved by hand at " + who.station + ")", id,
               asColumn(number)});
    t.commit();
}

// Collects result rows and then the numbers that never got a result, merged by time.
std::vector<ExportRow> Ledger::exportRows(const std::string& since)
{
    std::vector<ExportRow> out;
    // An empty since gives "", and every stored time compares >= "", so all rows are returned.
    const std::string from = since.empty() ? "" : since;
    for (const Row& r :
         c_->query("SELECT r.at, r.station, r.unit_serial, r.socket, r.command, r.result, r.code, r.text, r.image_crc,"
                   " r.image_name, r.setting, s.name, n.number, s.size, n.state"
                   " FROM qmr_results r LEFT JOIN qmr_serials n ON n.id = r.serial_id"
                   " LEFT JOIN qmr_series s ON s.id = n.series_id WHERE r.at >= $1 ORDER BY r.at, r.id",
                   {from})) {
        ExportRow e;
        e.at = textOf(r[0]);
        e.station = textOf(r[1]);
        e.unitSerial = textOf(r[2]);
        e.socket = int(integer(r[3]));
        e.command = textOf(r[4]);
        e.result = textOf(r[5]);
        e.code = int(integer(r[6]));
        e.text = textOf(r[7]);
        e.imageCrc = textOf(r[8]);
        e.imageName = textOf(r[9]);
        e.setting = textOf(r[10]);
        e.series = textOf(r[11]);
        // The number's fields are filled only when the result is linked to a number.
        if (r[12]) {
            e.serial = fromColumn(r[12]);
            e.serialSize = int(integer(r[13]));
            e.serialState = textOf(r[14]);
        }
        out.push_back(std::move(e));
    }
    // The numbers that have no result: left reserved, or resolved by hand.
    for (const Row& r : c_->query(std::string("SELECT ") + kSerialColumns +
                                      " FROM qmr_serials n JOIN qmr_series s ON s.id = n.series_id"
                                      " WHERE n.reserved_at >= $1 AND NOT EXISTS"
                                      " (SELECT 1 FROM qmr_results r WHERE r.serial_id = n.id) ORDER BY n.reserved_at, n.id",
                                  {from})) {
        const SerialRow s = serialOf(r);
        ExportRow e;
        // A number resolved by hand is dated when it was resolved; one still reserved is dated
        // when it was drawn.
        e.at = s.doneAt.empty() ? s.reservedAt : s.doneAt;
        e.station = s.station;
        e.unitSerial = s.unitSerial;
        e.socket = s.socket;
        // The result stays empty, so reportFigures leaves these rows out of every yield.
        e.command = "serial epv";
        e.code = s.code;
        // A hand-written note takes the place of the recorded text.
        e.text = s.note.empty() ? s.text : s.note;
        e.series = s.series;
        e.serial = s.number;
        e.serialSize = s.size;
        e.serialState = stateName(s.state);
        out.push_back(std::move(e));
    }
    // Stable on equal times, so results keep their place before numbers that share the same time.
    std::stable_sort(out.begin(), out.end(), [](const ExportRow& a, const ExportRow& b) { return a.at < b.at; });
    return out;
}

std::vector<SocketYield> Ledger::yields(const std::string& since)
{
    std::map<int, SocketYield> by;
    // One row per socket, with its OK, NG and unknown counts since the given time.
    for (const Row& r : c_->query("SELECT socket, sum(CASE WHEN result = 'OK' THEN 1 ELSE 0 END),"
                                  " sum(CASE WHEN result = 'NG' THEN 1 ELSE 0 END),"
                                  " sum(CASE WHEN result = 'unknown' THEN 1 ELSE 0 END) FROM qmr_results WHERE at >= $1"
                                  " GROUP BY socket ORDER BY socket",
                                  {since})) {
        SocketYield& y = by[int(integer(r[0]))];
        y.socket = int(integer(r[0]));
        y.ok = integer(r[1]);
        y.ng = integer(r[2]);
        y.unknown = integer(r[3]);
    }
    // NG results grouped by socket, code and text, most frequent first and then by code.
    for (const Row& r : c_->query("SELECT socket, code, text, count(*) AS n FROM qmr_results WHERE result = 'NG' AND at >= $1"
                                  " GROUP BY socket, code, text ORDER BY socket, n DESC, code",
                                  {since})) {
        SocketYield& y = by[int(integer(r[0]))];
        // Only the three most frequent failures of each socket are kept.
        if (y.failures.size() < 3) y.failures.push_back({int(integer(r[1])), textOf(r[2]), integer(r[3])});
    }
    std::vector<SocketYield> out;
    for (auto& [k, v] : by) out.push_back(std::move(v));
    return out;
}

}  // namespace qmr::records
