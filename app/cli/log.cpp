// qmr log: the unit's OK/NG log of standalone operation.
#include <array>
#include <cstring>
#include <memory>

#include "cli/commands.h"
#include "core/commandnumbers.h"
#include "core/inputfile.h"
#include "core/logtext.h"

namespace qmr::cli {

namespace {

// Uploads the log first so the context's OK and NG counts and NG list are current. The same text t
// is used for the screen and for the file.
int log(Session& s, bool clear, const std::string& path)
{
    FlshContext* c = s.ctx();
    s.run("Log information", app::cmd::LogInfo, QMRLogInfoUpLoad);
    std::array<uint16_t, 32> list{};
    // logHistoryText and logHistoryRows take a 32-entry array, so the context's NG list is copied
    // into one.
    std::memcpy(list.data(), c->ngList, sizeof c->ngList);
    const int op = s.record().standaloneOp;
    std::string t = app::logHistoryText(op, static_cast<int32_t>(c->okCount), static_cast<int32_t>(c->ngCount), list, s.english());
    Json rows = Json::array();
    for (const app::LogRow& r : app::logHistoryRows(static_cast<int32_t>(c->ngCount), list, s.english()))
        rows.push_back({{"number", r.number}, {"code", r.code}, {"text", r.message}});
    // In JSON mode the plain text is not printed at all. On screen, carriage returns are removed
    // and one trailing newline is dropped.
    if (!s.out().json()) {
        std::string plain = t;
        size_t k;
        while ((k = plain.find('\r')) != std::string::npos) plain.erase(k, 1);
        if (!plain.empty() && plain.back() == '\n') plain.pop_back();
        s.out().line(plain);
    }
    // The file gets t unchanged, carriage returns included. A failed write ends the command before
    // any clearing.
    if (!path.empty()) {
        std::string why;
        if (!app::writeWholeFile(path, t.data(), t.size(), &why))
            throw Failure{kExitInput, "the log could not be written to \"" + path + "\": " + why};
    }
    // The counts are cleared only after the log was shown and, if asked, saved.
    if (clear) s.run("Log count clear", app::cmd::LogClear, QMRLogCntClear);
    s.out().result("log", true, {{"ok", c->okCount}, {"ng", c->ngCount}, {"ng_list", rows}, {"cleared", clear}});
    return kExitOk;
}

}  // namespace

void addLogCommand(Commands& c)
{
    // Held by shared_ptr so the parsed values outlive this function and are still there when the
    // callback runs.
    struct Values {
        bool clear = false;
        std::string output;
    };
    auto v = std::make_shared<Values>();
    CLI::App* cmd = c.app.add_subcommand("log", "the unit's OK/NG log of standalone operation");
    cmd->add_flag("--clear", v->clear, "clear the counts afterwards");
    cmd->add_option("-o,--output", v->output, "also write it to this file");
    cmd->callback([&c, v] { c.choose("log", [v](Session& s) { return log(s, v->clear, v->output); }); });
}

}  // namespace qmr::cli
