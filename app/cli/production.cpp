/*
 * Runs the production-records commands: it makes the records and a serial-number series, lists or
 * settles numbers a broken run left reserved, and writes all rows as CSV, JSON Lines, an HTML
 * report or a per-socket yield summary. Each command first opens a Ledger through openRecords and
 * then reads from it or writes to it. Each records::Error from the ledger is turned by
 * recordsFailure into a Failure with kExitRecords and a hint for the operator. addRecordsCommands
 * wires all five subcommands to one shared set of parsed values, and a single subcommand is
 * required under "records".
 */
#include "cli/production.h"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string_view>

#include "cli/args.h"
#include "cli/commands.h"
#include "core/images.h"
#include "core/inputfile.h"
#include "records/htmlreport.h"

namespace qmr::cli {

using records::Error;
using records::Ledger;

// Names this computer for the records. gethostname gets one byte less than the buffer, so the
// zeroed last byte always ends the string; a failure or an empty name gives "station".
std::string hostStation()
{
    char b[256] = {};
    if (gethostname(b, sizeof b - 1) != 0 || !b[0]) return "station";
    return b;
}

// A hint from the caller wins. Otherwise the error's kind picks one, and any other kind gets an
// empty hint.
Failure recordsFailure(const Error& e, const std::string& hint)
{
    std::string h = hint;
    if (h.empty()) {
        switch (e.kind) {
        case Error::Missing: h = "qmr records init makes them (--records PATH.db or postgresql://...)."; break;
        case Error::ReadOnly: h = "This user may not write them: check the file's or the server's permissions."; break;
        case Error::Full: h = "Make room on the disk (or the server's), then run the command again."; break;
        case Error::Lost: h = "Check the network and the records server, then run the command again."; break;
        default: break;
        }
    }
    return {kExitRecords, e.what(), h};
}

// A missing place is a usage error raised before anything is opened. create is passed to the
// ledger as is, and its errors become records failures.
std::unique_ptr<Ledger> openRecords(const RecordsPlace& place, bool create)
{
    if (place.where.empty())
        throw Failure{kExitUsage, "no production records are named",
                      "--records PATH.db (or postgresql://...), or QMR_RECORDS, says where they are."};
    try {
        return Ledger::open(place.where, create);
    } catch (const Error& e) {
        throw recordsFailure(e);
    }
}

namespace {

std::string hexAddress(uint32_t a)
{
    char b[16];
    std::snprintf(b, sizeof b, "%X", a);
    return b;
}

// The largest number that fits size bytes: 1 gives 0xFF, 2 gives 0xFFFF, 4 gives 0xFFFFFFFF. Sizes
// of 8 and more return all ones, because shifting a 64-bit value by 64 is undefined.
uint64_t largestOf(int size) { return size >= 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * size)) - 1; }

// A serial number of a series, typed: hexadecimal, and no more than its size holds.
uint64_t numberArg(const std::string& option, const std::string& text, int size)
{
    // Parsed against the full 64-bit range first so hexArg reports malformed text. The size check
    // comes after: with size 2, "1FFFF" is 131071, more than 65535, and is refused.
    const uint64_t v = hexArg(option, text, ~uint64_t(0));
    if (v > largestOf(size))
        throw Failure{kExitInput, "the number " + text + " does not fit " + std::to_string(size) + " byte" + (size > 1 ? "s" : "")};
    return v;
}

}  // namespace

// Checks every series option before openRecords runs with create, so a bad option stops the
// command before the records are made. Without a NAME only the records are made or opened.
int recordsInit(Reporter& out, const RecordsPlace& place, const SeriesOptions& o)
{
    records::SeriesTerms terms;
    if (o.named) {
        if (o.name.empty() || o.name.size() > records::kSeriesNameMax)
            throw Failure{kExitUsage, "a series' name has 1 to " + std::to_string(records::kSeriesNameMax) + " characters"};
        if (o.address.empty() || o.size.empty() || o.first.empty())
            throw Failure{kExitUsage, "a series needs --address, --size and --first"};
        terms.name = o.name;
        terms.address = static_cast<uint32_t>(hexArg("--address", o.address, 0xFFFFFFFFu));
        terms.size = serialSizeArg("--size", o.size, true);
        terms.first = numberArg("--first", o.first, terms.size);
        // Without --last, terms.last keeps its default. The range printed below uses s.last read
        // back from the ledger after creation.
        if (!o.last.empty()) terms.last = numberArg("--last", o.last, terms.size);
        terms.down = o.down;
    }
    auto l = openRecords(place, true);
    Json fields = {{"records", l->where()}};
    out.line("production records at " + l->where() + ": ready");
    if (!terms.name.empty()) {
        try {
            l->createSeries(terms);
        } catch (const Error& e) {
            throw recordsFailure(e);
        }
        const records::Series s = *l->series(terms.name);
        out.line("series " + terms.name + ": " + std::to_string(terms.size) + "-byte numbers at " + hexAddress(terms.address) + ", " +
                 app::serialText(terms.first, terms.size) + (terms.down ? " down to " : " up to ") + app::serialText(s.last, terms.size));
        fields["series"] = {{"name", terms.name},
                            {"address", hexAddress(terms.address)},
                            {"size", terms.size},
                            {"first", app::serialText(terms.first, terms.size)},
                            {"last", app::serialText(s.last, terms.size)},
                            {"down", terms.down}};
    }
    out.result("records init", true, fields);
    return kExitOk;
}

