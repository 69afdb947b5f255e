/*
 * Turns a command's output into one of two forms: lines for people, with a progress bar drawn over
 * in place on a terminal, or JSON Lines, one flushed object per event, each starting with the
 * header from event(). beginPhase opens a phase by setting its sentence, part and start time.
 * record then feeds the library's progress records into the bar or into the phase's final line,
 * and clears the phase when that phase ends. unit, warning, result and error report outcomes.
 * barShown_ is shared by every printer: each one that writes a line first calls endBar, so no text
 * lands in the middle of a bar.
 */
#include "cli/report.h"

#include <algorithm>
#include <cstring>

#include <sys/ioctl.h>

#include "cli/steps.h"
#include "core/progress.h"

namespace qmr::cli {

namespace {
// Reads a fixed-size char field of a record that may have no terminator; strnlen never looks past
// max.
std::string text(const char* s, size_t max) { return std::string(s, strnlen(s, max)); }
}  // namespace

// terminal_ is forced off under --json, so a bar is never drawn into JSON output.
Reporter::Reporter(bool json, bool quiet, FILE* out, FILE* err, bool terminal)
    : json_(json), quiet_(quiet), terminal_(terminal && !json), out_(out), err_(err)
{
}

// Every JSON event starts with the schema version and its kind; "command" is left out when empty.
Json Reporter::event(const char* kind, const std::string& command) const
{
    Json j;
    j["v"] = kSchemaVersion;
    j["event"] = kind;
    if (!command.empty()) j["command"] = command;
    return j;
}

void Reporter::emit(const Json& j)
{
    // dump(-1) keeps the object on one line; the replace handler swaps invalid UTF-8 for
    // replacement characters instead of throwing. The flush lets a reader see each event as it
    // happens.
    std::fprintf(out_, "%s\n", j.dump(-1, ' ', false, Json::error_handler_t::replace).c_str());
    std::fflush(out_);
}

void Reporter::endBar()
{
    // Only a drawn bar is ended, and its newline keeps its last state on screen.
    if (!barShown_) return;
    std::fputc('\n', out_);
    std::fflush(out_);
    barShown_ = false;
}

// Written even under --json and --quiet, since it is the command's answer.
void Reporter::raw(const std::string& t)
{
    endBar();
    std::fwrite(t.data(), 1, t.size(), out_);
    std::fflush(out_);
}

// Stage lines are dropped under --json, --quiet and while records are quieted.
void Reporter::step(const std::string& t)
{
    if (json_ || quiet_ || quietRecords_) return;
    endBar();
    std::fprintf(out_, "%s\n", t.c_str());
}

void Reporter::line(const std::string& t)
{
    // Plain answers still show under --quiet; only JSON drops them.
    if (json_) return;
    endBar();
    std::fprintf(out_, "%s\n", t.c_str());
}

// Each phase starts with no part and a fresh clock, so the rate and the time left count from here.
void Reporter::beginPhase(const std::string& sentence, uint64_t bytes, bool passing)
{
    endBar();
    phase_ = sentence;
    part_.clear();
    phaseBytes_ = bytes;
    phasePassing_ = passing;
    phaseStart_ = std::chrono::steady_clock::now();
    if (verbose_ && !json_ && !quiet_ && !quietRecords_) std::fprintf(out_, ">> %s\n", sentence.c_str());
}

namespace {

// 1,234,567 gives "1.2 MB/s"; 250,000 gives "250 kB/s".
std::string rateText(double bytesPerSecond)
{
    char b[32];
    if (bytesPerSecond >= 1e6) std::snprintf(b, sizeof b, "%.1f MB/s", bytesPerSecond / 1e6);
    else std::snprintf(b, sizeof b, "%.0f kB/s", bytesPerSecond / 1e3);
    return b;
}

// 12.34 gives "12.3 s"; 75.4 gives "1 min 15 s".
std::string secondsText(double s)
{
    char b[32];
    if (s < 60) std::snprintf(b, sizeof b, "%.1f s", s);
    else std::snprintf(b, sizeof b, "%d min %02d s", int(s) / 60, int(s) % 60);
    return b;
}

}  // namespace

void Reporter::drawBar(int percent, bool final)
{
    percent = std::clamp(percent, 0, 100);
    // Counted from phaseStart_, which each new part also resets.
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - phaseStart_).count();
    std::string extra;
    // The final form gives the total time, plus the average rate when the bytes are known and more
    // than 10 ms have passed.
    if (final) {
        extra = std::string(doneWord(english_)) + (english_ ? " in " : " ") + secondsText(elapsed);
        if (phaseBytes_ && elapsed > 0.01) extra += ", " + rateText(double(phaseBytes_) / elapsed);
    } else if (percent > 0 && elapsed > 0.2) {
        if (phaseBytes_) extra = rateText(double(phaseBytes_) * percent / 100 / elapsed) + ", ";
        extra += secondsText(elapsed * (100 - percent) / percent) + (english_ ? " left" : " 残り");
    }
    constexpr int kWidth = 24;
    // 42% fills 42*24/100 = 10 marks and leaves 14 spaces.
    const int filled = percent * kWidth / 100;
    std::string bar(size_t(filled), '#');
    bar.append(size_t(kWidth - filled), ' ');
    // A part is drawn under its phase's sentence; the line never wraps (a
    // wrapped line could not be drawn over).
    std::string label = part_.empty() ? phase_ : "  " + part_;
    // Part labels are padded to 14 columns so their bars line up.
    if (!part_.empty() && label.size() < 14) label.append(14 - label.size(), ' ');
    winsize ws{};
    // 80 columns when the width can't be asked for, or when the terminal reports 20 or fewer.
    const size_t columns = ioctl(fileno(out_), TIOCGWINSZ, &ws) == 0 && ws.ws_col > 20 ? ws.ws_col : 80;
    const size_t fixed = 8 + kWidth + extra.size();
    // With 80 columns and a fixed part of 52, a 40-character label is cut to 24 characters
    // followed by "...".
    if (label.size() + fixed >= columns) label = label.substr(0, columns > fixed + 4 ? columns - fixed - 4 : 0) + "...";
    // \r and "erase to the end of the line": the line is drawn over in place.
    std::fprintf(out_, "\r%s %3d%% [%s] %s\033[K", label.c_str(), percent, bar.c_str(), extra.c_str());
    std::fflush(out_);
    barShown_ = true;
}

