// The exported interface, the worker and the ring, against the in-process
// simulated unit (single unit or gang box, by build).
#include <chrono>
#include <cstdlib>
#include <thread>

#include "sim/host.h"
#include "checks/codes.h"
#include "support.h"

using qmrtest::Session;
using qmrtest::texts;

namespace {

using qmrtest::kGang;

// SetUp resets the in-process simulated unit to this build's environment config before each test.
// Injected statuses, silences and store contents therefore do not carry over between tests.
// configure lets a test change that config and reset again, and withUnit runs code against the
// live device.
class WorkerTest : public ::testing::Test {
protected:
    void SetUp() override { qmr::sim::resetDevice(qmr::sim::environmentConfig(qmrtest::kGang)); }
    void configure(const std::function<void(qmr::sim::Config&)>& f)
    {
        auto c = qmr::sim::environmentConfig(qmrtest::kGang);
        f(c);
        qmr::sim::resetDevice(c);
    }
    void withUnit(const std::function<void(qmr::sim::Device&)>& f) { qmr::sim::withDevice(f); }
};

TEST_F(WorkerTest, NullContextIsRefusedWith100)
{
    ResetParams p{};
    // Each exported entry point, given a null context, must return QMR_E_NULL without doing
    // anything else.
    std::vector<int> results = {
        QMRFlshReset(nullptr, &p, 0), QMRUSBOpen(nullptr, &p, 0), QMRFlshCmdOpt(nullptr, 1),
        QMRFlshSeqFlg(nullptr, 1),    QMRFlshEPV(nullptr, 0),     QMRFlshErase(nullptr, 0, 0, 0),
        QMRFlshAbort(nullptr, nullptr), QMRFlshModeChange(nullptr, nullptr, 1),
        QMRFlshV850Self(nullptr, nullptr), QMRStartCmd(nullptr, 0), QMRProgress(nullptr, 0),
        QMRFlshGUIQuit(nullptr),      QMRGetDeviceInfo(nullptr, 0), QMRHexDownLoad(nullptr, 0),
    };
    for (int r : results) EXPECT_EQ(r, QMR_E_NULL);
    // QMRFlshGetProg has no code to return, so it signals the null context with a null pointer.
    // QMRFlshClose returns nothing, so the test only calls it.
    EXPECT_EQ(QMRFlshGetProg(nullptr), nullptr);
    QMRFlshClose(nullptr);  // ignored
}

TEST_F(WorkerTest, VersionOfThisBuild) { EXPECT_EQ(QMRGetVersion(), kGang ? 113 : 134); }

TEST_F(WorkerTest, CommandBeforeResetGives131)
{
    Session s;
    ASSERT_NE(s.ctx, nullptr);
    // The tag set on the context before the command must come back unchanged in the record.
    s.ctx->tagA = 7;
    // The call itself returns 0. Without a reset no link is open, so the failure arrives as a
    // record with QMR_E_LINK.
    EXPECT_EQ(QMRStartCmd(s.ctx, 0), 0);
    auto r = s.next();
    EXPECT_EQ(r.code, QMR_E_LINK);
    EXPECT_EQ(r.percent, 100);
    EXPECT_EQ(r.scale, 100);
    EXPECT_EQ(r.tagA, 7);
    EXPECT_STREQ(r.title, "Error notice from the Target");
    EXPECT_STREQ(r.text, qmr::checks::statusRecordText(QMR_E_LINK, true));
    // The record is announced to the window with QMR_MSG_PROGRESS.
    EXPECT_EQ(s.window.lastMessage(), QMR_MSG_PROGRESS);
}

TEST_F(WorkerTest, AbortWhileIdleGivesExactlyOneRecord)
{
    Session s;
    QMRFlshAbort(s.ctx, nullptr);
    auto r = s.next();
    EXPECT_STREQ(r.text, "ABORT ok.");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.percent, 100);
    EXPECT_EQ(r.scale, 100);
    // No second record may arrive within 150 ms.
    EXPECT_FALSE(s.window.wait(150));
}

