// qmr firmware: the unit's (the gang box's units', or the gang box's own)
// firmware, old units through the intermediate firmware first.
#include <chrono>
#include <memory>
#include <thread>

#include "cli/commands.h"
#include "cli/image.h"
#include "core/commandnumbers.h"
#include "core/images.h"
#include "core/unitcontext.h"

namespace qmr::cli {

namespace {

// Sets the pause after each firmware write, in ms, from QMR_FIRMWARE_WAIT_MS. Unset or empty gives
// 3000, a negative value gives 0, and text atoi cannot read also gives 0. For example, "500" waits
// half a second.
int firmwareWaitMs()
{
    const char* e = std::getenv("QMR_FIRMWARE_WAIT_MS");
    if (!e || !*e) return 3000;
    int v = std::atoi(e);
    return v < 0 ? 0 : v;
}

// Points the context at the caller's image bytes only while the update command runs, then clears
// the pointer before the wait and the Start. target reaches the context only in gang builds.
void updateFirmware(Session& s, const Image& fw, int target, const char* step)
{
    FlshContext* c = s.ctx();
    c->firmwareImage = fw.bytes.data();
    c->firmwareSize = static_cast<uint32_t>(fw.bytes.size());
    c->hexSum = fw.sum;
#ifdef QMR_GANG
    c->firmwareTarget = target;
#else
    (void)target;
#endif
    s.run(step, app::cmd::Firmware, QMRFIRMUpdate);
    c->firmwareImage = nullptr;
    // The unit restarts with its new firmware.
    std::this_thread::sleep_for(std::chrono::milliseconds(firmwareWaitMs()));
    s.run("Start", app::cmd::Start, QMRStartCmd);
}

// Refuses --gang-box in a non-gang build and loads the file with the gang or unit marker check. It
// stops before starting if an interrupt is pending; after that, both stages run under one
// Committed guard.
int firmware(Session& s, const std::string& path, bool gangBox)
{
    if (gangBox && !kGang) throw Failure{kExitUsage, "--gang-box needs --gang"};
    Image fw = loadImage(path, gangBox ? QMR_FW_CHECK_GANG : QMR_FW_CHECK_UNIT);
    FlshContext* c = s.ctx();
    // Once the update begins it runs to its end (both stages).
    s.stopIfInterrupted("the firmware update");
    Session::Committed whole(s);
    if (gangBox) {
        updateFirmware(s, fw, 1, "Gang box firmware update");
        s.out().result("firmware", true, {{"target", "gang box"}, {"stages", 1}});
        return kExitOk;
    }
    // Units older than 2.04 take a large image only after the intermediate firmware.
    uint16_t versions[8];
    // A single unit is judged by versions[0] alone. The gang check gets the whole array together
    // with the image size.
    app::unitVersionsOf(c, versions);
    const uint32_t size = static_cast<uint32_t>(fw.bytes.size());
    const bool twoStage = kGang ? app::gangNeedsIntermediateFirmware(versions, size)
                                : app::needsIntermediateFirmware(versions[0], size);
    if (twoStage) {
        // The intermediate image is found in the program folder and loaded with the unit check.
        // Both unit stages use target 2, while the gang box's own update uses target 1.
        std::string inter = app::intermediateFirmwarePath(s.g().programFolder);
        s.out().step(">> the units are older than 2.04: " + inter + " goes first");
        Image mid = loadImage(inter, QMR_FW_CHECK_UNIT);
        updateFirmware(s, mid, 2, "Intermediate firmware update");
    }
    updateFirmware(s, fw, 2, "Firmware update");
    s.out().result("firmware", true, {{"target", kGang ? "units" : "unit"}, {"stages", twoStage ? 2 : 1}});
    return kExitOk;
}

}  // namespace

void addFirmwareCommand(Commands& c)
{
    struct Values {
        std::string file;
        bool gangBox = false;
    };
    auto v = std::make_shared<Values>();
    CLI::App* cmd = c.app.add_subcommand("firmware", "update the unit's firmware (old units in two stages)");
    cmd->add_option("FILE", v->file, "qm_fw*.hex (qmgang_fw*.hex with --gang-box)")->required();
    if (kGang) cmd->add_flag("--gang-box", v->gangBox, "update the gang box's own firmware");
    cmd->callback([&c, v] { c.choose("firmware", [v](Session& s) { return firmware(s, v->file, v->gangBox); }); });
}

}  // namespace qmr::cli