// Warns about numbers a run reserved but never settled and returns without a word when there are
// none. The JSON holds every row, but the text list stops growing once it reaches 200 characters.
void warnUnresolved(Reporter& out, const std::string& command, Ledger& l, const std::string& series)
{
    std::vector<records::SerialRow> left;
    try {
        left = l.unresolved(series);
    } catch (const Error& e) {
        throw recordsFailure(e);
    }
    if (left.empty()) return;
    Json numbers = Json::array();
    std::string list;
    for (const auto& r : left) {
        numbers.push_back({{"series", r.series}, {"serial", app::serialText(r.number, r.size)}, {"socket", r.socket},
                           {"station", r.station}, {"reserved_at", r.reservedAt}});
        if (list.size() < 200) list += (list.empty() ? "" : ", ") + app::serialText(r.number, r.size) + " (socket " + std::to_string(r.socket) + ")";
    }
    // The suggested command names the series of the first row only.
    out.warning(command,
                std::to_string(left.size()) + " number" + (left.size() == 1 ? " was" : "s were") +
                    " left reserved by a run that did not finish: " + list +
                    ". They are never drawn again; check those devices, then: qmr records resolve NUMBER --series " +
                    left[0].series + " --programmed|--void",
                {{"unresolved", numbers}});
}

// Without numbers it lists the reserved numbers and changes nothing. With numbers it marks each
// one as programmed or void.
int recordsResolve(Reporter& out, const RecordsPlace& place, const std::string& series, const std::vector<std::string>& numbers,
                   bool programmed, bool voided, const std::string& note)
{
    auto l = openRecords(place, false);
    if (numbers.empty()) {
        // The numbers waiting for a verdict.
        std::vector<records::SerialRow> left;
        try {
            left = l->unresolved(series);
        } catch (const Error& e) {
            throw recordsFailure(e);
        }
        Json list = Json::array();
        if (left.empty()) out.line("no number is left reserved");
        for (const auto& r : left) {
            list.push_back({{"series", r.series}, {"serial", app::serialText(r.number, r.size)}, {"socket", r.socket},
                            {"station", r.station}, {"unit_serial", r.unitSerial}, {"reserved_at", r.reservedAt},
                            {"text", r.text}});
            out.line(r.series + "  " + app::serialText(r.number, r.size) + "  socket " + std::to_string(r.socket) + "  " +
                     r.station + "  " + r.unitSerial + "  reserved " + r.reservedAt +
                     (r.text.empty() ? std::string("  (the run ended without a word)") : "  " + r.text));
        }
        out.result("records resolve", true, {{"unresolved", list}});
        return kExitOk;
    }
    if (series.empty()) throw Failure{kExitUsage, "--series names the series of the numbers"};
    if (programmed == voided) throw Failure{kExitUsage, "say --programmed or --void (after checking the device)"};
    // Every number's text is checked as hexadecimal before the series lookup. All are checked
    // against the series size below before the first resolve, so a bad number leaves nothing
    // marked.
    for (const std::string& text : numbers) hexArg("NUMBER", text, ~uint64_t(0));
    std::optional<records::Series> s;
    try {
        s = l->series(series);
    } catch (const Error& e) {
        throw recordsFailure(e);
    }
    if (!s) throw Failure{kExitRecords, "there is no series named " + series};
    Json done = Json::array();
    std::vector<uint64_t> parsed;
    for (const std::string& text : numbers) parsed.push_back(numberArg("NUMBER", text, s->terms.size));
    // Numbers are resolved one at a time, so a ledger error partway leaves the earlier ones
    // already marked.
    for (const uint64_t n : parsed) {
        try {
            // place.who() is stored with each verdict.
            l->resolve(series, n, programmed, note, place.who());
        } catch (const Error& e) {
            throw recordsFailure(e);
        }
        out.line(app::serialText(n, s->terms.size) + ": " + (programmed ? "programmed" : "void"));
        done.push_back(app::serialText(n, s->terms.size));
    }
    out.result("records resolve", true, {{"series", series}, {"serials", done}, {"state", programmed ? "programmed" : "void"}});
    return kExitOk;
}