// The order decides what shows: quieted records show nothing, JSON gets every record, --quiet
// hides the rest, verbose prints each non-empty text, and only then are kinds classified.
void Reporter::record(const std::string& command, const ProgressRecord& r)
{
    if (quietRecords_) return;
    const std::string t = text(r.text, sizeof r.text);
    if (json_) {
        Json j = event("progress", command);
        j["percent"] = r.percent;
        j["title"] = text(r.title, sizeof r.title);
        j["text"] = t;
        if (r.code) j["code"] = r.code;
        emit(j);
        return;
    }
    if (quiet_) return;
    const app::RecordKind k = app::classify(r);
    if (verbose_) {  // every record as the library says it
        if (t.empty()) return;
        endBar();
        std::fprintf(out_, "%s\n", t.c_str());
        return;
    }
    if (k == app::RecordKind::Idle) return;  // the link reset before a command
    // Progress that ends nothing is drawn only on a terminal and inside a phase begun with
    // beginPhase.
    if (!app::endsCommand(k) && k != app::RecordKind::IdleError) {
        if (!terminal_ || phase_.empty()) return;
        // A device operation's parts (erase, program, verify) each get a bar.
        const std::string part = text(r.title, sizeof r.title);
        // A new part title closes the previous part's bar at 100%, or for the first part prints
        // the sentence as a heading; the clock restarts so each part gets its own rate and time.
        if (k == app::RecordKind::UnitsProgress && !part.empty() && part != part_) {
            if (part_.empty()) {
                // \r overwrites any bar already on the line; the newline leaves no bar shown.
                std::fprintf(out_, "\r%s:\033[K\n", phase_.c_str());  // the sentence heads its parts' bars
                barShown_ = false;
            } else {
                drawBar(100, true);
                endBar();
            }
            part_ = part;
            phaseStart_ = std::chrono::steady_clock::now();
        }
        drawBar(r.percent, false);
        return;
    }
    // The phase ends: one line when it went well, the library's words when not.
    if (k == app::RecordKind::Done) {
        // A passing phase that went well erases its bar and leaves no line.
        if (phasePassing_) {
            if (barShown_) std::fputs("\r\033[K", out_);
            barShown_ = false;
        } else if (terminal_ && !phase_.empty()) {
            drawBar(100, true);
            endBar();
        } else if (!phase_.empty()) {
            std::fprintf(out_, "%s: %s\n", phase_.c_str(), doneWord(english_));
        } else if (!t.empty()) {
            std::fprintf(out_, "%s\n", t.c_str());
        }
    } else {
        endBar();
        if (!t.empty()) std::fprintf(out_, "%s\n", t.c_str());
    }
    std::fflush(out_);
    // Clearing the phase means progress records that arrive without a new beginPhase draw nothing.
    phase_.clear();
}