TEST_F(WorkerTest, SequenceFlagsAreMirrored)
{
    Session s;
    // The stored value is the low three bits of the input in mirror order. For example, 1 (001)
    // becomes 4 (100) and 6 (110) becomes 3 (011). 0xFF keeps 111, which is 7, and 0x18 has its
    // low three bits clear, giving 0.
    const std::pair<int, int> cases[] = {{1, 4}, {4, 1}, {6, 3}, {2, 2}, {0xFF, 7}, {0x18, 0}};
    for (auto [in, out] : cases) {
        EXPECT_EQ(QMRFlshSeqFlg(s.ctx, in), 0);
        EXPECT_EQ(s.ctx->seqFlags, out) << in;
    }
    ResetParams p{};
    p.cmdOption = 0x5A;
    p.seqFlags = 1;
    p.resetWord = 0x12345678;
    // The reset copies cmdOption and resetWord, mirrors seqFlags 1 to 4, and keeps a byte-for-byte
    // copy of the whole parameter block.
    QMRFlshReset(s.ctx, &p, 0);
    EXPECT_EQ(s.next().code, 0);
    EXPECT_EQ(s.ctx->cmdOption, 0x5A);
    EXPECT_EQ(s.ctx->seqFlags, 4);
    EXPECT_EQ(static_cast<uint32_t>(s.ctx->resetWord), 0x12345678u);
    EXPECT_EQ(std::memcmp(&s.ctx->resetParams, &p, sizeof p), 0);
    // Afterwards the sequence flags read 0.
    QMRUSBOpen(s.ctx, &p, 0);
    EXPECT_STREQ(s.next().text, "RESET Command Completion");
    EXPECT_EQ(s.ctx->seqFlags, 0);
    // Only the low byte is kept: 0x1234 becomes 0x34.
    QMRFlshCmdOpt(s.ctx, 0x1234);
    EXPECT_EQ(s.ctx->cmdOption, 0x34);
}

TEST_F(WorkerTest, ModeChangeAndSelfProgrammingStoreTheRecordAndStartNothing)
{
    Session s;
    // calloc zeroes every field not set below.
    auto* prm = static_cast<PrmRecord*>(std::calloc(1, sizeof(PrmRecord)));
    prm->prmFileSize = 16384;
    prm->prmImage[0] = 4;
    EXPECT_EQ(QMRFlshModeChange(s.ctx, prm, 3), 0);
    EXPECT_EQ(s.ctx->mode, 3);
    // The unary plus turns the field into a plain value before EXPECT_EQ takes it.
    EXPECT_EQ(+s.ctx->prm.prmFileSize, 16384u);
    prm->prmImage[0] = 2;
    EXPECT_EQ(QMRFlshV850Self(s.ctx, prm), 0);
    EXPECT_EQ(s.ctx->prm.prmImage[0], 2);
    EXPECT_FALSE(s.window.wait(150));  // no record, not even the closed link's 131
    std::free(prm);
}

TEST_F(WorkerTest, RingKeepsOrderAndAFullPassEmptiesTheOtherTexts)
{
    Session s;
    // One abort per ring slot, each tagged with its index, so the records must come back in the
    // order they were posted.
    for (int i = 0; i < QMR_RING_SIZE; ++i) {
        s.ctx->tagA = i;
        QMRFlshAbort(s.ctx, nullptr);
        auto r = s.next();
        ASSERT_EQ(r.tagA, i);
        ASSERT_STREQ(r.text, "ABORT ok.");
        // Halfway through, slot 10 has already been read but still holds its text. Texts are
        // emptied only once the read index wraps, as checked after the loop.
        if (i == 500) {
            EXPECT_STREQ(s.ctx->ring[10].text, "ABORT ok.");
        }
    }
    // The read index wrapped: every text but the one just handed out is empty.
    EXPECT_EQ(s.ctx->ringRead, 0);
    EXPECT_STREQ(s.ctx->ring[QMR_RING_SIZE - 1].text, "ABORT ok.");
    for (int k = 0; k < QMR_RING_SIZE - 1; ++k) {
        ASSERT_EQ(s.ctx->ring[k].text[0], 0) << k;
        ASSERT_EQ(s.ctx->ring[k].title[0], 0) << k;
    }
    // The next record goes into slot 0, so the write index becomes 1.
    QMRFlshAbort(s.ctx, nullptr);
    EXPECT_STREQ(s.next().text, "ABORT ok.");
    EXPECT_EQ(s.ctx->ringWrite, 1);
}

