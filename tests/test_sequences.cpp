// Whole command sequences of both builds against the simulated unit: the
// transfers, initialization with stored files, device operations with their
// polling, and every injected fault ending in its error record.
#include <atomic>
#include <cstdlib>

#include "checks/crc32.h"
#include "fixtures.h"
#include "sim/host.h"
#include "checks/codes.h"
#include "support.h"

using namespace qmrtest;

namespace {

using qmrtest::kGang;

// Time source handed to the simulator in CommandsWhileAPollRuns. Nothing in these tests advances
// it, so it reads zero throughout.
std::atomic<uint64_t> g_clock{0};

class Sequences : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every test starts from a simulated device reset from this build's environment config,
        // with storeDir emptied. The parameter file with identity 0x11223344 and the settings
        // record tied to it are rebuilt too. Looping tests call SetUp again per case for the same
        // reason.
        auto c = qmr::sim::environmentConfig(qmrtest::kGang);
        c.storeDir.clear();
        qmr::sim::resetDevice(c);
        prm = parameterFile(0x11223344);
        set = settingsRecord(prm, 0x3FFF);
    }
    // Works like SetUp but lets a test change the config before the device is reset. It leaves prm
    // and set as they are.
    void reconfigure(const std::function<void(qmr::sim::Config&)>& f)
    {
        auto c = qmr::sim::environmentConfig(qmrtest::kGang);
        c.storeDir.clear();
        f(c);
        qmr::sim::resetDevice(c);
    }
    // Runs f on the simulated device through withDevice; every look at or change to the unit's
    // state in these tests goes this way.
    static void unit(const std::function<void(qmr::sim::Device&)>& f) { qmr::sim::withDevice(f); }

    // Runs one command and returns its records up to `last` (or an error).
    std::vector<ProgressRecord> run(Session& s, int (*command)(FlshContext*, int), const char* last)
    {
        // The command's own return value is ignored. Its outcome is read from the records, up to
        // and including the one whose text equals last.
        command(s.ctx, 0);
        return s.untilText(last);
    }
    std::vector<int> percents(const std::vector<ProgressRecord>& recs)
    {
        std::vector<int> out;
        for (const auto& r : recs) out.push_back(r.percent);
        return out;
    }
    // Registers the parameter file and a settings file through the library;
    // the unit makes the settings file it registers its default.
    void registerFiles(Session& s)
    {
        // The parameter bytes go into the context's image buffer, and prmFileSize tells QMRPRMSend
        // how much of it to send.
        std::memcpy(s.ctx->prm.prmImage, prm.data(), prm.size());
        s.ctx->prm.prmFileSize = static_cast<uint32_t>(prm.size());
        ASSERT_EQ(run(s, QMRPRMSend, "PRM File Send Command Completion").back().code, 0);
        std::memcpy(s.ctx->settingsRecord, set.data(), set.size());
        // The settings file is registered in slot 2, and the unit is then expected to make slot 2
        // its default.
        s.ctx->settingsNumber = 2;
        ASSERT_EQ(run(s, QMRSETSend, "SET File Send Command Completion").back().code, 0);
        unit([](qmr::sim::Device& d) { EXPECT_EQ(d.store().defaultSetting, 2); });
    }
    void prepareImage(Session& s, const std::vector<uint8_t>& image)
    {
        // image_ owns the bytes because the context keeps only a raw pointer to them. hexHighest
        // is the last address, for example 0x3FFF for a 0x4000-byte image, and hexCrc is the CRC
        // the unit checks the stream against.
        image_ = image;
        s.ctx->hexImage = image_.data();
        s.ctx->hexSize = static_cast<uint32_t>(image_.size());
        s.ctx->hexHighest = static_cast<uint32_t>(image_.size() - 1);
        s.ctx->hexCrc = qmr::checks::crc32Bzip2(image_.data(), image_.size());
        std::strcpy(s.ctx->hexFileName, "blinky.hex");
        // The fourteen timestamp characters are copied without a terminator.
        std::memcpy(s.ctx->hexTimestamp, "20261209120000", 14);
    }
    void downloadImage(Session& s, const std::vector<uint8_t>& image)
    {
        prepareImage(s, image);
        auto recs = run(s, QMRHexDownLoad, "HEX File Download Command Completion");
        ASSERT_EQ(recs.back().code, 0) << recs.back().text;
    }
    // A unit holding the files and an image, initialized.
    void readyUnit(Session& s, size_t imageSize)
    {
        // A failed ASSERT inside this helper only leaves the helper, so every caller follows it
        // with ASSERT_FALSE(HasFatalFailure()).
        ASSERT_TRUE(s.reset());
        registerFiles(s);
        downloadImage(s, pattern(imageSize));
        ASSERT_STREQ(s.initialize().back().text, "Initialization Completion");
    }
    std::vector<ProgressRecord> poll(Session& s, int tagB)
    {
        // tagA 26 is the value set before every QMRProgress call here, and tagB comes back in the
        // records. Collection stops at the first record whose title contains "Completion", with
        // 10000 passed to until as its limit.
        s.ctx->tagA = 26;
        s.ctx->tagB = tagB;
        QMRProgress(s.ctx, 0);
        return s.until([](const ProgressRecord& r) { return std::strstr(r.title, "Completion") != nullptr; }, 10000);
    }
    size_t framesOf(uint8_t command)
    {
        // Counts the frames with this command byte among those the simulated device has logged in
        // d.frames().
        size_t n = 0;
        unit([&](qmr::sim::Device& d) {
            for (const auto& f : d.frames()) n += f.command == command;
        });
        return n;
    }

    std::vector<uint8_t> prm, set, image_;
};

