// The single-unit program's command chains and the flows of setting,
// parameter and image files, against the simulated unit.
#include "fixture.h"

#include <unistd.h>

#include <cstring>

#include <QDir>

#include "core/setfiles.h"
#include "core/setrecord.h"

using namespace qmtest;
namespace fs = std::filesystem;

namespace {


// Each test starts from a freshly reset simulated unit stocked with the class-1 parameter file,
// the demo setting in slot 0 and a 0x800-byte image, so a test that needs another stock resets the
// unit again before its session starts.
class Chains : public ::testing::Test {
protected:
    void SetUp() override
    {
        Unit::reset();
        Unit::store();
    }
    // Copies a slot's stored setting record while holding the device; an empty vector means the
    // slot holds nothing, which the tests use to check a deletion or a refused send.
    std::vector<uint8_t> stored(int slot)
    {
        std::vector<uint8_t> out;
        Unit::with([&](qmr::sim::Device& d) {
            if (d.store().settings[size_t(slot)]) out = *d.store().settings[size_t(slot)];
        });
        return out;
    }
    // Counts start-command lines in the scripted log; the chains below expect exactly one after a
    // restart, e.g. after a delete or after overwriting the current parameter file.
    int startCommands(const Session& s) const { return s.screen.logCount(QStringLiteral(">>COMMAND: Start Command")); }
};

TEST_F(Chains, SetupListsTheUnitOpensTheDialogSendsTheSettingAndStartsAgain)
{
    Session s;
    ASSERT_TRUE(s.start());
    // The scripted dialog runs inside the trigger: it checks the parameter name the unit reported,
    // picks multiplier index 1, renames the setting and presses OK, which must succeed.
    s.screen.setup = [](SetupDialogLogic& d) {
        EXPECT_TRUE(d.okEnabled());
        EXPECT_EQ(d.parameterName(), QStringLiteral("NM78K0X.PRS"));
        d.model().chooseMultiplier(1);  // 2.0
        d.model().typeSettingName("LINE B");
        EXPECT_TRUE(d.ok());
    };
    s.trigger(Action::Setup);
    ASSERT_TRUE(s.waitLog(QStringLiteral("Initialization Completion")));
    EXPECT_EQ(s.screen.setupDialogs, 1);
    // Only the command headers are kept, so the assertion checks the chain's order: list, dialog,
    // send, then a fresh start, with a reset before each device step.
    QStringList order;
    for (const QString& l : s.screen.log)
        if (l.startsWith(QStringLiteral(">>COMMAND: "))) order << l;
    EXPECT_EQ(order, (QStringList{">>COMMAND: Reset.", ">>COMMAND: PRM SET List Upload & SET Default Get Command", ">>COMMAND: Device Setup",
                                  ">>COMMAND: Reset.", ">>COMMAND: SET Send Command", ">>COMMAND: Reset.",
                                  ">>COMMAND: Start Command"}));
    auto rec = stored(0);
    // The stored record is the full 16384 bytes; the name typed in the dialog is read back as six
    // bytes at offset 0x30.
    ASSERT_EQ(rec.size(), 16384u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec.data()) + 0x30, 6), "LINE B");
    EXPECT_EQ(rec[0x60], 0x20);
    EXPECT_EQ(s.screen.form.setting, QStringLiteral("LINE B"));
    // The oscillator text on the form must show the chosen multiplier; on failure the whole text
    // is printed.
    EXPECT_NE(s.screen.form.oscillator.indexOf(QStringLiteral("* 2.0")), -1) << s.screen.form.oscillator.toStdString();
}