TEST_F(WorkerTest, InitializationOnAnEmptyUnit)
{
    // Only an image name is stored, with no parameter or settings files. Initialization must still
    // finish, with empty name lists.
    withUnit([](qmr::sim::Device& d) {
        qmr::sim::StoredImage im;
        im.name = "blinky.hex";
        d.store().image = im;
    });
    Session s;
    ASSERT_TRUE(s.reset());
    s.ctx->tagA = 2;
    auto recs = s.initialize();
    std::vector<std::string> expected = {"Initialization ...",
                                         "Initialization startcmd Completion",
                                         "Initialization prm name upload Completion",
                                         "Initialization set name upload Completion"};
    // These are the percents of the matching records. The gang build adds a prs upload step at 99
    // before the two 100% completion records.
    std::vector<int> percents = {1, 25, 50, 75};
    if (kGang) {
        expected.push_back("Initialization prs file upload Completion");
        percents.push_back(99);
    }
    expected.insert(expected.end(), {"Initialization Completion", "Initialization Completion"});
    percents.insert(percents.end(), {100, 100});
    ASSERT_EQ(texts(recs), expected);
    for (size_t i = 0; i < recs.size(); ++i) {
        EXPECT_EQ(recs[i].percent, percents[i]) << i;
        EXPECT_EQ(recs[i].code, 0);
        EXPECT_EQ(recs[i].tagA, 2);
        EXPECT_EQ(recs[i].state, 20);
    }
    // The two completion records differ in the done flag: 1 on the first and 0 on the last.
    EXPECT_EQ(recs[recs.size() - 2].done, 1);
    EXPECT_EQ(recs.back().done, 0);
    EXPECT_STREQ(s.ctx->systemText, "blinky.hex");
    EXPECT_EQ(qmr_info_version(s.ctx, 0), 0x0205);
    EXPECT_EQ(s.ctx->settingsNumberValid, 0);
    EXPECT_EQ(s.ctx->setupInfoValid, 0);
    EXPECT_EQ(s.ctx->prmNameCount, 0);
    EXPECT_EQ(s.ctx->setNameCount, 0);
#ifdef QMR_GANG
    EXPECT_EQ(s.ctx->buttonMask, 1);  // no settings file, no image: buttons stay masked
#else
    EXPECT_EQ(s.ctx->buildNumber, 0x0102);
#endif
    // Back to idle: the next command runs.
    QMRFlshAbort(s.ctx, nullptr);
    EXPECT_STREQ(s.next().text, "ABORT ok.");
}

TEST_F(WorkerTest, VersionWordWithEEEndsWithTheFirmwareUpdateText)
{
    // Version word index 5 in the gang build and index 0 in the single build. 0x01EE has EE as its
    // low byte.
    configure([](qmr::sim::Config& c) { c.versions[kGang ? 5 : 0] = 0x01EE; });
    Session s;
    ASSERT_TRUE(s.reset());
    auto recs = s.initialize();
    const auto& last = recs.back();
    EXPECT_EQ(last.code, 15);
    EXPECT_EQ(last.tagA, 12);
    EXPECT_EQ(last.tagB, 12);
    EXPECT_STREQ(last.text, "ERROR: It is a FirmWare update error ");
    // No further record follows the error.
    EXPECT_FALSE(s.window.wait(100));
}