TEST_F(Sequences, ParameterFileGoesAs32BlocksWithItsProgress)
{
    Session s;
    ASSERT_TRUE(s.reset());
    std::memcpy(s.ctx->prm.prmImage, prm.data(), prm.size());
    s.ctx->prm.prmImage[16384] = 0x77;  // a partial block past 16384 is not sent
    // A size of 16384 + 100 means 32 full 512-byte blocks plus a 100-byte remainder. Only the 32
    // blocks go out, as the count of 0x34 frames shows.
    s.ctx->prm.prmFileSize = 16384 + 100;
    QMRPRMSend(s.ctx, 0);
    auto recs = s.untilText("PRM File Send Command Completion");
    // The expected percents are 1 for the first record, then 3 * i for block i (0, 3, ... 93),
    // then 99 and 100 at the end.
    std::vector<int> expected = {1};
    for (int i = 0; i < 32; ++i) expected.push_back(3 * i);
    expected.insert(expected.end(), {99, 100});
    EXPECT_EQ(percents(recs), expected);
    EXPECT_STREQ(recs[1].text, "PRM File Download Command ...0 %");
    EXPECT_STREQ(recs[2].text, "PRM File Download Command ...3 %");
    EXPECT_STREQ(recs[1].title, "Parameter File Download ...");
    EXPECT_STREQ(recs.back().title, "Parameter File Download Completion");
    EXPECT_EQ(framesOf(0x34), 32u);
    unit([&](qmr::sim::Device& d) {
        // The stored file equals prm, so the byte 0x77 written at 16384 never reached the unit.
        ASSERT_EQ(d.store().prm.count(0x11223344), 1u);
        EXPECT_EQ(d.store().prm[0x11223344], prm);
    });
    // Registered again with other bytes: the unit replaces the file it held.
    s.ctx->prm.prmImage[100] ^= 0xFF;
    QMRPRMSend(s.ctx, 0);
    auto again = s.untilText("PRM File Send Command Completion");
    EXPECT_EQ(again.back().code, 0);
    unit([&](qmr::sim::Device& d) {
        // There is still one file under the same identity, and it now holds the flipped byte at
        // 100.
        ASSERT_EQ(d.store().prm.size(), 1u);
        EXPECT_EQ(d.store().prm[0x11223344][100], uint8_t(prm[100] ^ 0xFF));
    });
}

TEST_F(Sequences, InitializationUploadsTheDefaultSettingsAndItsParameterFile)
{
    Session s;
    ASSERT_TRUE(s.reset());
    registerFiles(s);
    downloadImage(s, pattern(0x4000));
    // The context's settings record and parameter image are wiped, so everything checked below
    // must come from the unit during initialization.
    std::memset(s.ctx->settingsRecord, 0, sizeof s.ctx->settingsRecord);
    std::memset(&s.ctx->prm, 0, sizeof s.ctx->prm);
    auto recs = s.initialize();
    ASSERT_STREQ(recs.back().text, "Initialization Completion");
    EXPECT_EQ(s.ctx->settingsNumber, 2);
    EXPECT_EQ(s.ctx->settingsNumberValid, 1);
    EXPECT_EQ(s.ctx->setupInfoValid, 1);
    EXPECT_EQ(std::memcmp(s.ctx->settingsRecord, set.data(), set.size()), 0);
    EXPECT_EQ(std::memcmp(s.ctx->prm.prmImage, prm.data(), prm.size()), 0);
    EXPECT_EQ(s.ctx->prmNameCount, 1);
    // Each parameter name entry starts with the identity as a big-endian 32-bit value, and the
    // name begins at byte 4.
    EXPECT_EQ(qmr_be32(s.ctx->prmNameList[0]), 0x11223344u);
    EXPECT_STREQ(reinterpret_cast<const char*>(s.ctx->prmNameList[0] + 4), "TESTDEV.PRS");
    EXPECT_EQ(s.ctx->setNameCount, 1);
    // The settings name list is indexed by slot. The first byte of an entry is its slot number,
    // and the name begins at byte 33.
    EXPECT_EQ(s.ctx->setNameList[2][0], 2);
    EXPECT_STREQ(reinterpret_cast<const char*>(s.ctx->setNameList[2] + 33), "TEST SETTING");
    EXPECT_STREQ(s.ctx->systemText, "blinky.hex");
    // The unit reports the CRC of the image it holds as the program computed it.
    EXPECT_EQ(qmr_info_hex_crc(s.ctx), qmr::checks::crc32Bzip2(image_.data(), image_.size()));
#ifdef QMR_GANG
    EXPECT_EQ(s.ctx->buttonMask, 0);  // settings and image present: start buttons free
#else
    EXPECT_EQ(s.ctx->setValid, 1);
#endif
}

