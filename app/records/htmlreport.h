// The production report as one self-contained HTML page: the yield of each
// socket and of each station by day, the failures by how often they came
// (a Pareto chart), each series' progress and the numbers waiting for a
// person.  No script, no font, no picture from elsewhere: the charts are
// inline SVG, the page prints on A4.  Every figure also stands in a data-*
// attribute, so that a test reads the page's numbers back.
#pragma once

#include <string>
#include <vector>

#include "records/ledger.h"

namespace qmr::records {

struct ReportInput {
    std::string title;       // "Production report"
    std::string where;       // the records' place, as shown
    std::string generated;   // when the page was made (UTC, as the records keep time)
    std::string since;       // the first time taken (empty: all)
    std::string series;      // the one series shown (empty: all)
    std::vector<ExportRow> rows;       // results and numbers, oldest first
    std::vector<SeriesCounts> seriesCounts;
    std::vector<SerialRow> reserved;   // the numbers left reserved
};

// What the page shows, counted from the input (the page writes these).
struct ReportFigures {
    struct Socket {
        int socket = 0;
        int64_t ok = 0, ng = 0, unknown = 0;
    };
    struct StationDay {
        std::string station, day;  // day: "YYYY-MM-DD" (UTC)
        int64_t ok = 0, ng = 0, unknown = 0;
    };
    struct Failure {
        int code = 0;
        std::string text;
        int64_t count = 0;
    };
    std::vector<Socket> sockets;         // by socket
    std::vector<StationDay> stationDays; // by station, then day
    std::vector<Failure> failures;       // the most frequent first
};
ReportFigures reportFigures(const ReportInput& in);

std::string htmlReport(const ReportInput& in);

// Text made safe for HTML (& < > " ').
std::string htmlEscape(const std::string& s);

}  // namespace qmr::records