TEST_F(Chains, SetupOnAUnitWithoutSettingsMakesOneInTheChosenSlot)
{
    Unit::reset();
    Unit::store(false, 0x800);
    Session s;
    ASSERT_TRUE(s.start());
    // The update dialog accepts with the name FIRST; that name is later read back from the setup
    // dialog's controls.
    s.screen.settingUpdate = [](SettingUpdateLogic& u) {
        EXPECT_TRUE(u.hasParameterList());
        return u.accept(QStringLiteral("FIRST"), 0);
    };
    // In Select mode an empty slot is refused on the first accept (the one box checked below).
    // Only the third call, made after the double click, is returned to the program.
    s.screen.settingList = [](SettingListLogic& l) {
        EXPECT_EQ(l.mode(), ListMode::Select);
        EXPECT_FALSE(l.accept(4));   // an empty slot: "Input SET filename"
        EXPECT_FALSE(l.doubleClick(4));  // the update dialog names it
        return l.accept(4);
    };
    s.screen.setup = [](SetupDialogLogic& d) {
        EXPECT_FALSE(d.controlsEnabled());  // only Select and Cancel without a setting
        d.select();
        // Selecting loads asynchronously; the test waits for loading to end before the controls
        // are enabled and hold the chosen name.
        ASSERT_TRUE(waitUntil([&] { return !d.loading(); }));
        EXPECT_TRUE(d.controlsEnabled());
        EXPECT_EQ(QString::fromStdString(d.controls().setName.text), QStringLiteral("FIRST"));
        d.ok();
    };
    s.trigger(Action::Setup);
    ASSERT_TRUE(s.waitLog(QStringLiteral("Initialization Completion")));
    EXPECT_EQ(s.screen.messageTexts(), QStringList{QStringLiteral("Input SET filename")});
    EXPECT_EQ(stored(4).size(), 16384u);
    // The chosen slot 4 becomes the context's current setting number.
    EXPECT_EQ(s.ctx()->settingsNumber, 4);
    EXPECT_EQ(s.screen.form.setting, QStringLiteral("FIRST"));
}

TEST_F(Chains, ACancelledSetupRestoresTheRecordsAndSendsNothing)
{
    Session s;
    ASSERT_TRUE(s.start());
    FlshContext* c = s.ctx();
    // Snapshots of the setting record, the parameter image and the slot number, taken before the
    // dialog runs, so the cancel can be checked byte for byte.
    const std::vector<uint8_t> before(c->settingsRecord, c->settingsRecord + 16384);
    const std::vector<uint8_t> prmBefore(c->prm.prmImage, c->prm.prmImage + sizeof c->prm.prmImage);
    const uint8_t numberBefore = c->settingsNumber;
    s.screen.setup = [c](SetupDialogLogic& d) {
        // What the dialog's uploads and choices leave in the context: another
        // setting, another parameter file, another slot.
        d.model().typeSettingName("CHANGED");
        std::memset(c->settingsRecord + 0x30, 'X', 8);
        c->prm.prmImage[20] ^= 0xFF;
        c->settingsNumber = static_cast<uint8_t>(c->settingsNumber + 3);
        // Cancel comes after the changes, so the program must put back the snapshot values, not
        // merely skip the send.
        d.cancel();
    };
    s.trigger(Action::Setup);
    ASSERT_TRUE(s.waitIdle());
    // The setup command line proves the dialog's chain ran before the record checks.
    ASSERT_TRUE(s.waitLog(QStringLiteral(">>COMMAND: Device Setup")));
    EXPECT_EQ(std::vector<uint8_t>(c->settingsRecord, c->settingsRecord + 16384), before);
    EXPECT_EQ(std::vector<uint8_t>(c->prm.prmImage, c->prm.prmImage + sizeof c->prm.prmImage), prmBefore);
    EXPECT_EQ(c->settingsNumber, numberBefore);
    // A cancelled setup sends no setting to the unit.
    EXPECT_FALSE(s.screen.logged(QStringLiteral(">>COMMAND: SET Send Command")));
}