TEST_F(Sequences, ImageStreamsFollowTheProgressRules)
{
    struct Case {
        uint32_t size;
        std::vector<int> lines;  // percents of the progress lines
        size_t frames;           // image data frames after name and header
    };
    // Data frames number ceil(size / 512): 100 bytes takes 1, and 512 * 3 + 7 = 1543 takes 3 full
    // frames plus a 7-byte one, 4 in all. The single sub-512 frame ends its lines at 100, and
    // every longer stream ends at 99. 512 * 10 adds an extra 99, and 512 * 25 + 1 shows fewer tens
    // before its 99.
    const Case cases[] = {
        {100, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100}, 1},
        {512, {10, 20, 30, 40, 50, 60, 70, 80, 90, 99}, 1},
        {512 * 3 + 7, {10, 20, 30, 40, 50, 60, 70, 80, 90, 99}, 4},
        {512 * 9, {10, 20, 30, 40, 50, 60, 70, 80, 90, 99}, 9},
        {512 * 10, {10, 20, 30, 40, 50, 60, 70, 80, 90, 99, 99}, 10},
        {512 * 25 + 1, {10, 20, 30, 40, 50, 60, 70, 80, 99}, 26},
    };
    for (const auto& c : cases) {
        // SetUp resets the device for every size so each case starts with an empty store.
        SetUp();
        Session s;
        ASSERT_TRUE(s.reset());
        // The pattern is seeded from the size so each case sends different bytes.
        prepareImage(s, pattern(c.size, static_cast<uint8_t>(c.size)));
        // Frames are cleared after the reset and before the download, so framesOf counts only this
        // download's frames.
        unit([](qmr::sim::Device& d) { d.clearFrames(); });
        QMRHexDownLoad(s.ctx, 0);
        auto all = s.untilText("HEX File Download Command Completion");
        ASSERT_EQ(all.back().code, 0) << c.size;
        std::vector<int> lines;
        // The first and last records are skipped, so only the progress lines between them are
        // compared.
        for (size_t i = 1; i + 1 < all.size(); ++i) lines.push_back(all[i].percent);
        EXPECT_EQ(lines, c.lines) << c.size;
        EXPECT_EQ(framesOf(0x32), c.frames + 2) << c.size;
        unit([&](qmr::sim::Device& d) {
            ASSERT_TRUE(d.store().image.has_value());
            EXPECT_EQ(d.store().image->data, image_) << c.size;
            EXPECT_EQ(d.store().image->name, "blinky.hex");
        });
    }
}

TEST_F(Sequences, ImageInformationAndUploadGiveBackWhatWasDownloaded)
{
    Session s;
    ASSERT_TRUE(s.reset());
    // 512 * 37 + 100 bytes make a stream of 37 full blocks and a partial one.
    downloadImage(s, pattern(512 * 37 + 100));
    ASSERT_EQ(run(s, QMRHexInfoUpLoad, "HEX File Infomation Upload Command Completion").back().code, 0);
    EXPECT_STREQ(s.ctx->systemText, "blinky.hex");
    EXPECT_EQ(s.ctx->unitImageSize, image_.size());
    EXPECT_EQ(s.ctx->unitImageCrc, qmr::checks::crc32Bzip2(image_.data(), image_.size()));
    std::vector<uint8_t> up(0x800000, 0);
    s.ctx->uploadBuffer = up.data();
    // hexSize is zeroed first, so the check below shows the upload sets it to the size of the
    // unit's image.
    s.ctx->hexSize = 0;
    auto recs = run(s, QMRHexUpLoad, "HEX File Upload Command Completion");
    ASSERT_EQ(recs.back().code, 0) << recs.back().text;
    EXPECT_EQ(s.ctx->hexSize, image_.size());
    EXPECT_TRUE(std::equal(image_.begin(), image_.end(), up.begin()));
    EXPECT_EQ(up[image_.size()], 0);  // nothing past the image size is written
    ASSERT_EQ(run(s, QMRCheckSum, "Check Sum Command Completion").back().code, 0);
    uint32_t sum = 0;
    // The checksum is the byte sum of the image cut to 16 bits.
    for (uint8_t b : image_) sum += b;
    EXPECT_EQ(s.ctx->imageChecksum, static_cast<uint16_t>(sum));
}

TEST_F(Sequences, ImageWithAWrongCrcIsRefusedByTheUnit)
{
    Session s;
    ASSERT_TRUE(s.reset());
    image_ = pattern(2000);
    s.ctx->hexImage = image_.data();
    s.ctx->hexSize = 2000;
    // This CRC does not match the 2000 bytes, so the unit refuses with status 16 and keeps no
    // image.
    s.ctx->hexCrc = 0x12345678;
    auto recs = run(s, QMRHexDownLoad, "HEX File Download Command Completion");
    EXPECT_EQ(recs.back().code, 16);
    EXPECT_STREQ(recs.back().title, "HEX File Download failure");
    unit([](qmr::sim::Device& d) { EXPECT_FALSE(d.store().image.has_value()); });
    s.ctx->hexSize = 0x800001;  // larger than any image buffer
    recs = run(s, QMRHexDownLoad, "HEX File Download Command Completion");
    EXPECT_EQ(recs.back().code, QMR_E_RANGE);
}

