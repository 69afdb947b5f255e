/*
 * Turns ReportInput into one HTML page. reportFigures first counts the result rows per socket, per
 * station and day, and per failure. htmlReport then writes five sections in a fixed order:
 * sockets, stations by day, failures, series and reserved numbers. Each section has a table whose
 * rows carry their figures in data-* attributes, and the first three also draw an inline SVG
 * chart. Every text that comes from the records passes through htmlEscape before it reaches the
 * page.
 */
#include "records/htmlreport.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <tuple>

namespace qmr::records {

namespace {

// The decimal text of an integer, used for every number and coordinate written to the page.
std::string num(int64_t v) { return std::to_string(v); }

// A value with one decimal, rounded by printf: 87.46 gives "87.5".
std::string fixed1(double v)
{
    char b[32];
    std::snprintf(b, sizeof b, "%.1f", v);
    return b;
}

// The yield counts OK and NG; no OK or NG: no yield ("-").
std::string yieldText(int64_t ok, int64_t ng) { return ok + ng ? fixed1(100.0 * double(ok) / double(ok + ng)) + " %" : "-"; }

// The classes ok, ng and unknown colour the bars and legend swatches. The class line is used for
// polylines with a stroke and no fill. The class none marks the text of an empty section.
const char* kStyle = R"(
body { font-family: "DejaVu Sans", Arial, sans-serif; margin: 24px; color: #222; }
h1 { font-size: 22px; margin-bottom: 4px; }
h2 { font-size: 17px; margin-top: 28px; border-bottom: 1px solid #bbb; padding-bottom: 3px; }
.meta { color: #555; font-size: 13px; }
table { border-collapse: collapse; font-size: 13px; margin-top: 8px; }
th, td { border: 1px solid #ccc; padding: 3px 8px; text-align: right; }
th { background: #eee; }
td.text, th.text { text-align: left; }
.ok { fill: #1e8449; } .ng { fill: #c0392b; } .unknown { fill: #999; } .line { fill: none; stroke-width: 2; }
svg text { font-size: 11px; fill: #333; }
.none { color: #777; font-style: italic; }
section { page-break-inside: avoid; }
@media print { body { margin: 10mm; } h2 { page-break-after: avoid; } }
)";

// Colours of the stations' lines.
const char* kLineColours[] = {"#1f5fa8", "#c0392b", "#1e8449", "#8e44ad", "#d68910", "#117a65", "#6e2c00", "#2c3e50"};

}  // namespace

// Works byte by byte. Bytes of a multi-byte UTF-8 character never equal these ASCII characters, so
// such text passes unchanged.
std::string htmlEscape(const std::string& s)
{
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// Each std::map is keyed so that reading it in order gives the promised order: sockets by number,
// station-days by station then day, and failures by code then text until the sort below.
ReportFigures reportFigures(const ReportInput& in)
{
    std::map<int, ReportFigures::Socket> sockets;
    std::map<std::pair<std::string, std::string>, ReportFigures::StationDay> days;
    std::map<std::pair<int, std::string>, int64_t> failures;
    for (const ExportRow& r : in.rows) {
        // Rows without a result are skipped: exportRows emits such rows for numbers that never got
        // a result.
        if (r.result.empty()) continue;  // a number without a result
        // An empty series in the input keeps every row; otherwise only rows of that series count.
        if (!in.series.empty() && r.series != in.series) continue;
        ReportFigures::Socket& s = sockets[r.socket];
        s.socket = r.socket;
        // The day is the first ten characters of the stored time, its YYYY-MM-DD part.
        const std::string day = r.at.substr(0, 10);
        ReportFigures::StationDay& d = days[{r.station, day}];
        d.station = r.station;
        d.day = day;
        // A result that is neither OK nor NG counts as unknown, and it stays out of the yield.
        if (r.result == "OK") ++s.ok, ++d.ok;
        else if (r.result == "NG") {
            ++s.ng, ++d.ng;
            // Failures come only from NG rows and are keyed by code and text, so one code with two
            // texts makes two entries.
            ++failures[{r.code, r.text}];
        } else {
            ++s.unknown, ++d.unknown;
        }
    }
    ReportFigures f;
    for (auto& [k, v] : sockets) f.sockets.push_back(v);
    for (auto& [k, v] : days) f.stationDays.push_back(v);
    for (auto& [k, n] : failures) f.failures.push_back({k.first, k.second, n});
    // Orders by count descending, then by code ascending. Counts 5, 9, 9 with codes 3, 7, 2 give
    // (9,2), (9,7), (5,3). Being stable, entries with the same count and code keep the map's order
    // by text.
    std::stable_sort(f.failures.begin(), f.failures.end(),
                     [](const auto& a, const auto& b) { return std::tie(b.count, a.code) < std::tie(a.count, b.code); });
    return f;
}

std::string htmlReport(const ReportInput& in)
{
    const ReportFigures f = reportFigures(in);
    std::string h;
    // The title is escaped both in <title> and in the heading.
    h += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n<title>" + htmlEscape(in.title) +
         "</title>\n<style>" + kStyle + "</style></head>\n<body>\n";
    h += "<h1>" + htmlEscape(in.title) + "</h1>\n<p class=\"meta\">Records: " + htmlEscape(in.where) + "<br>Made " +
         htmlEscape(in.generated) + (in.since.empty() ? std::string() : "<br>Results since " + htmlEscape(in.since)) +
         (in.series.empty() ? std::string() : "<br>Series " + htmlEscape(in.series)) + "</p>\n";

    // ---- the yield of each socket: a table and stacked bars
    h += "<section id=\"sockets\"><h2>Yield per socket</h2>\n";
    if (f.sockets.empty()) {
        h += "<p class=\"none\">No results recorded.</p>\n";
    } else {
        h += "<table><tr><th>Socket</th><th>OK</th><th>NG</th><th>Unknown</th><th>Yield</th></tr>\n";
        // The tallest socket's total sets the bar scale; starting at 1 keeps the divisor positive.
        int64_t most = 1;
        for (const auto& s : f.sockets) most = std::max(most, s.ok + s.ng + s.unknown);
        std::string bars;
        // Each socket takes 50 px (bar plus gap) after a 36 px left margin for the scale labels.
        // Three sockets end at x = 186, and the SVG is then 196 wide.
        const int barW = 36, gap = 14, chartH = 160, left = 36;
        int x = left;
        for (const auto& s : f.sockets) {
            h += "<tr class=\"socket\" data-socket=\"" + num(s.socket) + "\" data-ok=\"" + num(s.ok) + "\" data-ng=\"" +
                 num(s.ng) + "\" data-unknown=\"" + num(s.unknown) + "\"><td>" + num(s.socket) + "</td><td>" + num(s.ok) +
                 "</td><td>" + num(s.ng) + "</td><td>" + num(s.unknown) + "</td><td>" + yieldText(s.ok, s.ng) + "</td></tr>\n";
            // Segments stack upward from the chart's bottom at y = 170: OK first, then NG, then
            // unknown.
            int y = 10 + chartH;
            for (auto [count, cls] : {std::pair<int64_t, const char*>{s.ok, "ok"}, {s.ng, "ng"}, {s.unknown, "unknown"}}) {
                // Heights are truncated: with most 40, a count of 3 gives 3 * 160 / 40 = 12 px. A
                // count whose height truncates to 0 draws no rectangle.
                const int hgt = int(double(count) * chartH / double(most));
                if (hgt <= 0) continue;
                y -= hgt;
                bars += "<rect class=\"" + std::string(cls) + "\" x=\"" + num(x) + "\" y=\"" + num(y) + "\" width=\"" +
                        num(barW) + "\" height=\"" + num(hgt) + "\"><title>socket " + num(s.socket) + ": " + num(count) +
                        " " + cls + "</title></rect>";
            }
            // The socket number is centred under its bar, below the chart area.
            bars += "<text x=\"" + num(x + barW / 2) + "\" y=\"" + num(chartH + 26) + "\" text-anchor=\"middle\">" +
                    num(s.socket) + "</text>";
            x += barW + gap;
        }
        // The scale shows the largest total at the top and 0 at the bottom; the width follows the
        // last bar's end.
        h += "</table>\n<svg width=\"" + num(x + 10) + "\" height=\"" + num(chartH + 36) +
             "\" role=\"img\" aria-label=\"OK, NG and unknown results per socket\">" +
             "<text x=\"0\" y=\"12\">" + num(most) + "</text><text x=\"0\" y=\"" + num(chartH + 10) + "\">0</text>" + bars +
             "</svg>\n";
        h += "<p class=\"meta\"><svg width=\"10\" height=\"10\"><rect class=\"ok\" width=\"10\" height=\"10\"/></svg> OK "
             "<svg width=\"10\" height=\"10\"><rect class=\"ng\" width=\"10\" height=\"10\"/></svg> NG "
             "<svg width=\"10\" height=\"10\"><rect class=\"unknown\" width=\"10\" height=\"10\"/></svg> unknown (the "
             "link failed before the unit reported; not counted in the yield)</p>\n";
    }
    h += "</section>\n";

    // ---- the yield of each station by day: a table and a line per station
    h += "<section id=\"stations\"><h2>Yield per station and day</h2>\n";
    if (f.stationDays.empty()) {
        h += "<p class=\"none\">No results recorded.</p>\n";
    } else {
        // Stations are gathered in order of first appearance. That is already sorted, since
        // stationDays is ordered by station. Days must be sorted after, because they arrive per
        // station.
        std::vector<std::string> daysSeen, stations;
        for (const auto& d : f.stationDays) {
            if (std::find(daysSeen.begin(), daysSeen.end(), d.day) == daysSeen.end()) daysSeen.push_back(d.day);
            if (std::find(stations.begin(), stations.end(), d.station) == stations.end()) stations.push_back(d.station);
        }
        std::sort(daysSeen.begin(), daysSeen.end());
        h += "<table><tr><th class=\"text\">Station</th><th class=\"text\">Day</th><th>OK</th><th>NG</th><th>Unknown</th>"
             "<th>Yield</th></tr>\n";
        for (const auto& d : f.stationDays)
            h += "<tr class=\"station-day\" data-station=\"" + htmlEscape(d.station) + "\" data-day=\"" + d.day +
                 "\" data-ok=\"" + num(d.ok) + "\" data-ng=\"" + num(d.ng) + "\" data-unknown=\"" + num(d.unknown) +
                 "\"><td class=\"text\">" + htmlEscape(d.station) + "</td><td class=\"text\">" + htmlEscape(d.day) +
                 "</td><td>" + num(d.ok) + "</td><td>" + num(d.ng) + "</td><td>" + num(d.unknown) + "</td><td>" +
                 yieldText(d.ok, d.ng) + "</td></tr>\n";
        h += "</table>\n";
        const int chartW = 520, chartH = 160, left = 40, top = 10;
        // Days are spread evenly over 520 px: five days give 130 px each. A single day gives step
        // 0, so it sits at the left edge.
        const double step = daysSeen.size() > 1 ? double(chartW) / double(daysSeen.size() - 1) : 0;
        std::string plot;
        // Gridlines at 0, 50 and 100 % fall at y = 170, 90 and 10.
        for (int p : {0, 50, 100}) {
            const int y = top + chartH - p * chartH / 100;
            plot += "<line x1=\"" + num(left) + "\" x2=\"" + num(left + chartW) + "\" y1=\"" + num(y) + "\" y2=\"" + num(y) +
                    "\" stroke=\"#ddd\"/><text x=\"0\" y=\"" + num(y + 4) + "\">" + num(p) + " %</text>";
        }
        for (size_t i = 0; i < daysSeen.size(); ++i)
            plot += "<text x=\"" + num(left + int(double(i) * step)) + "\" y=\"" + num(top + chartH + 18) +
                    "\" text-anchor=\"middle\">" + daysSeen[i].substr(5) + "</text>";
        for (size_t s = 0; s < stations.size(); ++s) {
            // The colours repeat after the eighth station.
            const char* colour = kLineColours[s % (sizeof kLineColours / sizeof *kLineColours)];
            std::string points;
            for (const auto& d : f.stationDays) {
                // A day with only unknown results has no yield and gets no point. The station's
                // line then joins its neighbouring days across it.
                if (d.station != stations[s] || d.ok + d.ng == 0) continue;
                const size_t i = size_t(std::find(daysSeen.begin(), daysSeen.end(), d.day) - daysSeen.begin());
                const double yield = double(d.ok) / double(d.ok + d.ng);
                // A yield of 0.75 gives y = 10 + 160 - 120 = 50.
                const int x = left + int(double(i) * step), y = top + chartH - int(yield * chartH);
                points += num(x) + "," + num(y) + " ";
                plot += "<circle cx=\"" + num(x) + "\" cy=\"" + num(y) + "\" r=\"3\" fill=\"" + colour + "\"><title>" +
                        htmlEscape(d.station) + " " + d.day + ": " + yieldText(d.ok, d.ng) + "</title></circle>";
            }
            plot += "<polyline class=\"line\" stroke=\"" + std::string(colour) + "\" points=\"" + points + "\"/>";
            // The station names form a legend to the right of the plot, 14 px apart, each in its
            // line's colour.
            plot += "<text x=\"" + num(left + chartW + 12) + "\" y=\"" + num(top + 12 + 14 * int(s)) + "\" fill=\"" + colour +
                    "\">" + htmlEscape(stations[s]) + "</text>";
        }
        // The extra 160 px of width leaves room for the legend of station names.
        h += "<svg width=\"" + num(left + chartW + 160) + "\" height=\"" + num(top + chartH + 28) +
             "\" role=\"img\" aria-label=\"yield of each station by day\">" + plot + "</svg>\n";
    }
    h += "</section>\n";

    // ---- failures by how often they came, with the cumulative share
    h += "<section id=\"failures\"><h2>Failures (Pareto)</h2>\n";
    if (f.failures.empty()) {
        h += "<p class=\"none\">No failures recorded.</p>\n";
    } else {
        // The total of all failure counts is the number of NG rows kept. It is positive here
        // because the list is not empty.
        int64_t total = 0;
        for (const auto& x : f.failures) total += x.count;
        h += "<table><tr><th>Code</th><th class=\"text\">Failure</th><th>Count</th><th>Cumulative</th></tr>\n";
        int64_t running = 0;
        std::string bars, line;
        const int barW = 30, gap = 10, chartH = 150, top = 10, left = 10;
        int x = left;
        // The list is sorted by count descending, so the first entry is the tallest bar and
        // reaches the full 150 px.
        const int64_t most = f.failures.front().count;
        for (const auto& x2 : f.failures) {
            running += x2.count;
            // The cumulative share of failures so far: counts 6, 3, 1 give 60.0, 90.0 and 100.0 %.
            const double share = 100.0 * double(running) / double(total);
            h += "<tr class=\"failure\" data-code=\"" + num(x2.code) + "\" data-count=\"" + num(x2.count) + "\"><td>" +
                 num(x2.code) + "</td><td class=\"text\">" + htmlEscape(x2.text) + "</td><td>" + num(x2.count) + "</td><td>" +
                 fixed1(share) + " %</td></tr>\n";
            const int hgt = int(double(x2.count) * chartH / double(most));
            bars += "<rect class=\"ng\" x=\"" + num(x) + "\" y=\"" + num(top + chartH - hgt) + "\" width=\"" + num(barW) +
                    "\" height=\"" + num(hgt) + "\"><title>" + num(x2.code) + " " + htmlEscape(x2.text) + ": " +
                    num(x2.count) + "</title></rect><text x=\"" + num(x + barW / 2) + "\" y=\"" + num(top + chartH + 14) +
                    "\" text-anchor=\"middle\">" + num(x2.code) + "</text>";
            // The cumulative line joins the tops of each bar's share, placed at each bar's centre.
            line += num(x + barW / 2) + "," + num(top + chartH - int(share * chartH / 100.0)) + " ";
            x += barW + gap;
        }
        h += "</table>\n<svg width=\"" + num(x + 10) + "\" height=\"" + num(top + chartH + 22) +
             "\" role=\"img\" aria-label=\"failures by count, with the cumulative share\">" + bars +
             "<polyline class=\"line\" stroke=\"#1f5fa8\" points=\"" + line + "\"/></svg>\n";
    }
    h += "</section>\n";

    // ---- the series
    h += "<section id=\"series\"><h2>Series</h2>\n";
    // The table header is written only before the first matching series, so a filter that matches
    // none leaves the "No series" text alone.
    bool anySeries = false;
    for (const SeriesCounts& c : in.seriesCounts) {
        // Filtering here is by the series' name, the same key the result rows carry.
        if (!in.series.empty() && c.series.terms.name != in.series) continue;
        if (!anySeries) h += "<table><tr><th class=\"text\">Series</th><th>Programmed</th><th>Void</th><th>Reserved</th>"
                             "<th>Left</th><th class=\"text\">Progress</th></tr>\n";
        anySeries = true;
        // The bar's full width stands for drawn plus available numbers. With 25 drawn and 75 left,
        // 50 of 200 px are filled.
        const uint64_t left = c.series.available();
        const double all = double(c.series.drawn + left);
        const int w = 200, done = all > 0 ? int(double(c.series.drawn) * w / all) : 0;
        h += "<tr class=\"series\" data-name=\"" + htmlEscape(c.series.terms.name) + "\" data-programmed=\"" +
             num(c.programmed) + "\" data-void=\"" + num(c.voided) + "\" data-reserved=\"" + num(c.reserved) +
             "\" data-left=\"" + std::to_string(left) + "\"><td class=\"text\">" + htmlEscape(c.series.terms.name) +
             "</td><td>" + num(c.programmed) + "</td><td>" + num(c.voided) + "</td><td>" + num(c.reserved) + "</td><td>" +
             std::to_string(left) + "</td><td class=\"text\"><svg width=\"" + num(w) +
             "\" height=\"12\"><rect width=\"" + num(w) + "\" height=\"12\" fill=\"#eee\"/><rect class=\"ok\" width=\"" +
             num(done) + "\" height=\"12\"/></svg></td></tr>\n";
    }
    h += anySeries ? "</table>\n" : "<p class=\"none\">No series.</p>\n";
    h += "</section>\n";

    // ---- the numbers waiting for a person
    h += "<section id=\"reserved\"><h2>Numbers left reserved</h2>\n";
    // As with the series, the explanation and header appear only when at least one reserved number
    // passes the filter.
    bool anyReserved = false;
    for (const SerialRow& r : in.reserved) {
        if (!in.series.empty() && r.series != in.series) continue;
        if (!anyReserved) h += "<p class=\"meta\">A run ended before the unit said what became of these devices: check "
                               "them, then <code>qmr records resolve NUMBER --programmed</code> or <code>--void</code>.</p>"
                               "<table><tr><th class=\"text\">Series</th><th>Number</th><th class=\"text\">Station</th>"
                               "<th>Socket</th><th class=\"text\">Reserved at</th><th class=\"text\">What happened</th></tr>\n";
        anyReserved = true;
        char number[24];
        // The number in uppercase hex, padded to two digits per byte: size 2 and 0x1a give "001A".
        // Sixteen digits fit the buffer.
        std::snprintf(number, sizeof number, "%0*llX", r.size * 2, static_cast<unsigned long long>(r.number));
        h += "<tr class=\"reserved\" data-number=\"" + std::string(number) + "\"><td class=\"text\">" + htmlEscape(r.series) +
             "</td><td>" + number + "</td><td class=\"text\">" + htmlEscape(r.station) + "</td><td>" + num(r.socket) +
             "</td><td class=\"text\">" + htmlEscape(r.reservedAt) + "</td><td class=\"text\">" + htmlEscape(r.text) +
             "</td></tr>\n";
    }
    h += anyReserved ? "</table>\n" : "<p class=\"none\">None: every number drawn is programmed or void.</p>\n";
    h += "</section>\n</body></html>\n";
    return h;
}

}  // namespace qmr::records