TEST_F(Chains, ParameterFileSendRefusesWhatIsNoParameterFileAndAsksBeforeOverwriting)
{
    Scratch t;
    auto prm = readBytes(example("class3.prs"));
    // Flipping byte 300 leaves the stored checksum wrong. Setting the first byte to 5 gives a file
    // the program refuses with the upgrade box in the cases below.
    auto bad = prm;
    bad[300] ^= 0xFF;
    auto v5 = prm;
    v5[0] = 5;
    Session s;
    ASSERT_TRUE(s.start());
    struct Case {
        const char* name;
        std::vector<FileAnswer> files;
        std::vector<Answer> answers;
        QStringList boxes;
        bool sent;
    };
    // The same bytes under two extensions: the first case answers the file dialog with X.PRS, gets
    // the choose box, then answers with X.prs and the file is sent.
    const QString upper = t.file("X.PRS", prm), good = t.file("X.prs", prm), sum = t.file("bad.prs", bad), five = t.file("v5.prs", v5);
    const QString missing = t.at("missing.prs");
    // An empty box text is counted but not compared. Files answer the file dialogs in order and
    // answers answer the questions in order.
    const std::vector<Case> cases = {
        {"upper-case extension, then the right one", {{true, upper}, {true, good}}, {}, {"Choose a parameter file", QString()}, true},
        {"a checksum error", {{true, sum}}, {}, {QString(), "It is a checksum, error"}, false},
        {"version 5", {{true, five}}, {}, {QString(), "It doesn't cope with this parameter file. \n Upgrade the GUI.  "}, false},
        {"a file that is not there", {{true, missing}}, {}, {QString(), QString()}, false},
        {"registration cancelled", {{true, good}}, {Answer::Cancel}, {QString()}, false},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh unit, so a file sent by an earlier case cannot make `held`
        // true.
        Unit::reset();
        Unit::store();
        s.screen.messages.clear();
        s.screen.files.assign(c.files.begin(), c.files.end());
        s.screen.answers.assign(c.answers.begin(), c.answers.end());
        s.trigger(Action::PrmDownload);
        ASSERT_TRUE(s.waitIdle()) << c.name;
        bool held = false;
        // `held` asks whether the unit stores a file under the identity of the unmodified class3
        // file.
        Unit::with([&](qmr::sim::Device& d) { held = d.store().prm.count(Unit::prmId(prm)) != 0; });
        EXPECT_EQ(held, c.sent) << c.name;
        QStringList shown = s.screen.messageTexts();
        ASSERT_EQ(shown.size(), c.boxes.size()) << c.name << ": " << shown.join("|").toStdString();
        for (int i = 0; i < shown.size(); ++i)
            if (!c.boxes[i].isEmpty()) {
                EXPECT_EQ(shown[i], c.boxes[i]) << c.name;
            }
        // The missing-file box contains the scratch path, so only its closing phrase is checked.
        if (QString(c.name).contains("not there")) {
            EXPECT_TRUE(shown.back().contains(QStringLiteral("does not exist")));
        }
    }
}

TEST_F(Chains, ParameterFileOfTheCurrentSettingIsOverwrittenAndSetupOpensAfterTheStart)
{
    // The unit's file, changed and with its checksum made right again.
    Scratch t;
    auto prm = readBytes(example("class1.prs"));
    prm[300] ^= 0x5A;
    // The checksum is recomputed over bytes 6 to 16383 and written low byte first into bytes 2 to
    // 5, so the changed file passes the program's check and reaches the overwrite question.
    uint32_t crc = qmr::checks::crc32Zip(prm.data() + 6, 16384 - 6);
    for (int i = 0; i < 4; ++i) prm[size_t(2 + i)] = uint8_t(crc >> (8 * i));
    Session s;
    ASSERT_TRUE(s.start());
    s.screen.files.push_back({true, t.file("changed.prs", prm)});
    // Cancelling the setup that opens after the restart ends the chain.
    s.screen.setup = [](SetupDialogLogic& d) { d.cancel(); };
    s.trigger(Action::PrmDownload);
    ASSERT_TRUE(s.waitLog(QStringLiteral(">>COMMAND: Device Setup")));
    QStringList shown = s.screen.messageTexts();
    // Two questions: whether to register, then whether to overwrite, because the unit already
    // holds a file of that name.
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("May I register ")));
    EXPECT_EQ(shown[1], QStringLiteral(" NM78K0X.PRS has already been registered  May I overwrite it? "));
    EXPECT_EQ(s.screen.messages[1].caption, QStringLiteral("Quillmarker / Parameter registration"));
    EXPECT_EQ(s.screen.setupDialogs, 1);
    // Overwriting the current setting's parameter file restarts the program once, then opens
    // setup.
    EXPECT_EQ(startCommands(s), 1);
    Unit::with([&](qmr::sim::Device& d) {
        // The file is replaced, not added: the unit still holds exactly one parameter file.
        ASSERT_EQ(d.store().prm.size(), 1u);
        EXPECT_EQ(d.store().prm.begin()->second, prm);  // the unit holds the new file
        EXPECT_TRUE(d.store().settings[0].has_value());  // and the setting made for it
    });
    EXPECT_EQ(s.screen.form.setting, QStringLiteral("DEMO NM78F0511 EPV"));
}