namespace {

// A cell of CSV.  A spreadsheet runs a cell that begins with =, +, -, @, a
// tab or a carriage return as a formula: such a cell gets a leading
// apostrophe and is shown as the text it is.
std::string csvField(const std::string& value)
{
    // Once the apostrophe rule has run, a value with a comma, quote, CR or LF is quoted and its
    // quotes are doubled: a"b becomes "a""b", while plain text is returned as it is.
    std::string v = value;
    if (!v.empty() && std::string_view("=+-@\t\r").find(v[0]) != std::string_view::npos) v.insert(v.begin(), '\'');
    if (v.find_first_of(",\"\r\n") == std::string::npos) return v;
    std::string q = "\"";
    for (char ch : v) {
        if (ch == '"') q += '"';
        q += ch;
    }
    return q + "\"";
}

}  // namespace

namespace {

// --since as the records keep time (empty: all), or a usage error.
std::string sinceOption(const std::string& since)
{
    // An empty --since means all rows; text that sinceTime cannot read yields an empty string,
    // which is refused here.
    if (since.empty()) return {};
    const std::string from = records::sinceTime(since);
    if (from.empty()) throw Failure{kExitUsage, "--since takes a time such as 2026-12-11 or \"2026-12-11 14:30\""};
    return from;
}

}  // namespace

// Fetches the rows at or after from and renders them as one text in either format, then sends it
// to standard output or to the file.
int recordsExport(Reporter& out, const RecordsPlace& place, bool csv, const std::string& since, const std::string& file)
{
    const std::string from = sinceOption(since);
    auto l = openRecords(place, false);
    std::vector<records::ExportRow> rows;
    try {
        rows = l->exportRows(from);
    } catch (const Error& e) {
        throw recordsFailure(e);
    }
    std::string text;
    // CSV has a 14-column header and CRLF line ends. The first 13 fields of a row go through
    // csvField, and serialState is appended last as it stands.
    if (csv) text = "time,station,unit_serial,socket,command,result,code,text,image_crc,image_name,setting,series,serial,state\r\n";
    for (const auto& r : rows) {
        // A row may have no serial; it then gives an empty CSV cell and a JSON null.
        const std::string serial = r.serial ? app::serialText(*r.serial, r.serialSize) : "";
        if (csv) {
            for (const std::string& f : {r.at, r.station, r.unitSerial, std::to_string(r.socket), r.command, r.result,
                                         std::to_string(r.code), r.text, r.imageCrc, r.imageName, r.setting, r.series, serial})
                text += csvField(f) + ",";
            text += r.serialState + "\r\n";
        } else {
            // ordered_json keeps the keys in the order they are set, so each line's fields appear
            // in the CSV column order.
            nlohmann::ordered_json j = {{"time", r.at}, {"station", r.station}, {"unit_serial", r.unitSerial},
                                        {"socket", r.socket}, {"command", r.command}};
            // An empty result, series or state becomes null in JSON rather than an empty string.
            j["result"] = r.result.empty() ? Json(nullptr) : Json(r.result);
            j["code"] = r.code;
            j["text"] = r.text;
            j["image_crc"] = r.imageCrc;
            j["image_name"] = r.imageName;
            j["setting"] = r.setting;
            j["series"] = r.series.empty() ? Json(nullptr) : Json(r.series);
            j["serial"] = r.serial ? Json(serial) : Json(nullptr);
            j["state"] = r.serialState.empty() ? Json(nullptr) : Json(r.serialState);
            // Compact, one object per line. The replace handler swaps invalid UTF-8 for a
            // replacement character instead of throwing during dump.
            text += j.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
        }
    }
    // On standard output no line or result follows, so the output holds only the export.
    if (file.empty()) {
        out.raw(text);
        return kExitOk;
    }
    std::string why;
    if (!app::writeWholeFile(file, text.data(), text.size(), &why))
        throw Failure{kExitInput, "the export could not be written to \"" + file + "\": " + why};
    out.line(std::to_string(rows.size()) + " rows written to " + file);
    out.result("records export", true, {{"rows", rows.size()}, {"file", file}});
    return kExitOk;
}