TEST_F(WorkerTest, StartStatusFailuresUseTheStatusText)
{
    struct Case {
        uint8_t status;
        bool english;
        const char* text;
    };
    const Case cases[] = {
        {255, true, "Others are abnormal "},
        {255, false, "その他の異常です"},
        {24, true, "ERROR: An administrative table was likely to break "},
    };
    for (const auto& c : cases) {
        // Each case starts from a freshly reset unit, since SetUp runs only once for the whole
        // test.
        qmr::sim::resetDevice(qmr::sim::environmentConfig(qmrtest::kGang));
        // The unit's answer to command 0x01 carries the case's status.
        withUnit([&](qmr::sim::Device& d) { d.injectStatus(0x01, c.status); });
        Session s(c.english);
        ASSERT_TRUE(s.reset());
        auto recs = s.initialize();
        const auto& last = recs.back();
        EXPECT_EQ(last.code, c.status);
        EXPECT_EQ(last.tagB, 15);
        EXPECT_STREQ(last.title, "Initialization failure");
        EXPECT_STREQ(last.text, c.text);
    }
}

TEST_F(WorkerTest, SettingsNumberAboveFifteenEndsWithStatus35)
{
    // A 65-byte entry whose first byte, 16, is one past the highest settings number allowed.
    std::vector<uint8_t> entry(65, 0);
    entry[0] = 16;
    // The answers to 0x0E so far: three after the start, the parameter list's last.
    withUnit([&](qmr::sim::Device& d) { d.injectAnswer(0x0E, qmr::sim::Device::frame(0x0E, entry.data(), 65), 4); });
    Session s;
    ASSERT_TRUE(s.reset());
    auto recs = s.initialize();
    EXPECT_EQ(recs.back().code, 35);
    EXPECT_EQ(recs.back().tagB, 18);
    EXPECT_STREQ(recs.back().text, qmr::checks::unitStatusText(35, true));
    // The failing status is also kept on the context.
    EXPECT_EQ(s.ctx->lastStatus, 35);
}

#ifndef QMR_GANG
TEST_F(WorkerTest, SingleUnitStartStatus15RunsOnAndEndsWithTheFirmwareError)
{
    withUnit([](qmr::sim::Device& d) { d.injectStatus(0x01, 15); });
    Session s;
    ASSERT_TRUE(s.reset());
    // Both are set beforehand, so the test can show the sequence cleared them.
    s.ctx->logClearPending = 1;
    s.ctx->okCount = 5;
    auto recs = s.initialize();
    EXPECT_EQ(recs.back().code, 15);
    EXPECT_EQ(recs.back().tagA, 12);
    EXPECT_EQ(recs.back().tagB, 12);
    for (const auto& r : recs) EXPECT_STRNE(r.text, "Initialization Completion");
    EXPECT_EQ(s.ctx->buildNumber, 0x0102);  // the sequence ran on to the build number
    EXPECT_EQ(s.ctx->logClearPending, 0);
    EXPECT_EQ(s.ctx->okCount, 0u);
    bool sawClear = false;
    // The first frame the unit received must be a 0x10 log clear.
    withUnit([&](qmr::sim::Device& d) { sawClear = !d.frames().empty() && d.frames().front().command == 0x10; });
    EXPECT_TRUE(sawClear);
}
#endif

TEST_F(WorkerTest, SilentUnitEndsWith122AndTheLibraryStaysUsable)
{
    // The unit stops answering partway through initialization, and the step then fails with
    // QMR_E_SHORTREAD.
    withUnit([](qmr::sim::Device& d) { d.silenceAfter(6 + 517 + 10); });
    Session s;
    ASSERT_TRUE(s.reset());
    auto recs = s.initialize();
    EXPECT_EQ(recs.back().code, QMR_E_SHORTREAD);
    EXPECT_STREQ(recs.back().title, "Initialization failure");
    withUnit([](qmr::sim::Device& d) {
        // The unit answers again and its queued output is dropped, so the next reset starts with
        // no leftover bytes.
        d.speakAgain();
        d.clearOutput();
    });
    ASSERT_TRUE(s.reset());
    EXPECT_STREQ(s.initialize().back().text, "Initialization Completion");
}