TEST_F(Chains, SettingDownloadFromDiskFollowsTheFileRules)
{
    Scratch t;
    auto demo = readBytes(example("demo.set"));
    auto v3 = demo;
    // The changed byte gives a setting the program refuses with the upgrade box. Changing byte 6
    // makes the program find no registered parameter file for the setting, so no list is shown.
    v3[0] = 3;
    auto stranger = demo;
    stranger[6] ^= 0x5A;
    t.file("abc.set", demo);
    t.file("a.set", demo);
    t.file("v3.set", v3);
    t.file("stranger.set", stranger);
    Session s;
    ASSERT_TRUE(s.start());
    struct Case {
        const char* chosen;
        int slot;            // the slot the registration dialog returns
        bool listShown;
        const char* box;     // last box, or null
        bool sent;
    };
    // None of abc, abc.txt or a.b.c exists as written. The cases expect each to be read from a
    // .set file written above, e.g. abc.txt from abc.set and a.b.c from a.set.
    const Case cases[] = {
        {"abc", 3, true, nullptr, true},
        {"abc.txt", 4, true, nullptr, true},
        {"a.b.c", 5, true, nullptr, true},
        {"stranger", -1, false, "A parameter file doesn't exist", false},
        {"v3", 6, true, "It doesn't cope with this setting file. \n Upgrade the GUI.  ", false},
    };
    for (const auto& c : cases) {
        s.screen.messages.clear();
        // The list count is taken before the trigger, so the difference shows whether this case
        // opened the registration list.
        int lists = s.screen.settingLists;
        s.screen.files.push_back({true, t.at(c.chosen)});
        s.screen.settingList = [&](SettingListLogic& l) {
            EXPECT_EQ(l.mode(), ListMode::Registration);
            return l.accept(c.slot);
        };
        s.trigger(Action::SetDownload);
        ASSERT_TRUE(s.waitIdle()) << c.chosen;
        if (c.sent) {
            // A sent setting restarts the program, so the test waits for the start to complete
            // before checking the slot.
            ASSERT_TRUE(s.waitLog(QStringLiteral("Initialization Completion"))) << c.chosen;
        }
        EXPECT_EQ(s.screen.settingLists - lists, c.listShown ? 1 : 0) << c.chosen;
        if (c.box) {
            EXPECT_EQ(s.screen.messages.back().text, QString::fromUtf8(c.box)) << c.chosen;
        }
        // Slot -1 means no list was answered. For v3, slot 6 must still differ from the demo
        // record.
        if (c.slot >= 0) {
            EXPECT_EQ(stored(c.slot) == demo, c.sent) << c.chosen;
        }
    }
    // The unit's default slot cannot be overwritten through registration.
    SettingListLogic reg(s.screen, ListMode::Registration, {}, {}, 0);
    s.screen.messages.clear();
    // Slot 0 is refused at accept, before any send, with a box naming the slot.
    EXPECT_FALSE(reg.accept(0));
    EXPECT_EQ(s.screen.messages.back().text, QStringLiteral("[00] It can't be overwritten to Default SET file"));
}

