// qmr, the command line, run in-process against the simulated unit (and,
// built against the gang layout, the simulated gang box): every subcommand's
// success path, its exit code on the failures that matter, and its JSON.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "checks/crc32.h"
#include "cli/cli.h"
#include "cli/clirun.h"
#include "core/images.h"
#include "scratch.h"
#include "core/setrecord.h"
#include "wire/commands.h"
#include "support/hexfiles.h"
#include "support/stockedunit.h"

using namespace qmr::app;
using Json = nlohmann::json;

namespace {

using namespace qmrtest;
using qmrtest::qmr;
using Outcome = qmrtest::QmrRun;

TEST_F(Cli, InfoTellsWhatTheUnitHolds)
{
    // The JSON result carries the unit's serial, its default slot and what it holds. All of these
    // come from what the fixture stocked.
    Outcome r = qmr({"--json", "info"});
    ASSERT_EQ(r.exit, 0) << r.err;
    Json res = r.last("result");
    EXPECT_EQ(res["v"], 1);
    EXPECT_EQ(res["ok"], true);
    EXPECT_EQ(res["usb_serial"], "QMSIM0001");
    EXPECT_EQ(res["default_slot"], 0);
    ASSERT_EQ(res["setting_files"].size(), 1u);
    EXPECT_EQ(res["setting_files"][0]["name"], "DEMO NM78F0511 EPV");
    EXPECT_EQ(res["parameter_files"][0]["name"], "NM78K0X.PRS");
    EXPECT_EQ(res["image"]["name"], "blinky.hex");
    // In the gang build, entry 3 is absent and entry 7 reports firmware. This is consistent with
    // the fixture leaving socket 4 out and filling socket 8.
    if (kGang) {
        EXPECT_EQ(res["sockets"][3]["present"], false);
        EXPECT_EQ(res["sockets"][7]["firmware"], "2.05");
    }
    Outcome human = qmr({"info"});
    EXPECT_EQ(human.exit, 0);
    // The human form lists slot 00, the default, with an asterisk before the setting's name.
    EXPECT_NE(human.out.find("00 * DEMO NM78F0511 EPV"), std::string::npos) << human.out;
}

TEST_F(Cli, ParameterAndSettingFilesAreCheckedThenSentListedSavedAndDeleted)
{
    auto prm = readExampleFile(example("class3.prs"));
    auto bad = prm;
    // Flipping one bit at byte 400 damages the file, so the check refuses it with exit 3 before
    // anything is sent.
    bad[400] ^= 1;
    // The checks come first: a damaged file is refused; one the unit holds
    // is registered already (no failure), --force replaces it.
    EXPECT_EQ(qmr({"prm", "send", t.file("bad.prs", bad)}).exit, 3);
    size_t prmSends = 0;
    // Counts the parameter-download frames the simulator has recorded so far. The counts taken
    // before and after a send show whether anything went to the unit.
    auto countPrmSends = [&] {
        with([&](qmr::sim::Device& d) {
            prmSends = 0;
            for (const auto& f : d.frames()) prmSends += f.command == qmr::wire::cmd::kPrmDownload;
        });
        return prmSends;
    };
    const size_t sendsBefore = countPrmSends();
    // class1.prs is the file the fixture already stocked, so this send reports unchanged and sends
    // no download frame.
    Outcome again = qmr({"--json", "prm", "send", example("class1.prs")});
    EXPECT_EQ(again.exit, 0) << again.err;
    EXPECT_EQ(again.last("result")["unchanged"], true);
    EXPECT_EQ(countPrmSends(), sendsBefore);
    EXPECT_NE(qmr({"prm", "send", example("class1.prs")}).out.find("already registered on the unit; --force replaces it"),
              std::string::npos);
    EXPECT_EQ(qmr({"prm", "send", "--force", example("class1.prs")}).exit, 0);
    EXPECT_GT(countPrmSends(), sendsBefore);
    // class3.prs differs from the stocked file, so the store ends with two parameter files.
    EXPECT_EQ(qmr({"prm", "send", t.file("c3.prs", prm)}).exit, 0);
    with([&](qmr::sim::Device& d) { EXPECT_EQ(d.store().prm.size(), 2u); });
    // Settings: into a slot (the default stays unless --default), out to a
    // file byte for byte, listed, made the default, deleted.
    Outcome sent = qmr({"--json", "set", "send", example("demo.set"), "--slot", "3"});
    EXPECT_EQ(sent.exit, 0) << sent.err;
    EXPECT_EQ(sent.last("result")["default_slot"], 0);
    with([](qmr::sim::Device& d) { EXPECT_EQ(d.store().defaultSetting, 0); });
    Outcome chosen = qmr({"set", "send", example("demo.set"), "--slot", "4", "--default"});
    EXPECT_NE(chosen.out.find("slot 4: DEMO NM78F0511 EPV; the default setting is slot 4"), std::string::npos) << chosen.out;
    with([](qmr::sim::Device& d) { EXPECT_EQ(d.store().defaultSetting, 4); });
    // Slot 4 was the default, so deleting it leaves the unit with no default, and the message says
    // how to choose one.
    Outcome deleted = qmr({"set", "delete", "4"});
    EXPECT_NE(deleted.out.find("slot 4 deleted; the unit has no default setting: qmr set default SLOT chooses one"),
              std::string::npos) << deleted.out;
    std::string copy = t.at("copy.set");
    ASSERT_EQ(qmr({"set", "get", "3", "-o", copy}).exit, 0);
    // The file read back from slot 3 must equal demo.set byte for byte.
    EXPECT_EQ(readExampleFile(copy), readExampleFile(example("demo.set")));
    Outcome list = qmr({"--json", "set", "list"});
    ASSERT_EQ(list.exit, 0);
    EXPECT_EQ(list.last("result")["slots"][3]["used"], true);
    // The list reports every slot, used or not, QMR_SET_ENTRIES in all.
    EXPECT_EQ(list.last("result")["slots"].size(), size_t(QMR_SET_ENTRIES));
    EXPECT_EQ(qmr({"set", "default", "0"}).exit, 0);
    // Making the default the default again (the unit would refuse it) is no failure.
    ASSERT_EQ(qmr({"set", "default", "3"}).exit, 0);
    Outcome same = qmr({"--json", "set", "default", "3"});
    EXPECT_EQ(same.exit, 0) << same.err;
    EXPECT_EQ(same.last("result")["unchanged"], true);
    with([](qmr::sim::Device& d) { EXPECT_EQ(d.store().defaultSetting, 3); });
    EXPECT_EQ(qmr({"set", "delete", "3"}).exit, 0);
    with([](qmr::sim::Device& d) { EXPECT_FALSE(d.store().settings[3].has_value()); });
    // What does not fit: a slot beyond the list, a file that is no setting, one for no parameter file.
    EXPECT_EQ(qmr({"set", "send", example("demo.set"), "--slot", std::to_string(QMR_SET_ENTRIES)}).exit, 2);
    EXPECT_EQ(qmr({"set", "send", example("class1.prs"), "--slot", "2"}).exit, 3);
    auto stranger = readExampleFile(example("demo.set"));
    // Altering byte 6 of a valid setting is expected to leave a setting that fits no parameter
    // file on the unit, so it is refused with exit 3.
    stranger[6] ^= 0x5A;
    EXPECT_EQ(qmr({"set", "send", t.file("stranger.set", stranger), "--slot", "2"}).exit, 3);
    Outcome emptySlot = qmr({"set", "get", "7", "-o", t.at("x.set")});  // an empty slot: the unit says so
    EXPECT_EQ(emptySlot.exit, 5);
    EXPECT_NE(emptySlot.err.find("That slot is empty: qmr set list"), std::string::npos) << emptySlot.err;
    // The folder gone does not exist, so the output file cannot be created, and that is exit 3.
    EXPECT_EQ(qmr({"set", "get", "0", "-o", t.at("gone/x.set")}).exit, 3);  // a file that cannot be written
}

TEST_F(Cli, ImagesGoDownOnceWithIfChangedComeBackAsSRecordsAndTheirSumsAreReported)
{
    Outcome down = qmr({"--json", "image", "download", example("blinky.hex")});
    ASSERT_EQ(down.exit, 0) << down.err;
    EXPECT_EQ(down.last("result")["skipped"], false);
    const std::string crc = down.last("result")["crc"];
    with([&](qmr::sim::Device& d) { EXPECT_EQ(d.store().image->name, "blinky.hex"); });
    // blinky.mot is the same image as blinky.hex in S-records. With --if-changed the download is
    // skipped, and the CRC matches the one reported first.
    Outcome same = qmr({"--json", "image", "download", "--if-changed", example("blinky.mot")});
    ASSERT_EQ(same.exit, 0);
    EXPECT_EQ(same.last("result")["skipped"], true);  // the same image in S-records
    EXPECT_EQ(same.last("result")["crc"], crc);
    // Upload: the S-records of the unit's image.
    std::string up = t.at("up.s");
    ASSERT_EQ(qmr({"image", "upload", "-o", up}).exit, 0);
    std::ifstream f(up, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<uint8_t> image;
    with([&](qmr::sim::Device& d) { image = d.store().image->data; });
    // The uploaded file must equal the S-record text of the whole stored image, starting at
    // address 0 and running its full size.
    EXPECT_EQ(text, sRecordText(image.data(), image.size(), 0, uint32_t(image.size())));
    Outcome info = qmr({"--json", "image", "info"});
    ASSERT_EQ(info.exit, 0);
    EXPECT_EQ(info.last("result")["crc"], crc);
    // Times in ISO 8601; the range the records cover beside what the unit stores.
    const std::string stamp = info.last("result")["timestamp"];
    EXPECT_TRUE(std::regex_match(stamp, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)"))) << stamp;
    // end is inclusive. For example, start 0 and end 0xFF give a range_bytes of 256.
    EXPECT_EQ(info.last("result")["range_bytes"],
              info.last("result")["end"].get<uint32_t>() - info.last("result")["start"].get<uint32_t>() + 1);
    // The report side by side: the file, the unit, the device.
    Outcome sums = qmr({"--json", "checksum", example("blinky.hex")});
    ASSERT_EQ(sums.exit, 0) << sums.err;
    Json res = sums.last("result");
    // The file's CRC and the unit's CRC both equal the one reported at download, so same is true.
    // The file's fill is reported as 0xFF.
    EXPECT_EQ(res["file"]["crc"], crc);
    EXPECT_EQ(res["unit"]["crc"], crc);
    EXPECT_EQ(res["same"], true);
    EXPECT_NE(res["file"]["fill"].get<std::string>().find("0xFF"), std::string::npos);
    EXPECT_FALSE(sums.all("unit").empty());
    // A file that is not an image, one cut off, one missing: each refusal names the file.
    const std::string cut = t.file("cut.hex", ":10010000214601360121470136007EFE09D2190140\r\n");
    const std::pair<std::string, const char*> refused[] = {
        {example("demo.set"), "is no Intel HEX or S-record file"},
        {cut, "is damaged or cut off"},
        {t.at("none.hex"), "does not exist"},
    };
    for (const auto& [file, why] : refused) {
        Outcome r = qmr({"image", "download", file});
        EXPECT_EQ(r.exit, 3) << file;
        // Each refusal must quote the file's path and give its reason.
        EXPECT_NE(r.err.find("\"" + file + "\""), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(why), std::string::npos) << r.err;
    }
}

TEST_F(Cli, TheGangBoxTakesImagesUpTo4MBTheSingleUnitLargerOnes)
{
    auto sized = [&](const char* name, uint32_t size) {
        // Puts 16 bytes at address 0 and one byte at size - 1, so the image spans exactly size
        // bytes. With 0x400000, the last byte is at 0x3FFFFF.
        return t.file(name, qmrtest::intelHex({{0, std::vector<uint8_t>(16, 0x42)}, {size - 1, {0x24}}}));
    };
    auto stored = [] {
        size_t n = 0;
        // Returns 0 when the store holds no image.
        with([&](qmr::sim::Device& d) { n = d.store().image ? d.store().image->size : 0; });
        return n;
    };
    const std::string exact = sized("exact.hex", 0x400000), over = sized("over.hex", 0x400001);
    ASSERT_EQ(qmr({"image", "download", exact}).exit, 0);
    EXPECT_EQ(stored(), 0x400000u);
    Outcome r = qmr({"image", "download", over});
    if (kGang) {
        EXPECT_EQ(r.exit, 3);
        EXPECT_NE(r.err.find("\"" + over + "\" is larger than the 4 MB the gang box takes"), std::string::npos) << r.err;
        // In the gang build, the refused download must not touch the stored image, which stays at
        // 0x400000 bytes.
        EXPECT_EQ(stored(), 0x400000u);  // the image before stays
    } else {
        EXPECT_EQ(r.exit, 0) << r.err;
        // The single unit keeps the larger image. It stores it in whole blocks, so the stored size
        // only has to exceed 0x400000.
        EXPECT_GT(stored(), 0x400000u);  // in whole blocks
    }
}

TEST_F(Cli, DeviceOperationsReportEachSocketAndTheirExitSaysHowTheyWent)
{
    // Each device operation must succeed and emit one unit event per present socket: six in the
    // gang build, one otherwise.
    for (const char* op : {"erase", "blank", "program", "verify", "epv", "security", "device-checksum", "signature"}) {
        Outcome r = qmr({"--json", op});
        EXPECT_EQ(r.exit, 0) << op << ": " << r.err << r.out;
        EXPECT_EQ(r.last("result")["ok"], true) << op;
        EXPECT_EQ(r.all("unit").size(), kGang ? 6u : 1u) << op;
    }
    // A target error: exit 1 and the socket that failed.
    with([](qmr::sim::Device& d) { d.injectTargetError(kGang ? 3 : 1, 15); });
    Outcome ng = qmr({"--json", "epv"});
    EXPECT_EQ(ng.exit, 1);
    int failed = 0;
    for (const Json& u : ng.all("unit")) {
        if (u["result"] == "NG") {
            ++failed;
            EXPECT_EQ(u["socket"], kGang ? 3 : 1);
            EXPECT_EQ(u["code"], 15);
            EXPECT_EQ(u["text"], "It is a verifying error. ");
            EXPECT_NE(u["hint"].get<std::string>().find("socket's contacts"), std::string::npos) << u;
        }
    }
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(ng.last("result")["ok"], false);
    // The unit refuses the command: exit 5 with its status text.
    with([](qmr::sim::Device& d) { d.injectStatus(0x25, 27); });
    Outcome refused = qmr({"--json", "epv"});
    EXPECT_EQ(refused.exit, 5);
    EXPECT_NE(refused.last("error")["message"].get<std::string>().find("carried out by the management flow"), std::string::npos);
    EXPECT_FALSE(refused.last("error")["hint"].get<std::string>().empty());
    // No image: the device commands say what is missing before they start.
    with([](qmr::sim::Device& d) { d.store().image.reset(); });
    Outcome empty = qmr({"blank"});
    EXPECT_EQ(empty.exit, 5);
    EXPECT_NE(empty.err.find("no image"), std::string::npos);
}

TEST_F(Cli, AnotherDevicesSignatureOrSecurityFlagsNotSetMakeTheSocketNg)
{
    using Check = qmr::sim::Device::Check;
    const struct {
        const char* op;
        Check check;
        const char* field;
        const char* text;
    } cases[] = {
        {"signature", Check::WrongSignature, "signature", "the signature is not the setting's device"},
        {"security", Check::SecurityNotSet, "security", "the security flags were not set"},
    };
    // The failure is injected at socket 5 in the gang build, so the other five sockets must still
    // report OK in both result and the checked field.
    const int socket = kGang ? 5 : 1;
    for (const auto& c : cases) {
        with([&](qmr::sim::Device& d) { d.injectCheckFailure(socket, c.check); });
        Outcome r = qmr({"--json", c.op});
        EXPECT_EQ(r.exit, 1) << c.op << ": " << r.err << r.out;
        EXPECT_EQ(r.last("result")["ok"], false) << c.op;
        ASSERT_EQ(r.all("unit").size(), kGang ? 6u : 1u) << c.op;
        for (const Json& u : r.all("unit")) {
            const bool bad = u["socket"] == socket;
            EXPECT_EQ(u["result"], bad ? "NG" : "OK") << c.op << " " << u;
            EXPECT_EQ(u[c.field], bad ? "NG" : "OK") << c.op << " " << u;
            if (bad) {
                EXPECT_EQ(u["text"], c.text) << c.op;
            }
        }
        // The next one finds the setting's device again.
        EXPECT_EQ(qmr({c.op}).exit, 0) << c.op;
    }
}

TEST_F(Cli, NoUnitAndABrokenLinkExitWith4AndSayWhatToDo)
{
    // A tty path that does not exist means no unit, exit 4. The hint points to qmr doctor.
    Outcome none = qmr({"--link", "tty:/nonexistent/ttyUSB9", "--json", "info"});
    EXPECT_EQ(none.exit, 4);
    EXPECT_NE(none.last("error")["hint"].get<std::string>().find("qmr doctor"), std::string::npos);
    setenv("QMR_LINK", "sim", 1);
    // Unplugs the simulated unit partway through the epv, so the broken link also ends in exit 4.
    with([](qmr::sim::Device& d) { d.unplugAfter(40); });
    Outcome broken = qmr({"epv"});
    EXPECT_EQ(broken.exit, 4);
    // The unit is reset so the commands after it start from a plugged-in unit again.
    resetSimulatedUnit();
    EXPECT_EQ(qmr({"nonsense"}).exit, 2);
    EXPECT_EQ(qmr({"set", "send"}).exit, 2);
    // Malformed link specs are usage errors, exit 2, like an unknown subcommand or a send with no
    // file.
    for (const char* link : {"bogus", "tty:", "usb"}) EXPECT_EQ(qmr({"--link", link, "info"}).exit, 2) << link;
    EXPECT_EQ(qmr({"--help"}).exit, 0);
}

TEST_F(Cli, TheTargetIsReadOutAndSerialNumbersAreWritten)
{
    // Program the targets first so that there is something to read.
    ASSERT_EQ(qmr({"epv"}).exit, 0);
    if (kGang) {
        // A name with {socket} in it names each socket's file; a folder takes socketN.s files.
        Outcome r = qmr({"--json", "read", "-o", t.at("dump{socket}.s"), "--socket", "2", "--socket", "5"});
        ASSERT_EQ(r.exit, 0) << r.err;
        EXPECT_EQ(r.last("result")["files"].size(), 2u);
        const std::string folder = t.at("dumps");
        mkdir(folder.c_str(), 0700);
        // A folder as -o takes one socketN.s file for every present socket, so 4 and 7 are absent.
        ASSERT_EQ(qmr({"read", "-o", folder}).exit, 0);
        for (int p : {2, 5}) EXPECT_TRUE(std::ifstream(t.at("dump" + std::to_string(p) + ".s")).good()) << p;
        for (int p : {1, 2, 3, 5, 6, 8}) EXPECT_TRUE(std::ifstream(folder + "/socket" + std::to_string(p) + ".s").good()) << p;
        // One file for several sockets is refused before anything is read; one socket may go to one file.
        Outcome plain = qmr({"read", "-o", t.at("one.s"), "--socket", "2", "--socket", "5"});
        EXPECT_EQ(plain.exit, 2);
        EXPECT_NE(plain.err.find("{socket}"), std::string::npos) << plain.err;
        // The refusal comes before any read, so one.s is never created.
        EXPECT_FALSE(std::ifstream(t.at("one.s")).good());
        EXPECT_EQ(qmr({"read", "-o", t.at("one.s"), "--socket", "3"}).exit, 0);
        EXPECT_TRUE(std::ifstream(t.at("one.s")).good());
        // Socket 4 holds no unit and socket 9 is out of range. Both are usage errors.
        EXPECT_EQ(qmr({"read", "-o", t.at("dump.s"), "--socket", "4"}).exit, 2);  // socket 4 holds no unit
        EXPECT_EQ(qmr({"read", "-o", t.at("dump.s"), "--socket", "9"}).exit, 2);
    } else {
        ASSERT_EQ(qmr({"read", "-o", t.at("dump.s")}).exit, 0);
        std::ifstream f(t.at("dump.s"), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        auto mem = target(1);
        // Only the first 48 characters are compared: the start of the S-records for the first 16
        // bytes of position 1.
        EXPECT_EQ(text.substr(0, 48), sRecordText(mem.data(), mem.size(), 0, 16).substr(0, 48));
    }
    // The address takes an upper-case 0X prefix. A two-byte serial starting at fffe is written
    // high byte first, so 0x20 holds 0xFF and 0x21 holds 0xFE.
    Outcome s = qmr({"--json", "serial", "epv", "--address", "0X20", "--size", "2", "--start", "fffe"});
    ASSERT_EQ(s.exit, 0) << s.err;
    auto units = s.all("unit");
    ASSERT_EQ(units.size(), kGang ? 6u : 1u);
    EXPECT_EQ(units[0]["serial"], "fffe");
    auto m = target(1);
    EXPECT_EQ(m[0x20], 0xFF);
    EXPECT_EQ(m[0x21], 0xFE);
    // Serials follow socket numbers, not present sockets. Socket 1 gets fffe, 2 gets ffff, 3 wraps
    // to 0000, and so on up to socket 8 at 0005. The next base is 0006. The single unit's next is
    // simply ffff.
    if (kGang) {
        // Socket 8 (the eighth number) and the next base after it.
        EXPECT_EQ(units.back()["serial"], "0005");
        EXPECT_EQ(s.last("result")["next"], "0006");
    } else {
        EXPECT_EQ(s.last("result")["next"], "ffff");
    }
    // A size of 3 is a usage error. An address of ffffff is refused with exit 3. So is start 100,
    // because 0x100 does not fit in one byte.
    EXPECT_EQ(qmr({"serial", "epv", "--address", "20", "--size", "3", "--start", "1"}).exit, 2);
    EXPECT_EQ(qmr({"serial", "epv", "--address", "ffffff", "--size", "1", "--start", "1"}).exit, 3);
    EXPECT_EQ(qmr({"serial", "epv", "--address", "20", "--size", "1", "--start", "100"}).exit, 3);
}

TEST_F(Cli, TheLogIsShownSavedAndCleared)
{
    // Seeds the counters and two NG codes, 40 and 15, whose texts appear in the saved log.
    with([](qmr::sim::Device& d) {
        d.store().okCount = 12;
        d.store().ngCount = 2;
        d.store().ngList[0] = 40;
        d.store().ngList[1] = 15;
    });
    Outcome r = qmr({"--json", "log", "-o", t.at("log.txt"), "--clear"});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.last("result")["ok"], 12);
    EXPECT_EQ(r.last("result")["ng"], 2);
    EXPECT_EQ(r.last("result")["ng_list"][1]["number"], "001");
    std::ifstream f(t.at("log.txt"), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // The list entries are numbered down from the NG count: the first entry (code 40) is 002 and
    // the second (code 15) is 001.
    EXPECT_EQ(text.substr(text.find("OK/NG")), "OK/NG Count :  12 / 2 \r\n002 A (blank check) target has written it. \r\n001 It is a verifying error. \r\n");
    // --clear resets the unit's counters after the log is read and saved.
    with([](qmr::sim::Device& d) { EXPECT_EQ(d.store().okCount, 0u); });
}

TEST_F(Cli, FirmwareGoesToTheUnitInTwoStagesWhenItIsOld)
{
    // A wait of 0 ms keeps the firmware stages from pausing the test.
    setenv("QMR_FIRMWARE_WAIT_MS", "0", 1);
    // Gives one unit (socket 2 in the gang box) the old version 0x0203, so the update takes two
    // stages.
    if (kGang) resetSimulatedGangBox({1, 2}, [](qmr::sim::Config& c) { c.versions[1] = 0x0203; });
    else resetSimulatedUnit([](qmr::sim::Config& c) { c.versions[0] = 0x0203; });
    stockSimulatedUnit(QM_EXAMPLES_DIR, "class1.prs", "demo.set", 0x1000);
    std::string big = t.file("qm_fw_big.hex", qmrtest::firmwareHex(0xE200));
    // The intermediate firmware lies beside the program: here, the examples.
    with([](qmr::sim::Device& d) { d.clearFrames(); });
    Outcome r = qmr({"--json", "firmware", big});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.last("result")["stages"], 2);
    size_t starts = 0;
    with([&](qmr::sim::Device& d) {
        // Counts firmware start frames, 0x2C in the gang build and 0x02 otherwise. Each stage
        // sends one, so there are two.
        for (const auto& f : d.frames()) starts += f.command == (kGang ? 0x2C : 0x02);
    });
    EXPECT_EQ(starts, 2u);
    // Without the marker: refused before anything is sent.
    EXPECT_EQ(qmr({"firmware", t.file("plain.hex", qmrtest::firmwareHex(0x2000, qmrtest::Marker::None))}).exit, 3);
    if (kGang) {
        Outcome box = qmr({"--json", "firmware", "--gang-box", example("qmgang_fw_demo.hex")});
        EXPECT_EQ(box.exit, 0) << box.err;
        EXPECT_EQ(box.last("result")["target"], "gang box");
    } else {
        // --gang-box makes no sense for a single unit, so it is a usage error.
        EXPECT_EQ(qmr({"firmware", "--gang-box", example("qm_fw_demo.hex")}).exit, 2);
    }
}

#ifdef QMR_GANG
TEST_F(Cli, AGangEpvWithOneFailedSocketInJson)
{
    // Code 40 at socket 6 fails only that socket. Every event still carries v, command and result.
    with([](qmr::sim::Device& d) { d.injectTargetError(6, 40); });
    Outcome r = qmr({"--json", "epv"});
    EXPECT_EQ(r.exit, 1);
    auto units = r.all("unit");
    ASSERT_EQ(units.size(), 6u);  // the sockets that hold a unit
    std::vector<int> sockets;
    for (const Json& u : units) {
        sockets.push_back(u["socket"]);
        EXPECT_EQ(u["v"], 1);
        EXPECT_EQ(u["command"], "epv");
        EXPECT_EQ(u["result"], u["socket"] == 6 ? "NG" : "OK");
    }
    // Unit events come in ascending socket order and only for present sockets.
    EXPECT_EQ(sockets, (std::vector<int>{1, 2, 3, 5, 6, 8}));
    EXPECT_EQ(r.last("result")["ok"], false);
}

TEST_F(Cli, TheProductionLoopRunsAnEpvWhenTheButtonIsPressed)
{
    // Running info first readies the box, which unmasks the buttons the loop waits on.
    ASSERT_EQ(qmr({"info"}).exit, 0);  // the buttons are unmasked once the box is ready
    with([](qmr::sim::Device& d) {
        d.clearFrames();
        d.pressStartButton();
    });
    // Runs one cycle, polling for the pressed button every 10 ms. The cycle must send exactly one
    // epv frame (0x25).
    Outcome r = qmr({"--json", "run", "--on-button", "--cycles", "1", "--poll-ms", "10"});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.last("result")["cycles"], 1);
    EXPECT_EQ(r.all("unit").size(), 6u);
    size_t epvs = 0;
    with([&](qmr::sim::Device& d) {
        for (const auto& f : d.frames()) epvs += f.command == 0x25;
    });
    EXPECT_EQ(epvs, 1u);
    // A failed socket in a cycle: the loop's exit says so, the buttons are unmasked again.
    with([](qmr::sim::Device& d) {
        d.injectTargetError(2, 15);
        d.pressStartButton();
    });
    Outcome ng = qmr({"--json", "run", "--on-button", "--cycles", "1", "--poll-ms", "10"});
    EXPECT_EQ(ng.exit, 1);
    EXPECT_EQ(ng.last("result")["failed_cycles"], 1);
    // Even after a failed cycle, the loop must leave the buttons unmasked.
    with([](qmr::sim::Device& d) { EXPECT_FALSE(d.buttonsMasked()); });
}
#endif

}  // namespace

int main(int argc, char** argv)
{
    // The environment is set before any test runs, so every in-process run of qmr reads the
    // simulated link and a 300 ms read timeout.
    setenv("QMR_LINK", "sim", 1);
    setenv("QMR_SIM_DIR", "", 1);
    setenv("QMR_READ_TIMEOUT_MS", "300", 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