// The per-socket yields are limited by --since, but the series counts are always for the whole
// records.
int recordsSummary(Reporter& out, const RecordsPlace& place, const std::string& since)
{
    const std::string from = sinceOption(since);
    auto l = openRecords(place, false);
    std::vector<records::SocketYield> yields;
    std::vector<records::SeriesCounts> series;
    try {
        yields = l->yields(from);
        series = l->seriesCounts();
    } catch (const Error& e) {
        throw recordsFailure(e);
    }
    Json sockets = Json::array();
    if (yields.empty()) out.line("no results recorded" + std::string(since.empty() ? "" : " since " + since));
    else out.line("socket      OK      NG unknown   yield  most frequent failures");
    for (const auto& y : yields) {
        const int64_t all = y.ok + y.ng;
        // Yield counts only OK and NG, leaving unknown out: 95 OK and 5 NG give 95.0%. With
        // neither, a dash is printed and the JSON yield is null, which avoids dividing by zero.
        const double yield = all ? 100.0 * double(y.ok) / double(all) : 0.0;
        Json failures = Json::array();
        std::string worst;
        for (const auto& f : y.failures) {
            failures.push_back({{"code", f.code}, {"text", f.text}, {"count", f.count}});
            worst += (worst.empty() ? "" : "; ") + std::to_string(f.code) + " " + f.text + " (" + std::to_string(f.count) + ")";
        }
        char l[96], pct[16] = "     -";  // no OK or NG yet: no yield
        if (all) std::snprintf(pct, sizeof pct, "%5.1f%%", yield);
        // The widths line the figures up under the header printed above.
        std::snprintf(l, sizeof l, "%6d %7lld %7lld %7lld %7s  ", y.socket, static_cast<long long>(y.ok),
                      static_cast<long long>(y.ng), static_cast<long long>(y.unknown), pct);
        out.line(l + worst);
        sockets.push_back({{"socket", y.socket}, {"ok", y.ok}, {"ng", y.ng}, {"unknown", y.unknown},
                           {"yield", all ? Json(yield) : Json(nullptr)}, {"failures", failures}});
    }
    Json list = Json::array();
    for (const auto& c : series) {
        const auto& s = c.series;
        // The next number is numberAt(drawn) and is shown only while numbers are left; otherwise
        // it is "none" or null.
        const uint64_t left = s.available();
        out.line("series " + s.terms.name + ": next number " +
                 (left ? "0x" + app::serialText(s.numberAt(s.drawn), s.terms.size) : std::string("none")) +
                 ", " + std::to_string(c.programmed) + " programmed, " + std::to_string(c.voided) + " void, " +
                 std::to_string(c.reserved) + " reserved, " + std::to_string(left) + " left");
        list.push_back({{"name", s.terms.name}, {"size", s.terms.size},
                        {"next", left ? Json(app::serialText(s.numberAt(s.drawn), s.terms.size)) : Json(nullptr)},
                        {"programmed", c.programmed}, {"void", c.voided}, {"reserved", c.reserved}, {"left", left}});
    }
    out.result("records summary", true, {{"sockets", sockets}, {"series", list}});
    return kExitOk;
}

// Gathers all rows, series counts and reserved numbers into one ReportInput, and htmlReport turns
// it into one page.
int recordsReport(Reporter& out, const RecordsPlace& place, const std::string& since, const std::string& series,
                  const std::string& file)
{
    records::ReportInput in;
    in.since = sinceOption(since);
    auto l = openRecords(place, false);
    try {
        // An unknown --series is a usage error. That Failure is not a records::Error, so it passes
        // the catch below unchanged.
        if (!series.empty() && !l->series(series))
            throw Failure{kExitUsage, "there is no series \"" + series + "\" in the records (qmr records summary lists them)"};
        in.rows = l->exportRows(in.since);
        in.seriesCounts = l->seriesCounts();
        // The reserved numbers are taken for the given series, while the rows and series counts
        // come unfiltered, with the series name handed to the report in in.series.
        in.reserved = l->unresolved(series);
    } catch (const Error& e) {
        throw recordsFailure(e);
    }
    in.title = "Production report";
    in.where = l->where();
    in.generated = l->now();
    in.series = series;
    const std::string page = records::htmlReport(in);
    if (file.empty()) {
        out.raw(page);
        return kExitOk;
    }
    std::string why;
    if (!app::writeWholeFile(file, page.data(), page.size(), &why))
        throw Failure{kExitInput, "the report could not be written to \"" + file + "\": " + why};
    out.line("report written to " + file);
    out.result("records report", true, {{"file", file}});
    return kExitOk;
}

