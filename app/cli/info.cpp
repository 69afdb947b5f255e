// qmr info: what the unit holds.
#include "cli/commands.h"
#include "core/summary.h"

namespace qmr::cli {

namespace {

// Reads what the context already holds and builds the JSON result and the text lines side by side,
// so both outputs carry the same facts; only the start and the firmware part depend on whether
// this is built for the gang box.
int info(Session& s)
{
    FlshContext* c = s.ctx();
    Json j;
    Reporter& out = s.out();
    // usbSerial is a fixed-size field, so fixedText trims it to the text it holds, and an empty
    // serial is printed as "(none)".
    const std::string serial = fixedText(reinterpret_cast<const char*>(c->usbSerial), sizeof c->usbSerial);
    j["unit"] = kGang ? "gang box" : "single unit";
    j["usb_serial"] = serial;
    out.line(std::string(kGang ? "gang box" : "unit") + ", USB serial " + (serial.empty() ? "(none)" : serial));
#ifdef QMR_GANG
    const std::string gv = firmwareText(c);
    j["firmware"] = gv;
    j["build"] = qmr_info_build(c);
    out.line(std::string("gang box firmware ") + gv + " build " + std::to_string(qmr_info_build(c)));
    Json positions = Json::array();
    // Sockets are shown numbered from 1. Firmware and build are read only for a socket where
    // present() holds, and any other socket is listed as empty.
    for (int i = 0; i < QMR_UNITS; ++i) {
        Json p;
        p["socket"] = i + 1;
        p["present"] = present(c, i);
        if (present(c, i)) {
            p["firmware"] = unitFirmwareText(qmr_info_version(c, i));
            p["build"] = qmr_info_unit_word(c, i);
            out.line("  socket " + std::to_string(i + 1) + ": unit firmware " + unitFirmwareText(qmr_info_version(c, i)) + " build " +
                     std::to_string(qmr_info_unit_word(c, i)));
        } else {
            out.line("  socket " + std::to_string(i + 1) + ": empty");
        }
        positions.push_back(p);
    }
    j["sockets"] = positions;
#else
    j["firmware"] = unitFirmwareText(qmr_info_version(c, 0));
    j["build"] = c->buildNumber;
    out.line("firmware " + unitFirmwareText(qmr_info_version(c, 0)) + " build " + std::to_string(c->buildNumber));
#endif
    Json prms = Json::array();
    out.line("parameter files: " + std::to_string(c->prmNameCount));
    // The loop stops at QMR_PRM_NAME_MAX even if prmNameCount claims more. Each entry holds a
    // 4-byte big-endian id followed by a 32-byte name.
    for (int i = 0; i < c->prmNameCount && i < QMR_PRM_NAME_MAX; ++i) {
        uint32_t id = qmr_be32(c->prmNameList[i]);
        std::string name = fieldText(c->prmNameList[i] + 4, 32);
        prms.push_back({{"id", hex32(id)}, {"name", name}});
        out.line("  " + hex32(id) + "  " + name);
    }
    j["parameter_files"] = prms;
    Json slots = Json::array();
    // A default counts only when both flags are set. Otherwise def is -1, which matches no slot
    // index, so no slot gets the '*' and the JSON default_slot is -1.
    const int def = c->settingsNumberValid && c->setValid ? c->settingsNumber : -1;
    out.line("setting files: " + std::to_string(c->setNameCount) + (def >= 0 ? ", default " + std::to_string(def) : ", no default"));
    for (int i = 0; i < QMR_SET_ENTRIES; ++i) {
        // Byte 0 of an entry is skipped, the parameter file name starts at 1 and the setting name
        // at 33. An entry whose parameter file name is empty is an unused slot and is left out.
        std::string prm = fieldText(c->setNameList[i] + 1, 32), set = fieldText(c->setNameList[i] + 33, 32);
        if (prm.empty()) continue;
        slots.push_back({{"slot", i}, {"name", set}, {"parameter_file", prm}, {"default", i == def}});
        char l[128];
        std::snprintf(l, sizeof l, "  %02d %c %-32s %s", i, i == def ? '*' : ' ', set.c_str(), prm.c_str());
        out.line(l);
    }
    j["setting_files"] = slots;
    j["default_slot"] = def;
    char stamp[15];
    qmr_info_timestamp(c, stamp);
    const uint32_t crc = qmr_info_hex_crc(c);
    const std::string name = fixedText(c->systemText, sizeof c->systemText);
    // A CRC of 0 is taken to mean no image is stored, which gives a JSON null and "image: none".
    if (crc) {
        j["image"] = {{"name", name}, {"crc", hex32(crc)}, {"timestamp", app::isoTimestampText(stamp)}};
        out.line("image: " + name + "  CRC " + hex32(crc) + "  time stamp " + app::isoTimestampText(stamp));
    } else {
        j["image"] = nullptr;
        out.line("image: none");
    }
    s.out().result("info", true, j);
    return kExitOk;
}

}  // namespace

void addInfoCommand(Commands& c)
{
    c.app.add_subcommand("info", "the unit's description, firmware, stored files, settings and image")->callback([&c] {
        c.choose("info", info);
    });
}

}  // namespace qmr::cli