TEST_F(Chains, SettingUploadWritesTheFileWholeOrTellsWhyNot)
{
    Scratch t;
    Session s;
    ASSERT_TRUE(s.start());
    s.screen.settingList = [](SettingListLogic& l) {
        EXPECT_EQ(l.mode(), ListMode::Upload);
        // Uploading slot 0 should give back the demo setting stocked in SetUp.
        return l.accept(0);
    };
    s.screen.files.push_back({true, t.at("copy.set")});
    s.trigger(Action::SetUpload);
    ASSERT_TRUE(s.waitLog(QStringLiteral("SET File Upload Command Completion")));
    ASSERT_TRUE(s.waitIdle());
    // The written file must equal demo.set byte for byte.
    EXPECT_EQ(readBytes(t.at("copy.set").toStdString()), readBytes(example("demo.set")));
    // A folder that is not there: a box and a log line, no file.
    s.screen.files.push_back({true, t.at("gone/copy.set")});
    s.trigger(Action::SetUpload);
    // A failed write has no completion line to wait for, so the test waits for the box and for
    // idle.
    ASSERT_TRUE(waitUntil([&] { return !s.screen.messages.empty() && s.logic->idle(); }));
    EXPECT_TRUE(s.screen.messages.back().text.startsWith(QStringLiteral("The setting file could not be written to ")));
    // The missing folder is not created on the way.
    EXPECT_FALSE(fs::exists(t.path / "gone"));
    EXPECT_EQ(s.screen.log.filter(QStringLiteral("SET File not written")).size(), 1);
}

TEST_F(Chains, DeleteThenStart)
{
    // Slot 9 gets a copy of the default setting so there is a setting to delete.
    Unit::with([](qmr::sim::Device& d) { d.store().settings[9] = d.store().settings[0]; });
    Session s;
    ASSERT_TRUE(s.start());
    s.screen.settingList = [](SettingListLogic& l) {
        EXPECT_EQ(l.mode(), ListMode::Delete);
        return l.accept(9);
    };
    s.trigger(Action::SetDelete);
    ASSERT_TRUE(s.waitLog(QStringLiteral("Initialization Completion")));
    // The last box is the confirmation naming the setting and its slot.
    EXPECT_EQ(s.screen.messages.back().text, QStringLiteral("May I delete DEMO NM78F0511 EPV [09] ?"));
    EXPECT_TRUE(stored(9).empty());
    // One start follows the delete.
    EXPECT_EQ(startCommands(s), 1);
}

TEST_F(Chains, AHexFileIsLoadedDownloadedAndItsInformationUploaded)
{
    Session s;
    ASSERT_TRUE(s.start());
    s.screen.files.push_back({true, QString::fromStdString(example("blinky.hex")), true});
    s.trigger(Action::HexDownload);
    ASSERT_TRUE(s.waitLog(QStringLiteral("HEX File Infomation Upload Command Completion")));
    // The file dialog was asked for the hex and S-record filter and for the security box.
    EXPECT_EQ(s.screen.fileRequests.back().initialName, QStringLiteral("*.hex;*.s"));
    EXPECT_TRUE(s.screen.fileRequests.back().securityBox);
    // The CRC of the loaded image: as the library's loader reads the file.
    HexContext* h = QMRHexOpen(example("blinky.hex").c_str(), nullptr, 0, nullptr, 0, 0);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(waitUntil([&] { return __atomic_load_n(&h->loadState, __ATOMIC_ACQUIRE) != 0; }));
    uint32_t crc = qmr::checks::crc32Bzip2(h->imageBuffer, h->imageSize);
    uint32_t size = h->imageSize;
    QMRHexClose(h);
    EXPECT_EQ(s.ctx()->hexCrc, crc);
    EXPECT_EQ(s.ctx()->hexSize, size);
    EXPECT_EQ(s.ctx()->hexSecurity, 1);
    // The form shows the CRC as eight upper-case hex digits.
    EXPECT_EQ(s.screen.form.hexCrc, QString::asprintf("%08X", crc));
    EXPECT_EQ(s.screen.form.hexName, QStringLiteral("blinky.hex"));
    Unit::with([&](qmr::sim::Device& d) {
        ASSERT_TRUE(d.store().image.has_value());
        EXPECT_EQ(d.store().image->crc, crc);
        EXPECT_EQ(d.store().image->kind, 1);
    });
    // The information upload empties the log before its lines.
    EXPECT_EQ(s.screen.log.filter(QStringLiteral(">>COMMAND: HEX")), QStringList{">>COMMAND: HEX Info UpLoad Command"});
}

