// qmr prm send, qmr set list|send|get|delete|default: the parameter and
// setting files the unit stores.
#include <cstring>
#include <memory>

#include "cli/args.h"
#include "cli/commands.h"
#include "core/commandnumbers.h"
#include "core/inputfile.h"
#include "core/setfiles.h"

namespace qmr::cli {

namespace {

using app::SetRecord;

// Builds a message that begins with the quoted path. When checkInputFile found nothing wrong with
// the file itself, the caller's notOfItsKind text gives the reason it was refused; otherwise the
// check's own text does. For example, "a.prs" with Ok and "is larger than a parameter file" gives
// "\"a.prs\" is larger than a parameter file".
std::string inputProblem(const std::string& path, app::InputFile p, const char* notOfItsKind)
{
    return "\"" + path + "\" " + (p == app::InputFile::Ok ? notOfItsKind : app::inputFileText(p));
}

// Reads and checks the parameter file and compares its identity with the names the unit listed in
// the context. Only then does it copy the record into the context and run the send and a Start.
// Every input problem throws Failure with kExitInput before any command reaches the unit.
int prmSend(Session& s, const std::string& path, bool force)
{
    PrmRecord* rec = QMRReadPRM(path.c_str(), 0);
    // A null record is explained only afterwards by checkInputFile. If the file itself passes that
    // check, the refusal is reported with the "is larger than a parameter file" text.
    if (!rec) throw Failure{kExitInput, inputProblem(path, app::checkInputFile(path), "is larger than a parameter file")};
    // From here on QMRFreePRM releases the record on every exit, including the throws below.
    std::unique_ptr<PrmRecord, void (*)(PrmRecord*)> hold(rec, QMRFreePRM);
    switch (app::checkParameterRecord(*rec)) {
    case app::PrmFileCheck::ChecksumError:
        throw Failure{kExitInput, "\"" + path + "\" is not a parameter file: its checksum is wrong"};
    case app::PrmFileCheck::TooNew:
        throw Failure{kExitInput, "\"" + path + "\" is of a newer format than this program takes", "Upgrade the program."};
    case app::PrmFileCheck::Ok: break;
    }
    FlshContext* c = s.ctx();
    // The identity and the name both come from the record's image: the name is the 30 bytes at
    // offset 16.
    const uint8_t* id = app::prmIdentity(rec->prmImage);
    const std::string name = fieldText(rec->prmImage + 16, 30);
    bool held = false;
    // Reads at most QMR_PRM_NAME_MAX entries even if prmNameCount claims more. It compares only
    // the first four bytes of each name with the identity, and any match marks the file as held.
    for (int i = 0; i < c->prmNameCount && i < QMR_PRM_NAME_MAX; ++i) held |= std::memcmp(c->prmNameList[i], id, 4) == 0;
    // Registering what the unit holds already is no failure: a script may
    // send it every run.  --force replaces it.
    if (held && !force) {
        s.out().line(name + " (" + hex32(qmr_be32(id)) + ") is already registered on the unit; --force replaces it");
        s.out().result("prm send", true, {{"name", name}, {"id", hex32(qmr_be32(id))}, {"unchanged", true}});
        return kExitOk;
    }
    // The whole record is copied into the context, where the send command takes it from.
    std::memcpy(&c->prm, rec, sizeof(PrmRecord));
    // The guard lives until the function returns, so both runs below happen under it.
    Session::Committed whole(s);
    s.run("Parameter file send", app::cmd::PrmSend, QMRPRMSend);
    // Start follows every change this file makes to the unit: send, delete and default.
    s.run("Start", app::cmd::Start, QMRStartCmd);
    s.out().result("prm send", true, {{"name", name}, {"id", hex32(qmr_be32(id))}, {"unchanged", false}});
    return kExitOk;
}

// A slot as typed: 0 to the last slot of the unit.
int slotArg(const std::string& option, const std::string& text) { return int(decimalArg(option, text, 0, QMR_SET_ENTRIES - 1)); }

// Slots as every message and help text numbers them.
const std::string kSlots = "numbered from 0 to " + std::to_string(QMR_SET_ENTRIES - 1);

// The slot the unit runs, or -1 when it has no default setting.
int defaultSlot(const FlshContext* c) { return c->settingsNumberValid && c->setValid ? c->settingsNumber : -1; }

// Turns defaultSlot's result into prose. -1 gives "the unit has no default setting"; 3 gives "the
// default setting is slot 3".
std::string defaultText(int slot)
{
    return slot < 0 ? std::string("the unit has no default setting") : "the default setting is slot " + std::to_string(slot);
}

// Runs no unit command and uses only what the context already holds. It prints one line per slot
// and builds a JSON array with one entry per slot. In each setNameList entry the parameter-file
// name starts at byte 1 and the setting name at byte 33, 32 bytes each. A slot counts as used when
// its parameter-file name is not empty.
int setList(Session& s)
{
    FlshContext* c = s.ctx();
    Json slots = Json::array();
    const int def = defaultSlot(c);
    for (int i = 0; i < QMR_SET_ENTRIES; ++i) {
        std::string prm = fieldText(c->setNameList[i] + 1, 32), set = fieldText(c->setNameList[i] + 33, 32);
        bool used = !prm.empty();
        slots.push_back({{"slot", i}, {"used", used}, {"name", set}, {"parameter_file", prm}, {"default", i == def}});
        char l[128];
        // Slot 5 as the default, holding setting ABC for parameter file P1, prints "05 * ABC"
        // padded to 32 columns, then "P1". An unused slot shows "-" in place of the setting name.
        std::snprintf(l, sizeof l, "%02d %c %-32s %s", i, i == def ? '*' : ' ', used ? set.c_str() : "-", prm.c_str());
        s.out().line(l);
    }
    s.out().result("set list", true, {{"slots", slots}, {"default_slot", def}});
    return kExitOk;
}

// Validates in stages before changing anything: the size, readability and kind of the file, then
// whether the unit already holds its parameter file. After that it copies the record into the
// context, sets the slot, sends, and may restore the old default.
int setSend(Session& s, const std::string& path, int slot, bool makeDefault)
{
    SetRecord rec;
    app::InputFile problem = app::InputFile::Ok;
    app::SetFileResult r = app::readSetFile(path, rec, &problem);
    // A wrong size gets its own message stating the expected 16384 bytes. Every other read failure
    // is explained by the input-file check.
    if (r == app::SetFileResult::WrongSize)
        throw Failure{kExitInput, "\"" + path + "\" is not a setting file (a setting file holds 16384 bytes)"};
    if (r != app::SetFileResult::Ok) throw Failure{kExitInput, inputProblem(path, problem, "cannot be read")};
    switch (app::setFileKind(rec)) {
    case app::SetFileKind::ParameterFile:
        throw Failure{kExitInput, "\"" + path + "\" is a parameter file, not a setting file",
                      "qmr prm send " + path + " registers it; a setting file is made by the Setup dialog."};
    case app::SetFileKind::NotASetting:
        throw Failure{kExitInput, "\"" + path + "\" is not a setting file (it has no setting name and format)"};
    case app::SetFileKind::TooNew:
        throw Failure{kExitInput, "\"" + path + "\" is a setting file of a newer format than this program takes",
                      "Upgrade the program."};
    case app::SetFileKind::Setting: break;
    }
    FlshContext* c = s.ctx();
    bool known = false;
    // The identity is read from the start of the setting record with the same prmIdentity used on
    // a parameter image. It is matched against the unit's names exactly as in prmSend.
    const uint8_t* id = app::prmIdentity(reinterpret_cast<const uint8_t*>(&rec));
    for (int i = 0; i < c->prmNameCount && i < QMR_PRM_NAME_MAX; ++i) known |= std::memcmp(c->prmNameList[i], id, 4) == 0;
    if (!known)
        throw Failure{kExitInput, "the unit holds no parameter file " + hex32(qmr_be32(id)) + " for \"" + path + "\"",
                      "Send its parameter file first: qmr prm send FILE.prs"};
    // The unit makes the setting it registers its default; unless that is
    // asked for, the default it had is given back.
    const int before = defaultSlot(c);
    // settingsRecord and settingsNumber are what the send command takes from the context.
    std::memcpy(c->settingsRecord, &rec, sizeof rec);
    c->settingsNumber = static_cast<uint8_t>(slot);
    Session::Committed whole(s);
    s.run("Setting file send", app::cmd::SetSend, QMRSETSend);
    // Restores the old default only when one existed and it was another slot. For example, if the
    // default was 2 and the file goes into slot 5 without --default, a Default setting with 2
    // runs. If there was no default (-1), the new slot stays the default.
    if (!makeDefault && before >= 0 && before != slot) {
        c->settingsNumber = static_cast<uint8_t>(before);
        s.run("Default setting", app::cmd::SetDefault, QMRSETDefaultSet);
    }
    s.run("Start", app::cmd::Start, QMRStartCmd);
    // The default is read back from the context after the runs, so the message and JSON show the
    // state the commands left.
    const int now = defaultSlot(c);
    const std::string name = fieldText(reinterpret_cast<const uint8_t*>(rec.setFileName), 32);
    s.out().line("slot " + std::to_string(slot) + ": " + name + "; " + defaultText(now) +
                 (now == slot && !makeDefault ? " (the unit had none)" : ""));
    s.out().result("set send", true, {{"slot", slot}, {"name", name}, {"default_slot", now}});
    return kExitOk;
}

// The slot is chosen through settingsNumberChosen, not settingsNumber. The settings record is then
// copied out of the context before it is written. Neither a Committed guard nor a Start is used
// here.
int setGet(Session& s, int slot, const std::string& path)
{
    s.ctx()->settingsNumberChosen = static_cast<uint8_t>(slot);
    s.run("Setting file upload", app::cmd::SetUpload, QMRSETUpLoad);
    SetRecord rec;
    std::memcpy(&rec, s.ctx()->settingsRecord, sizeof rec);
    std::string why;
    // A write failure carries the writer's own reason and exits with kExitInput.
    if (app::writeSetFile(path, rec, &why) != app::SetFileResult::Ok)
        throw Failure{kExitInput, "the setting file could not be written to \"" + path + "\": " + why};
    s.out().result("set get", true, Json{{"slot", slot}, {"file", path}});
    return kExitOk;
}

// Records whether the slot was the default before deleting it. That way the message can point to
// qmr set default when the delete left the unit with no default.
int setDelete(Session& s, int slot)
{
    FlshContext* c = s.ctx();
    const bool wasDefault = defaultSlot(c) == slot;
    c->setDeleteNumber = static_cast<uint8_t>(slot);
    Session::Committed whole(s);
    s.run("Setting file delete", tag::SetDelete, QMRSETFileDelete);
    s.run("Start", app::cmd::Start, QMRStartCmd);
    const int now = defaultSlot(c);
    // Deleting the default leaves the unit with another one or none: say which.
    s.out().line("slot " + std::to_string(slot) + " deleted; " + defaultText(now) +
                 (wasDefault && now < 0 ? ": qmr set default SLOT chooses one" : ""));
    s.out().result("set delete", true, {{"slot", slot}, {"default_slot", now}});
    return kExitOk;
}

// The check repeats defaultSlot's conditions inline. It returns without running any command only
// when both validity flags are set and the slot matches.
int setDefault(Session& s, int slot)
{
    FlshContext* c = s.ctx();
    // The unit refuses to make its default the default again: a script that
    // sets it every run is told it is so, not that something failed.
    if (c->settingsNumberValid && c->setValid && c->settingsNumber == slot) {
        s.out().line("slot " + std::to_string(slot) + " is the default already");
        s.out().result("set default", true, {{"slot", slot}, {"unchanged", true}});
        return kExitOk;
    }
    c->settingsNumber = static_cast<uint8_t>(slot);
    Session::Committed whole(s);
    s.run("Default setting", app::cmd::SetDefault, QMRSETDefaultSet);
    s.run("Start", app::cmd::Start, QMRStartCmd);
    s.out().result("set default", true, {{"slot", slot}});
    return kExitOk;
}

}  // namespace

// All subcommands share one Values object held by a shared_ptr. Each callback captures that
// pointer by value, so the object outlives this function. CLI11 fills the fields during parsing,
// before any callback runs, and each callback only hands a Session function to c.choose.
void addFileCommands(Commands& c)
{
    struct Values {
        std::string file, slot, output;
        bool force = false, makeDefault = false;
    };
    auto v = std::make_shared<Values>();

    CLI::App* prm = c.app.add_subcommand("prm", "parameter files on the unit");
    // require_subcommand(1) asks for exactly one subcommand, so a bare "qmr prm" is a usage error.
    prm->require_subcommand(1);
    CLI::App* prmSendCmd = prm->add_subcommand("send", "register a parameter file (checked first)");
    prmSendCmd->add_option("FILE", v->file, "the *.prs file")->required();
    prmSendCmd->add_flag("--force", v->force, "replace a parameter file the unit holds already");
    prmSendCmd->callback([&c, v] { c.choose("prm send", [v](Session& s) { return prmSend(s, v->file, v->force); }); });

    CLI::App* set = c.app.add_subcommand("set", "setting files on the unit");
    set->require_subcommand(1);
    set->add_subcommand("list", "the unit's setting slots")->callback([&c] { c.choose("set list", setList); });
    CLI::App* send = set->add_subcommand("send", "register a *.set file in a slot");
    send->add_option("FILE", v->file, "the *.set file")->required();
    // The slot is kept as text. slotArg checks it against 0 to QMR_SET_ENTRIES-1 only when the
    // chosen function runs.
    send->add_option("--slot", v->slot, "the slot, " + kSlots)->required();
    send->add_flag("--default", v->makeDefault, "also make it the default setting the unit runs");
    send->callback([&c, v] {
        c.choose("set send", [v](Session& s) { return setSend(s, v->file, slotArg("--slot", v->slot), v->makeDefault); });
    });
    CLI::App* get = set->add_subcommand("get", "save a slot's setting file");
    get->add_option("SLOT", v->slot, "the slot, " + kSlots)->required();
    get->add_option("-o,--output", v->output, "the file to write")->required();
    get->callback([&c, v] {
        c.choose("set get", [v](Session& s) { return setGet(s, slotArg("SLOT", v->slot), v->output); });
    });
    CLI::App* del = set->add_subcommand("delete", "delete a slot's setting file");
    del->add_option("SLOT", v->slot, "the slot, " + kSlots)->required();
    del->callback([&c, v] { c.choose("set delete", [v](Session& s) { return setDelete(s, slotArg("SLOT", v->slot)); }); });
    CLI::App* def = set->add_subcommand("default", "make a slot the default the unit runs");
    def->add_option("SLOT", v->slot, "the slot, " + kSlots)->required();
    def->callback([&c, v] { c.choose("set default", [v](Session& s) { return setDefault(s, slotArg("SLOT", v->slot)); }); });
}

}  // namespace qmr::cli