TEST_F(WorkerTest, OversizedAnswerEndsWith122AndTheLibraryStaysUsable)
{
    std::vector<uint8_t> big(2000, 0x41);
    // The parameter list's closing answer claims 2000 bytes.
    withUnit([&](qmr::sim::Device& d) { d.injectAnswer(0x0E, qmr::sim::Device::frame(0x0E, big.data(), 2000), 3); });
    Session s;
    ASSERT_TRUE(s.reset());
    auto recs = s.initialize();
    EXPECT_EQ(recs.back().code, QMR_E_SHORTREAD);
    EXPECT_STREQ(recs.back().text, "Initialization startcmd failure");
    // The failure is reported at the percent of the step it stopped in.
    EXPECT_EQ(recs.back().percent, 50);
    // A new reset and initialization succeed, so the oversized answer left the library able to run
    // again.
    ASSERT_TRUE(s.reset());
    EXPECT_STREQ(s.initialize().back().text, "Initialization Completion");
}

TEST_F(WorkerTest, DeviceInformationReadsTheSerialNumber)
{
    Session s;
    QMRGetDeviceInfo(s.ctx, 0);
    // Before any reset no link is open, so device information fails with QMR_E_LINK.
    EXPECT_EQ(s.next().code, QMR_E_LINK);
    ASSERT_TRUE(s.reset());
    QMRGetDeviceInfo(s.ctx, 0);
    // Success posts nothing: the next command's record shows it is done.
    QMRFlshAbort(s.ctx, nullptr);
    EXPECT_STREQ(s.next().text, "ABORT ok.");
    EXPECT_STREQ(reinterpret_cast<const char*>(s.ctx->usbSerial), "QMSIM0001");
}

TEST_F(WorkerTest, UnknownLinkSettingFailsTheOpenWith32)
{
    // The setting is restored as soon as the record is read, before the checks, so a failed check
    // cannot leave it in place for later tests.
    setenv("QMR_LINK", "bogus", 1);
    Session s;
    ResetParams p{};
    QMRFlshReset(s.ctx, &p, 0);
    auto r = s.next();
    setenv("QMR_LINK", "sim", 1);
    EXPECT_EQ(r.code, QMR_E_NOTFOUND);
    EXPECT_STREQ(r.text, qmr::checks::unitStatusText(32, true));
    // A link of -1 shows no link was left open.
    EXPECT_EQ(s.ctx->link, -1);
}

TEST_F(WorkerTest, CloseWhileTheWorkerWaitsOnASilentUnitReturns)
{
    // With a 60 s read time-out, returning within 10 s shows that the close interrupts the
    // worker's read rather than waiting for the time-out.
    setenv("QMR_READ_TIMEOUT_MS", "60000", 1);
    // The session is made on the heap so it can be closed at a chosen moment and that moment
    // timed.
    auto* s = new Session;
    ASSERT_TRUE(s->reset());
    // From here on the unit answers nothing, so the command below leaves the worker waiting inside
    // a read.
    withUnit([](qmr::sim::Device& d) { d.silenceAfter(0); });
    QMRStartCmd(s->ctx, 0);
    EXPECT_STREQ(s->next().text, "Initialization ...");
    auto t0 = std::chrono::steady_clock::now();
    delete s;  // closes the context while the worker is inside a read
    auto took = std::chrono::steady_clock::now() - t0;
    // Restores the 300 ms time-out the other tests run with.
    setenv("QMR_READ_TIMEOUT_MS", "300", 1);
    EXPECT_LT(took, std::chrono::seconds(10));
}

}  // namespace