TEST_F(Chains, AnImageDeepInTheFileSystemStillLoads)
{
    Scratch t;
    std::string deep = t.path.string();
    // Folders of 40 'd' characters are added (41 characters each with the slash) until the path is
    // at least 300 characters long. From a 20-character scratch path that takes 7 levels, giving
    // 307.
    while (deep.size() < 300) {
        deep += "/" + std::string(40, 'd');
        fs::create_directory(deep);
    }
    fs::copy_file(example("blinky.hex"), deep + "/blinky.hex");
    Session s;
    ASSERT_TRUE(s.start());
    s.screen.files.push_back({true, QString::fromStdString(deep + "/blinky.hex")});
    s.trigger(Action::HexDownload);
    ASSERT_TRUE(s.waitLog(QStringLiteral("HEX File Infomation Upload Command Completion")));
    EXPECT_TRUE(s.screen.messages.empty()) << s.screen.messageTexts().join("|").toStdString();
    EXPECT_EQ(s.screen.form.hexName, QStringLiteral("blinky.hex"));
    // Sets the working directory back to the root so the deep folder is not left as the current
    // directory.
    QDir::setCurrent(QStringLiteral("/"));
}

TEST_F(Chains, ImageFilesThatDoNotLoadSayWhy)
{
    Scratch t;
    std::string cut = ":10010000214601360121470136007EFE09D2190140\r\n";  // no end record
    QString cutFile = t.file("cut.hex", std::vector<uint8_t>(cut.begin(), cut.end()));
    QString text = t.file("notes.hex", {'h', 'e', 'l', 'l', 'o'});
    Session s;
    ASSERT_TRUE(s.start());
    struct Case {
        QString path;
        QString box;
        QString caption;
    };
    // Texts and captions are compared exactly, trailing spaces included; the cut file's checksum
    // box and caption come in Japanese.
    const Case cases[] = {
        {cutFile, QString::fromUtf8(" チェックサムエラーです "), QString::fromUtf8("警告")},
        {text, QStringLiteral("The file which was not a HEX file format was chosen"), QStringLiteral("Warning ")},
        {t.at("none.hex"), QStringLiteral("The file ") + t.at("none.hex") + QStringLiteral(" does not exist."), QStringLiteral("Warning ")},
        {QString::fromStdString(t.path.string()), QStringLiteral("The file ") + QString::fromStdString(t.path.string()) +
                                                      QStringLiteral(" is not a regular file."), QStringLiteral("Warning ")},
    };
    for (const auto& c : cases) {
        s.screen.messages.clear();
        s.screen.files.push_back({true, c.path});
        s.trigger(Action::HexDownload);
        // A failed load logs no completion line, so the box is the first sign the command ended.
        ASSERT_TRUE(waitUntil([&] { return !s.screen.messages.empty(); })) << c.path.toStdString();
        ASSERT_TRUE(s.waitIdle());
        EXPECT_EQ(s.screen.messages.back().text, c.box);
        EXPECT_EQ(s.screen.messages.back().caption, c.caption);
        // No failed load may go on to a download command.
        EXPECT_FALSE(s.screen.logged(QStringLiteral(">>COMMAND: HEX DownLoad Command")));
    }
}

}  // namespace