// For people this prints, for example, "socket 2: OK  file=dump.s".
void Reporter::unit(const std::string& command, int socket, const Json& fields)
{
    if (json_) {
        Json j = event("unit", command);
        j["socket"] = socket;
        for (auto it = fields.begin(); it != fields.end(); ++it) j[it.key()] = it.value();
        emit(j);
        return;
    }
    endBar();
    // A missing result shows as "?".
    const std::string result = fields.value("result", std::string("?"));
    std::string l = "socket " + std::to_string(socket) + ": " + result;
    // An unknown result says why it is not known, in words.
    if (result == "unknown") l += ": " + fields.value("text", std::string());
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        // The result and the hint have their own places; for an unknown result, the text and code
        // were already given.
        if (it.key() == "result" || it.key() == "hint" || (result == "unknown" && (it.key() == "text" || it.key() == "code")))
            continue;
        // Strings are printed bare, other values as compact JSON.
        l += "  " + it.key() + "=" + (it.value().is_string() ? it.value().get<std::string>() : it.value().dump());
    }
    // What to check comes on its own line under the socket.
    if (fields.contains("hint")) l += "\n    " + fields["hint"].get<std::string>();
    std::fprintf(out_, "%s\n", l.c_str());
}

// For people, warnings go to standard error and show even under --quiet.
void Reporter::warning(const std::string& command, const std::string& t, Json fields)
{
    endBar();
    if (json_) {
        Json j = event("warning", command);
        j["message"] = t;
        for (auto it = fields.begin(); it != fields.end(); ++it) j[it.key()] = it.value();
        emit(j);
        return;
    }
    std::fprintf(err_, "qmr: warning: %s\n", t.c_str());
    std::fflush(err_);
}

void Reporter::result(const std::string& command, bool ok, Json fields)
{
    if (json_) {
        Json j = event("result", command);
        j["ok"] = ok;
        for (auto it = fields.begin(); it != fields.end(); ++it) j[it.key()] = it.value();
        emit(j);
        return;
    }
    endBar();
    // --quiet hides "OK" but never "NG".
    if (!quiet_ || !ok) std::fprintf(out_, "%s: %s\n", command.c_str(), ok ? "OK" : "NG");
    std::fflush(out_);
}

// Returns the failure's exit code so the caller can end with it; code and hint are left out of the
// JSON when zero or empty.
int Reporter::error(const std::string& command, const Failure& f)
{
    endBar();
    if (json_) {
        Json j = event("error", command);
        j["exit"] = f.exit;
        if (f.code) j["code"] = f.code;
        j["message"] = f.message;
        if (!f.hint.empty()) j["hint"] = f.hint;
        emit(j);
    } else {
        std::fprintf(err_, "qmr: %s\n", f.message.c_str());
        if (!f.hint.empty()) std::fprintf(err_, "  %s\n", f.hint.c_str());
        std::fflush(err_);
    }
    return f.exit;
}

}  // namespace qmr::cli