TEST_F(Sequences, EpvWithPollingProgramsTheTarget)
{
    Session s;
    readyUnit(s, 0x2000);
    ASSERT_FALSE(HasFatalFailure());
    // The tagA set before QMRFlshEPV comes back as tagB in the starter's first record, which
    // carries 2 %.
    s.ctx->tagA = 8;
    QMRFlshEPV(s.ctx, 0);
    auto start = s.next();
    EXPECT_STREQ(start.text, "EPV Command ...");
    EXPECT_STREQ(start.title, "Epv ...");
    EXPECT_EQ(start.percent, 2);
    EXPECT_EQ(start.tagB, 8);
    auto recs = poll(s, 8);
    ASSERT_EQ(recs.back().code, 0) << recs.back().text;
    EXPECT_STREQ(recs.back().title, "Verify Completion");
    EXPECT_STREQ(recs.back().text, "PROGRESS 100 Completion");
    EXPECT_EQ(recs.back().tagB, 8);
    EXPECT_STREQ(recs[recs.size() - 2].text, "PROGRESS 99 Completion");
    unit([&](qmr::sim::Device& d) {
        // The gang build has 8 units and the single build has 1. Each target must hold the
        // 0x2000-byte image from address 0, while 0x3FFF, past the image, still reads 0xFF.
        for (int u = 1; u <= (kGang ? 8 : 1); ++u) {
            auto& mem = d.targetMemory(u);
            ASSERT_GE(mem.size(), 0x4000u);
            EXPECT_TRUE(std::equal(image_.begin(), image_.end(), mem.begin())) << u;
            EXPECT_EQ(mem[0x3FFF], 0xFF);
        }
    });
#ifdef QMR_GANG
    // After the poll, every gang unit is active, finished and at 100 %, and the button mask is
    // cleared.
    for (const auto& u : s.ctx->units) {
        EXPECT_EQ(+u.active, 1);
        EXPECT_EQ(+u.finished, 1);
        EXPECT_EQ(+u.percent, 100);
    }
    EXPECT_EQ(s.ctx->buttonMask, 0);
#endif
    // Blank check now finds the programmed bytes.
    QMRFlshBlnk(s.ctx, 0);
    EXPECT_STREQ(s.next().text, "BLANK Command ...");
    auto blank = poll(s, 3);
    // The blank check fails with target code 40, and its text is the English one from
    // targetErrorText.
    EXPECT_EQ(blank.back().code, 40);
    EXPECT_STREQ(blank.back().text, qmr::checks::targetErrorText(40, true));
    // Erase, then blank check passes; the device checksum is the sum of 0xFF.
    QMRFlshErase(s.ctx, 0, 0, 0);
    s.next();
    EXPECT_EQ(poll(s, 2).back().code, 0);
    QMRFlashCheckSum(s.ctx, 0);
    EXPECT_STREQ(s.next().text, "Device Check Sum Command Completion");
    EXPECT_EQ(poll(s, 5).back().code, 0);
    // 0x4000 bytes of 0xFF sum to 0x3FC000, which the 16-bit cast cuts to 0xC000. The unit's value
    // is read big-endian with qmr_be16.
    uint16_t expected = static_cast<uint16_t>(0x4000 * 0xFF);
#ifdef QMR_GANG
    // In the gang build the eighth unit's checksum is checked.
    EXPECT_EQ(qmr_be16(s.ctx->units[7].deviceChecksum), expected);
#else
    EXPECT_EQ(qmr_be16(s.ctx->deviceChecksum), expected);
#endif
}

TEST_F(Sequences, SignatureSecurityAndRead)
{
    Session s;
    readyUnit(s, 0x1800);
    ASSERT_FALSE(HasFatalFailure());
    QMRFlshSigread(s.ctx, 0);
    EXPECT_STREQ(s.next().text, "Device Signature Command Completion");
    EXPECT_EQ(poll(s, 4).back().code, 0);
    QMRFlshSecurity(s.ctx, 0);
    s.next();
    EXPECT_EQ(poll(s, 7).back().code, 0);
#ifdef QMR_GANG
    EXPECT_EQ(s.ctx->units[0].signature[0], 0xA0);
    EXPECT_EQ(s.ctx->units[0].signature[16], 0xB0);
    EXPECT_EQ(s.ctx->units[0].signature[17], 0);  // 17 bytes for this family
    EXPECT_EQ(+s.ctx->units[0].securityOk, 1);
#else
    EXPECT_EQ(s.ctx->signature[16], 0xB0);
    EXPECT_EQ(s.ctx->securityResult, 1);
#endif
    // The family byte (the class block's third), not the class, says 27 bytes.
    s.ctx->settingsRecord[0x050] = 1;
    // Byte 0x050 is the class and byte 0x052 the family. It is the family value 3 that makes the
    // signature 27 bytes long.
    s.ctx->settingsRecord[0x052] = 3;
    QMRFlshSigread(s.ctx, 0);
    s.next();
    EXPECT_EQ(poll(s, 4).back().code, 0);
#ifdef QMR_GANG
    const uint8_t* signature = s.ctx->units[0].signature;
#else
    const uint8_t* signature = s.ctx->signature;
#endif
    // The 27 signature bytes must equal the settings record's bytes starting at 0x0A0.
    EXPECT_EQ(std::memcmp(signature, s.ctx->settingsRecord + 0x0A0, 27), 0);
    QMRFlshProgram(s.ctx, 0);
    EXPECT_STREQ(s.next().text, "PROGRAM Command ...");  // the starter's record
    // The second record comes from the operation itself.
    EXPECT_STREQ(s.next().text, "PROGRAM Command ...");
    EXPECT_EQ(poll(s, 9).back().code, 0);
    std::vector<uint8_t> buf(0x400000, 0);
    s.ctx->readBuffer = buf.data();
    // Reading up to 0x4000 from unit 3 into the 0x400000-byte buffer must return the image and the
    // 0xFF byte past it.
    s.ctx->readEnd = 0x4000;
    s.ctx->readUnit = 3;
    auto recs = run(s, QMRFlshRead, "Read Command Completion");
    ASSERT_EQ(recs.back().code, 0) << recs.back().text;
    EXPECT_TRUE(std::equal(image_.begin(), image_.end(), buf.begin()));
    EXPECT_EQ(buf[0x3FFF], 0xFF);
    EXPECT_EQ(recs[recs.size() - 2].percent, 96);  // 32 blocks of 3 %
    // One byte past the buffer size is rejected with QMR_E_RANGE.
    s.ctx->readEnd = 0x400001;
    EXPECT_EQ(run(s, QMRFlshRead, "Read Command Completion").back().code, QMR_E_RANGE);
    // Nothing asked for: the unit's blocks are drained and the link stays in step.
    s.ctx->readEnd = 0;
    EXPECT_EQ(run(s, QMRFlshRead, "Read Command Completion").back().code, 0);
    EXPECT_EQ(run(s, QMRFlshBuildNo, "Build No Command Completion").back().code, 0);
}