namespace qmtest {

// The line under the status line names the step a unit still lacks, and a
// registered parameter file says so before it.
TEST_F(Chains, TheStatusAreaSaysWhichStepComesNext)
{
    // Each case stocks a fresh unit in steps; the empty unit stocks nothing, and an empty `next`
    // means nothing is left to do.
    struct Case {
        const char* name;
        std::function<void()> stock;
        const char* next;  // what the line holds; empty: nothing left to do
    } cases[] = {
        {"an empty unit", [] {}, "Next step: register a parameter file on the unit (File > Parameter File Download)."},
        {"a parameter file only", [] { Unit::store(false, 0); },
         "Next step: make the setting the unit programs with (Option > Setup)."},
        {"a setting but no image", [] { Unit::store(true, 0); },
         "Next step: download the program image to the unit (File > HEX File Download)."},
        {"a unit ready to program", [] { Unit::store(); }, ""},
    };
    for (const Case& c : cases) {
        Unit::reset();
        c.stock();
        Session s;
        ASSERT_TRUE(s.start()) << c.name;
        EXPECT_EQ(s.screen.nextStep, QString::fromUtf8(c.next)) << c.name;
    }
    // Registering a parameter file on the empty unit: it is said to be there, and what follows.
    Unit::reset();
    Session s;
    ASSERT_TRUE(s.start());
    s.screen.files.push_back({true, QString::fromStdString(example("class1.prs"))});
    s.trigger(Action::PrmDownload);
    // Registration restarts the program, so the test waits for that single start and idle before
    // reading the line.
    ASSERT_TRUE(waitUntil([&] { return startCommands(s) == 1 && s.logic->idle(); }));
    EXPECT_EQ(s.screen.nextStep, QStringLiteral("The parameter file NM78K0X.PRS is registered on the unit. Next step: make "
                                                 "the setting the unit programs with (Option > Setup)."));
}

// QM shows the last device operation's result beside the status line until the next command.
TEST_F(Chains, TheLastDeviceOperationsResultStaysUntilTheNextCommand)
{
    Unit::reset();
    Unit::store();
    Session s;
    ASSERT_TRUE(s.start());
    // A successful EPV leaves "OK" with the OK flag set.
    s.trigger(Action::Epv);
    ASSERT_TRUE(s.waitLog(QStringLiteral("PROGRESS 100 Completion")));
    EXPECT_EQ(s.screen.result, QStringLiteral("OK"));
    EXPECT_TRUE(s.screen.resultOk);
    // An error injected on unit 1 shows as NG with its code in hex, here 15.
    Unit::with([](qmr::sim::Device& d) { d.injectTargetError(1, 0x15); });
    s.trigger(Action::Program);
    ASSERT_TRUE(waitUntil([&] { return !s.screen.messages.empty() && s.logic->idle(); }));
    EXPECT_EQ(s.screen.result, QStringLiteral("NG [Error Code : 15]"));
    EXPECT_FALSE(s.screen.resultOk);
    // The unit finished without error but the signature it read is not the device's.
    Unit::with([](qmr::sim::Device& d) { d.injectCheckFailure(1, qmr::sim::Device::Check::WrongSignature); });
    s.trigger(Action::Signature);
    // The signature check ends without a device error, yet the result is plain NG with no code.
    ASSERT_TRUE(s.waitLog(QStringLiteral("Signature > NG")));
    EXPECT_EQ(s.screen.result, QStringLiteral("NG"));
    EXPECT_FALSE(s.screen.resultOk);
    s.screen.setup = [](SetupDialogLogic& d) { d.cancel(); };
    s.trigger(Action::Setup);  // the next command clears it
    ASSERT_TRUE(s.waitIdle());
    EXPECT_EQ(s.screen.result, QString());
}

}  // namespace qmtest