// One Values object serves all five subcommands. Options such as --since, --series and --output
// share fields, which works because one subcommand runs at a time.
void addRecordsCommands(Commands& c)
{
    struct Values {
        SeriesOptions series;
        std::string seriesName, note, since, output;
        std::vector<std::string> numbers;
        bool programmed = false, voided = false, csv = false, json = false, html = false;
    };
    auto v = std::make_shared<Values>();
    const RecordsPlace& place = c.g.records;
    CLI::App* rec = c.app.add_subcommand("records", "the production records: serial-number series and every cycle's results");
    rec->require_subcommand(1);

    CLI::App* init = rec->add_subcommand("init", "make the records (and a series of serial numbers)");
    CLI::Option* name = init->add_option("NAME", v->series.name, "the series' name");
    init->add_option("--address", v->series.address, "where the numbers go in the device (hexadecimal)");
    init->add_option("--size", v->series.size, "bytes a number: 1, 2, 4 or 8");
    init->add_option("--first", v->series.first, "the first number (hexadecimal)");
    init->add_option("--last", v->series.last, "the last number allowed (default: the end of the size)");
    init->add_flag("--down", v->series.down, "count down");
    // named is decided when the callback runs: any given NAME counts, even an empty one, which
    // recordsInit then refuses.
    init->callback([&c, &place, v, name] {
        v->series.named = name->count() > 0;
        // choosePlain hands the command only a Reporter, not a Session.
        c.choosePlain("records init", [&place, v](Reporter& out) { return recordsInit(out, place, v->series); });
    });

    CLI::App* resolve =
        rec->add_subcommand("resolve", "list the numbers a broken run left reserved, or mark them after checking the devices");
    resolve->add_option("NUMBER", v->numbers, "the numbers (hexadecimal)");
    resolve->add_option("--series", v->seriesName, "the series of the numbers");
    resolve->add_flag("--programmed", v->programmed, "the devices hold these numbers");
    resolve->add_flag("--void", v->voided, "no device holds these numbers");
    resolve->add_option("--note", v->note, "what was found");
    resolve->callback([&c, &place, v] {
        c.choosePlain("records resolve", [&place, v](Reporter& out) {
            return recordsResolve(out, place, v->seriesName, v->numbers, v->programmed, v->voided, v->note);
        });
    });

    CLI::App* exp = rec->add_subcommand("export", "every result and every number drawn, as CSV or JSON Lines");
    exp->add_flag("--csv", v->csv, "comma-separated values with a header line");
    exp->add_flag("--json", v->json, "JSON Lines, an object a row");
    exp->add_option("--since", v->since, "rows at or after this local time (2026-12-11, \"2026-12-11 14:30\")");
    exp->add_option("-o,--output", v->output, "the file to write (default: standard output)");
    exp->callback([&c, &place, v] {
        c.choosePlain("records export", [&place, v](Reporter& out) {
            // Giving both --csv and --json, or neither, is refused.
            if (v->csv == v->json) throw Failure{kExitUsage, "say --csv or --json"};
            return recordsExport(out, place, v->csv, v->since, v->output);
        });
    });

    CLI::App* report = rec->add_subcommand(
        "report", "one HTML page to look at or print: yield per socket and station, failures, series, reserved numbers");
    report->add_flag("--html", v->html, "an HTML page (the one format)");
    report->add_option("--since", v->since, "results at or after this local time (2026-12-11, \"2026-12-11 14:30\")");
    report->add_option("--series", v->seriesName, "only this series' numbers and results");
    report->add_option("-o,--output", v->output, "the file to write (default: standard output)");
    report->callback([&c, &place, v] {
        c.choosePlain("records report", [&place, v](Reporter& out) {
            // --html is required even though HTML is the only format.
            if (!v->html) throw Failure{kExitUsage, "say --html (the report is an HTML page)"};
            return recordsReport(out, place, v->since, v->seriesName, v->output);
        });
    });

    CLI::App* summary = rec->add_subcommand("summary", "the yield of each socket, its most frequent failures, the series");
    summary->add_option("--since", v->since, "results at or after this local time");
    summary->callback([&c, &place, v] {
        c.choosePlain("records summary", [&place, v](Reporter& out) { return recordsSummary(out, place, v->since); });
    });
}

}  // namespace qmr::cli