TEST_F(Sequences, AProgressRequestRightAfterTheOperationsFirstRecordIsNotLost)
{
    // Program and Verify post their first record from the starter, before
    // the operation runs: a caller that asks for the progress on it at once
    // gets its poll after the operation's start, never nothing.
    Session s;
    readyUnit(s, 0x1000);
    ASSERT_FALSE(HasFatalFailure());
    for (auto call : {QMRFlshProgram, QMRFlshVerify}) {
        s.ctx->tagA = s.ctx->tagB = 3;
        call(s.ctx, 0);
        s.ctx->tagA = 26;
        QMRProgress(s.ctx, 0);  // queued before the worker runs the operation
        auto recs = s.until([](const ProgressRecord& r) { return std::strstr(r.title, "Completion") != nullptr; }, 3000);
        ASSERT_FALSE(recs.empty());
        EXPECT_STREQ(recs.back().text, "PROGRESS 100 Completion") << recs.back().text;
        EXPECT_EQ(recs.back().code, 0);
    }
}

TEST_F(Sequences, ExpansionEpvWritesEachUnitsSerialNumber)
{
    Session s;
    readyUnit(s, 0x1000);
    ASSERT_FALSE(HasFatalFailure());
    s.ctx->serialAddress = 0x100;
    s.ctx->serialSize = 4;
    // unitSerial[i][1] is 0xCAFE0001 + i, so unit u = i + 1 gets 0xCAFE0000 + u, written
    // big-endian at 0x100. With 4 bytes only the low word goes out, and byte 0x104 keeps the
    // image's value.
    s.ctx->serialValue = 0xCAFE0001;
    for (int i = 0; i < 8; ++i) {
        s.ctx->unitSerial[i][0] = 0x5A5A5A5A;  // the high word: not written for 4 bytes
        s.ctx->unitSerial[i][1] = 0xCAFE0001 + static_cast<uint32_t>(i);
    }
    QMRFlshEXPEPV(s.ctx, 0);
    EXPECT_STREQ(s.next().text, "EXPANSION EPV Command ...");
    ASSERT_EQ(poll(s, 9).back().code, 0);
    unit([&](qmr::sim::Device& d) {
        for (int u = 1; u <= (kGang ? 8 : 1); ++u) {
            auto& m = d.targetMemory(u);
            EXPECT_EQ(qmr_be32(&m[0x100]), 0xCAFE0000u + static_cast<uint32_t>(u)) << u;
            EXPECT_EQ(m[0x104], image_[0x104]);
        }
        // n keeps the data size of the last 0x2A frame logged: 69 bytes in the gang build and 9 in
        // the single build.
        size_t n = 0;
        for (const auto& f : d.frames())
            if (f.command == 0x2A) n = f.data.size();
        EXPECT_EQ(n, kGang ? 69u : 9u);
    });
#ifdef QMR_GANG
    // Eight bytes: the high word, then the low word.
    s.ctx->serialSize = 8;
    // unitSerial[2] belongs to unit 3, whose target memory is checked below.
    s.ctx->unitSerial[2][0] = 0x01020304;
    s.ctx->unitSerial[2][1] = 0x05060708;
    QMRFlshEXPEPV(s.ctx, 0);
    EXPECT_STREQ(s.next().text, "EXPANSION EPV Command ...");
    ASSERT_EQ(poll(s, 9).back().code, 0);
    unit([&](qmr::sim::Device& d) {
        auto& m = d.targetMemory(3);
        EXPECT_EQ(std::vector<uint8_t>(m.begin() + 0x100, m.begin() + 0x108), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    });
#endif
}

TEST_F(Sequences, PollOutcomes)
{
    Session s;
    readyUnit(s, 0x1000);
    ASSERT_FALSE(HasFatalFailure());

    // No unit active: only the final records.
#ifdef QMR_GANG
    auto idle = poll(s, 1);
    ASSERT_EQ(idle.size(), 2u);
    // With no unit active the poll yields only the 99 record and the completion record.
    EXPECT_STREQ(idle[0].text, "PROGRESS 99 Completion");
    EXPECT_EQ(idle.back().code, 0);
#endif
    // Result code 6 is a normal answer, not a failure.
    unit([](qmr::sim::Device& d) { d.injectTargetError(1, 6); });
    QMRFlshErase(s.ctx, 0, 0, 0);
    EXPECT_STREQ(s.next().text, "ERASE Command ...");
    EXPECT_EQ(poll(s, 2).back().code, 0);
    // The first failing unit in unit order is reported.
    unit([](qmr::sim::Device& d) {
        // Unit 5 gets 15 and unit 3 gets 42. Unit 3 comes first in unit order, so the gang build
        // reports 42 even though it was injected second.
        d.injectTargetError(kGang ? 5 : 1, 15);
        if (kGang) d.injectTargetError(3, 42);
    });
    QMRFlshErase(s.ctx, 0, 0, 0);
    s.next();
    auto failed = poll(s, 2);
    EXPECT_EQ(failed.back().code, kGang ? 42 : 15);
    EXPECT_STREQ(failed.back().title, "Error notice from the Target");
    EXPECT_EQ(failed.back().tagB, 2);
#ifdef QMR_GANG
    // units[4] and units[2] are units 5 and 3, counted from zero.
    EXPECT_EQ(+s.ctx->units[4].error, 15);  // the other results stay in their slots
    EXPECT_EQ(+s.ctx->units[2].error, 42);
#endif
}

TEST_F(Sequences, SettingsUploadDeleteAndDefaults)
{
    Session s;
    ASSERT_TRUE(s.reset());
    registerFiles(s);
    std::memset(s.ctx->settingsRecord, 0, sizeof s.ctx->settingsRecord);
    // settingsNumberChosen picks slot 2 to upload. The record was wiped, so the comparison below
    // proves the bytes came back from the unit.
    s.ctx->settingsNumberChosen = 2;
    QMRSETUpLoad(s.ctx, 0);
    auto recs = s.untilText("SET File Upload Command Completion");
    std::vector<int> expected;
    // The expected percents are 3 * i for each of the 32 blocks, then 100.
    for (int i = 0; i < 32; ++i) expected.push_back(3 * i);
    expected.push_back(100);
    EXPECT_EQ(percents(recs), expected);
    // The last record collected is marked done, and another record with the same completion text
    // follows it.
    EXPECT_EQ(recs.back().done, 1);
    EXPECT_STREQ(s.next().text, "SET File Upload Command Completion");
    EXPECT_EQ(std::memcmp(s.ctx->settingsRecord, set.data(), set.size()), 0);

    s.ctx->settingsNumberChosen = 5;  // an empty slot
    QMRSETUpLoad(s.ctx, 0);
    auto none = s.next();
    // An empty slot ends with status 6 in a record whose tagB is 17, and the setup information is
    // marked not valid.
    EXPECT_EQ(none.code, 6);
    EXPECT_EQ(none.tagB, 17);
    EXPECT_EQ(s.ctx->setupInfoValid, 0);

    ASSERT_EQ(run(s, QMRSETDefaultGet, "SET Default No Getting Command Completion").back().code, 0);
    EXPECT_EQ(s.ctx->settingsNumber, 2);
    ASSERT_EQ(run(s, QMRSETListUpLoad, "SET Name List Up Load Command Completion").back().code, 0);
#ifdef QMR_GANG
    // A multiple delete with no marked entry sends nothing and completes.
    s.ctx->multiDelete = 1;
    unit([](qmr::sim::Device& d) { d.clearFrames(); });
    EXPECT_EQ(run(s, QMRSETFileDelete, "SET File Delete Command Completion").back().code, 0);
    EXPECT_EQ(framesOf(0x14), 0u);
    // Setting the high bit of slot 2's first byte marks it for the multiple delete, which then
    // sends one 0x14 frame.
    s.ctx->setNameList[2][0] |= 0x80;
    EXPECT_EQ(run(s, QMRSETFileDelete, "SET File Delete Command Completion").back().code, 0);
    EXPECT_EQ(framesOf(0x14), 1u);
#else
    s.ctx->setDeleteNumber = 2;
    EXPECT_EQ(run(s, QMRSETFileDelete, "SET File Delete Command Completion").back().code, 0);
#endif
    auto again = run(s, QMRSETFileDelete, "SET File Delete Command Completion");
    EXPECT_EQ(again.back().code, 6);  // nothing stored there any more
    EXPECT_STREQ(again.back().text, "SET File Delete Command Failed");
    ASSERT_EQ(run(s, QMRSETDefaultGet, "SET Default No Getting Command Completion").back().code, 0);
    // Once the default slot is deleted, the default number reads back as not valid.
    EXPECT_EQ(s.ctx->settingsNumberValid, 0);
}

TEST_F(Sequences, LogAndSystemInformation)
{
    // The counts and two NG list entries are planted in the unit's store before the session
    // starts, so the upload must bring them back.
    unit([](qmr::sim::Device& d) {
        d.store().okCount = 12;
        d.store().ngCount = 3;
        d.store().ngList[0] = 15;
        d.store().ngList[31] = 40;
    });
    Session s;
    ASSERT_TRUE(s.reset());
    ASSERT_EQ(run(s, QMRLogInfoUpLoad, "Log data Infomation Upload Command Completion").back().code, 0);
    EXPECT_EQ(s.ctx->okCount, 12u);
    EXPECT_EQ(s.ctx->ngCount, 3u);
    EXPECT_EQ(s.ctx->ngList[0], 15);
    EXPECT_EQ(s.ctx->ngList[31], 40);
    ASSERT_EQ(run(s, QMRLogCntClear, "Log OK/NG cnt Clear Completion").back().code, 0);
    unit([](qmr::sim::Device& d) { EXPECT_EQ(d.store().okCount, 0u); });
    s.ctx->sysValues[0] = 0x12;
    s.ctx->sysValues[1] = 0x34;
    ASSERT_EQ(run(s, QMRSysinfowrite, "System Infomation write Command Completion").back().code, 0);
    // The values are zeroed locally after the write, so the read shows they came back from the
    // unit.
    s.ctx->sysValues[0] = s.ctx->sysValues[1] = 0;
    ASSERT_EQ(run(s, QMRSysinforead, "System Infomation read Command Completion").back().code, 0);
    EXPECT_EQ(s.ctx->sysValues[0], 0x12);
    EXPECT_EQ(s.ctx->sysValues[1], 0x34);
    ASSERT_EQ(run(s, QMRFlshBuildNo, "Build No Command Completion").back().code, 0);
    // 0x0102 is the build number the simulated unit reports.
    EXPECT_EQ(s.ctx->buildNumber, 0x0102);
}

TEST_F(Sequences, FirmwareUpdate)
{
    Session s;
    ASSERT_TRUE(s.reset());
    // 512 * 12 + 3 bytes go out as 12 full blocks and one 3-byte block, which makes 13 frames of
    // 0x33.
    std::vector<uint8_t> fw = pattern(512 * 12 + 3);
    s.ctx->firmwareImage = fw.data();
    s.ctx->firmwareSize = static_cast<uint32_t>(fw.size());
#ifdef QMR_GANG
    s.ctx->firmwareTarget = 2;  // the units in the box
#endif
    auto recs = run(s, QMRFIRMUpdate, "Firmware Update Command Completion");
    ASSERT_EQ(recs.back().code, 0) << recs.back().text;
    EXPECT_STREQ(recs.front().text, "Firmware Update Command ...");
    EXPECT_EQ(framesOf(0x33), 13u);
    // Each update sends one 0x2C frame in the gang build, or one 0x02 frame in the single build.
    EXPECT_EQ(framesOf(kGang ? 0x2C : 0x02), 1u);
    // Status 15 is injected on an 0x33 answer with 4 as the skip count, and it ends the update
    // with 15.
    unit([](qmr::sim::Device& d) { d.injectStatus(0x33, 15, 4); });
    auto bad = run(s, QMRFIRMUpdate, "Firmware Update Command Completion");
    EXPECT_EQ(bad.back().code, 15);
}

#ifdef QMR_GANG
TEST_F(Sequences, StartButtonAndMask)
{
    Session s;
    readyUnit(s, 0x800);
    ASSERT_FALSE(HasFatalFailure());
    unit([](qmr::sim::Device& d) { d.pressStartButton(); });
    QMRFlshSBtnInfo(s.ctx, 0);
    auto r = s.next();
    EXPECT_EQ(r.code, 0);
    // startButtons reports the one press. Once buttonMask 1 has been sent, the unit no longer
    // reports presses and startButtons reads 0.
    EXPECT_EQ(s.ctx->startButtons, 1);
    s.ctx->buttonMask = 1;
    EXPECT_EQ(run(s, QMRFlshBtnMask, "Button mask Completion").back().code, 0);
    unit([](qmr::sim::Device& d) {
        EXPECT_TRUE(d.buttonsMasked());
        d.pressStartButton();  // masked: not seen
    });
    QMRFlshSBtnInfo(s.ctx, 0);
    s.next();
    EXPECT_EQ(s.ctx->startButtons, 0);
}
#endif

TEST_F(Sequences, RefusedSettingsFileEndsWithItsStatusAndTheLinkStaysInStep)
{
    Session s;
    ASSERT_TRUE(s.reset());
    registerFiles(s);
    ASSERT_FALSE(HasFatalFailure());
    std::vector<uint8_t> orphan = set;
    orphan[6] ^= 0x5A;  // a parameter identity the unit does not hold
    std::memcpy(s.ctx->settingsRecord, orphan.data(), orphan.size());
    s.ctx->settingsNumber = 4;
    QMRSETSend(s.ctx, 0);
    // Collection stops at the 100 % record, which carries the unit's status 5 and its English
    // text.
    auto refused = s.until([](const ProgressRecord& r) { return r.percent == 100; });
    EXPECT_EQ(refused.back().code, 5);
    EXPECT_STREQ(refused.back().title, "Setting File Download failure");
    EXPECT_STREQ(refused.back().text, qmr::checks::unitStatusText(5, true));
    // Nothing of that answer is left for the next command.
    ASSERT_TRUE(s.reset());
    EXPECT_STREQ(s.initialize().back().text, "Initialization Completion");
}

TEST_F(Sequences, AStatusWhereAnotherAnswerBelongsEndsTheCommandWithIt)
{
    struct Case {
        const char* name;
        int (*command)(FlshContext*, int);
        uint8_t answerTo;  // the command whose answer becomes a status
        size_t skip;
        uint8_t status;
        const char* title;
        const char* text;  // null: the status text
    };
    // title and text give what the ending record must carry. An empty title is expected as it
    // stands, and a null text stands for the unit's own text for the status.
    const Case cases[] = {
        {"parameter download end", QMRPRMSend, 0x0F, 0, 4, "Parameter File Download failure", nullptr},
        {"settings download end", QMRSETSend, 0x0F, 0, 18, "Setting File Download failure", nullptr},
        {"settings upload end", QMRSETUpLoad, 0x0F, 0, 16, "Initialization failure", nullptr},
        {"parameter upload end", QMRPRMUpLoad, 0x0F, 0, 16, "Initialization failure", nullptr},
        {"image download end", QMRHexDownLoad, 0x0F, 0, 33, "HEX File Download failure", nullptr},
        {"image upload end", QMRHexUpLoad, 0x0F, 0, 8, "HEX File upload failure", nullptr},
        {"image information close", QMRHexInfoUpLoad, 0x0E, 2, 8, "HEX File Infomation Upload failure", nullptr},
        {"firmware end", QMRFIRMUpdate, 0x0F, 0, 15, "Error notice from the Target", nullptr},
        {"parameter name list", QMRPRMListUpLoad, 0x04, 0, 24, "", nullptr},
        {"build number", QMRFlshBuildNo, 0x1C, 0, 30, "Build No failure", nullptr},
        {"system information", QMRSysinforead, 0x11, 0, 32, "", nullptr},
        {"default number set", QMRSETDefaultSet, 0x06, 0, 7, "", nullptr},
        {"settings delete", QMRSETFileDelete, 0x14, 0, 6, "Setting File Delete Failed", "SET File Delete Command Failed"},
    };
    std::vector<uint8_t> firmware = pattern(1024);
    std::vector<uint8_t> upload(QMR_IMAGE_SIZE);
    for (const auto& c : cases) {
        // SetUp gives each case a fresh device. The context is then filled with every input any of
        // these commands reads, so one setup serves them all.
        SetUp();
        Session s;
        readyUnit(s, 0x800);
        ASSERT_FALSE(HasFatalFailure());
        // A parameter identity the unit has not stored gives QMRPRMSend a new file to send.
        std::vector<uint8_t> other = parameterFile(0x55667788);  // not stored yet
        std::memcpy(s.ctx->prm.prmImage, other.data(), other.size());
        s.ctx->prm.prmFileSize = static_cast<uint32_t>(other.size());
        std::memcpy(s.ctx->settingsRecord, set.data(), set.size());
        s.ctx->settingsNumber = 2;
        s.ctx->settingsNumberChosen = 2;
        s.ctx->setDeleteNumber = 2;
        s.ctx->uploadBuffer = upload.data();
        s.ctx->firmwareImage = firmware.data();
        s.ctx->firmwareSize = static_cast<uint32_t>(firmware.size());
#ifdef QMR_GANG
        s.ctx->firmwareTarget = 1;
#endif
        prepareImage(s, pattern(0x800));
        unit([&](qmr::sim::Device& d) { d.injectStatus(c.answerTo, c.status, c.skip); });
        c.command(s.ctx, 0);
        // Records are collected up to the first 100 % record not marked done, which is the record
        // that ends the command.
        auto recs = s.until([](const ProgressRecord& r) { return r.percent == 100 && r.done == 0; });
        const ProgressRecord& last = recs.back();
        EXPECT_EQ(last.code, c.status) << c.name;
        EXPECT_STREQ(last.title, c.title) << c.name;
        EXPECT_STREQ(last.text, c.text ? c.text : qmr::checks::unitStatusText(c.status, true)) << c.name;
        // The next command finds the link in step.
        auto next = run(s, QMRPRMListUpLoad, "PRM Name List Up Load Command Completion");
        EXPECT_EQ(next.back().code, 0) << c.name << ": " << next.back().text;
    }
}

TEST_F(Sequences, InjectedFaultsEndInTheirErrorRecords)
{
    struct Case {
        const char* name;
        std::function<void(qmr::sim::Device&)> inject;
        int code;
    };
    const Case cases[] = {
        {"unit status on the operation", [](qmr::sim::Device& d) { d.injectStatus(0x25, 27); }, 27},
        {"unit falls silent", [](qmr::sim::Device& d) { d.silenceAfter(3); }, QMR_E_SHORTREAD},
        {"unit unplugged", [](qmr::sim::Device& d) { d.unplugAfter(2); }, QMR_E_READ},
        {"answer too short", [](qmr::sim::Device& d) { d.injectAnswer(0x25, {0x25, 0x00}); }, QMR_E_SHORTREAD},
        {"target error", [](qmr::sim::Device& d) { d.injectTargetError(1, 33); }, 33},
        {"progress answer too long",
         [](qmr::sim::Device& d) {
             std::vector<uint8_t> big(300, 0);
             d.injectAnswer(0x20, qmr::sim::Device::frame(0x20, big.data(), 300));
         },
         QMR_E_SHORTREAD},
    };
    for (const auto& c : cases) {
        SetUp();
        Session s;
        readyUnit(s, 0x800);
        ASSERT_FALSE(HasFatalFailure());
        // The fault is planted after the unit is ready, so only the EPV run meets it.
        unit(c.inject);
        QMRFlshEPV(s.ctx, 0);
        auto first = s.next();
        ProgressRecord last = first;
        // A fault that ends EPV at its start shows in the first record; otherwise the poll carries
        // the fault to the last record.
        if (first.code == 0) last = poll(s, 8).back();
        EXPECT_EQ(last.code, c.code) << c.name;
        EXPECT_STREQ(last.title, "Error notice from the Target") << c.name;
    }
}

TEST_F(Sequences, ACodeWithoutATextSaysItIsUnknown)
{
    // Both languages give the same fallback text for code 52, which has no text of its own.
    for (int english : {1, 0}) {
        SetUp();
        Session s(english != 0);
        readyUnit(s, 0x800);
        ASSERT_FALSE(HasFatalFailure());
        unit([](qmr::sim::Device& d) { d.injectStatus(0x25, 52); });
        QMRFlshEPV(s.ctx, 0);
        auto r = s.next();
        EXPECT_EQ(r.code, 52);
        EXPECT_STREQ(r.text, "unknown code 52") << english;
    }
}

TEST_F(Sequences, CommandsWhileAPollRuns)
{
    // A clock that does not move keeps the operation running.
    reconfigure([](qmr::sim::Config& c) {
        // One byte per millisecond, paced by the frozen g_clock, keeps the operation's progress at
        // 0 %.
        c.paceBytesPerMs = 1;
        c.clock = [] { return g_clock.load(); };
    });
    Session s;
    readyUnit(s, 0x800);
    ASSERT_FALSE(HasFatalFailure());
    QMRFlshEPV(s.ctx, 0);
    s.next();
    s.ctx->tagA = 26;
    QMRProgress(s.ctx, 0);
    auto r = s.next();
    EXPECT_STREQ(r.text, "PROGRESS 0 Completion");
    QMRFlshErase(s.ctx, 0, 0, 0);    // a device command while one runs is dropped
    QMRPRMListUpLoad(s.ctx, 0);      // a transfer waits for its turn
    // Three more 0 % progress records arrive before the abort.
    for (int i = 0; i < 3; ++i) EXPECT_STREQ(s.next().text, "PROGRESS 0 Completion");
    // The abort ends the operation, and the waiting transfer then runs. The only records that are
    // not progress records are therefore the abort notice and the transfer's completion.
    QMRFlshAbort(s.ctx, nullptr);
    std::vector<ProgressRecord> recs = s.untilText("PRM Name List Up Load Command Completion");
    std::vector<std::string> tail;
    for (const auto& x : recs)
        if (std::strncmp(x.text, "PROGRESS", 8) != 0) tail.push_back(x.text);
    EXPECT_EQ(tail, (std::vector<std::string>{"Sequence Aborted.", "PRM Name List Up Load Command Completion"}));
    EXPECT_EQ(framesOf(0x21), 0u);  // the erase never reached the unit
    EXPECT_FALSE(s.window.wait(100));
}

}  // namespace
