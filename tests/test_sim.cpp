// The simulated unit's store and its gang box positions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fixtures.h"
#include "support.h"
#include "link/link.h"
#include "wire/frame.h"
#include "sim/device.h"
#include "sim/store.h"

namespace fs = std::filesystem;
using qmr::sim::Device;
using qmr::sim::Store;

namespace {

using qmrtest::TempDir;

// Fills every kind of field the store keeps with its own pattern or odd value, so a round trip
// through the file can compare each field against the original.
Store sample()
{
    Store s(8);
    s.prm[0x01020304] = qmrtest::pattern(16384);
    // Only setting slot 3 is filled. The round-trip test checks that slot 2 is still absent after
    // loading, so an empty slot must come back as no value, not as empty data.
    s.settings[3] = qmrtest::pattern(16384, 9);
    s.defaultSetting = 3;
    qmr::sim::StoredImage im;
    im.name = "image.hex";
    im.size = 1000;
    im.data = qmrtest::pattern(1000, 5);
    im.crc = 0xDEADBEEF;
    // The CRC and timestamp are arbitrary. They are only compared back after loading and are never
    // checked against the image data.
    im.timestamp = "20261209101010";
    s.image = im;
    s.okCount = 7;
    s.ngList[1] = 40;
    s.sysValues[1] = 9;
    return s;
}

// A saved store loads back field for field into a fresh store. A file with one byte overwritten,
// or cut short, loads as Damaged and changes nothing. A path that does not exist loads as None.
TEST(SimStore, RoundTripsThroughItsFileAndRefusesDamage)
{
    TempDir t;
    // The "sub" directory does not exist yet, so this save only succeeds if saving creates the
    // parent directories.
    std::string file = (t.path / "sub/gang.store").string();
    Store a = sample();
    ASSERT_TRUE(a.save(file));
    // The ".tmp" sibling is the file the store is written through, and it must not be left behind
    // once save reports success.
    EXPECT_FALSE(fs::exists(file + ".tmp"));
    Store b(8);
    ASSERT_EQ(b.load(file), Store::Loaded::Yes);
    EXPECT_EQ(b.prm, a.prm);
    EXPECT_EQ(b.settings[3], a.settings[3]);
    EXPECT_FALSE(b.settings[2].has_value());
    EXPECT_EQ(b.defaultSetting, 3);
    ASSERT_TRUE(b.image.has_value());
    EXPECT_EQ(b.image->data, a.image->data);
    EXPECT_EQ(b.image->crc, 0xDEADBEEFu);
    EXPECT_EQ(b.image->timestamp, "20261209101010");
    EXPECT_EQ(b.okCount, 7u);
    EXPECT_EQ(b.ngList[1], 40);
    EXPECT_EQ(b.sysValues[1], 9);

    // A damaged or cut file is not taken: the store stays as it was.
    auto size = fs::file_size(file);
    {
        // The file is opened for both input and output so the byte at the midpoint is overwritten
        // in place, without truncating the file.
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(size / 2));
        f.put('\x55');
    }
    Store c(8);
    // The count is set to 1 before the load. If it still reads 1 afterwards, the damaged file was
    // refused as a whole rather than partly applied.
    c.okCount = 1;
    EXPECT_EQ(c.load(file), Store::Loaded::Damaged);
    EXPECT_EQ(c.okCount, 1u);
    // Cutting the file to a third tests a short file, which is a different case from a changed
    // byte. The same store is reused and must still hold its count of 1.
    fs::resize_file(file, size / 3);
    EXPECT_EQ(c.load(file), Store::Loaded::Damaged);
    EXPECT_EQ(c.load((t.path / "missing.store").string()), Store::Loaded::None);
}

// Wraps the data in a wire frame and hands it to the device as though the host wrote it. The
// buffer is the data size plus 5 bytes of framing, so 4 data bytes give a 9-byte frame. The length
// is cast to 16 bits for buildFrame.
void send(Device& d, uint8_t command, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> f(data.size() + 5);
    qmr::wire::buildFrame(command, data.data(), static_cast<uint16_t>(data.size()), f.data());
    d.hostWrite(f.data(), f.size());
}

// A parameter file sent with 0x03, then 32 blocks of 0x34, then 0x0F, is kept in the store
// directory. A second device built from the same config loads it again.
TEST(SimStore, AUnitKeepsWhatItWasGivenAcrossRestarts)
{
    TempDir t;
    qmr::sim::Config c;
    c.storeDir = t.path.string();
    auto prm = qmrtest::parameterFile(0xA1B2C3D4);
    {
        Device d(c);
        // The four bytes are the parameter id 0xA1B2C3D4, most significant byte first. It is the
        // same id the file was built with.
        send(d, 0x03, {0xA1, 0xB2, 0xC3, 0xD4});
        // The file goes over in 32 blocks of 512 bytes, 16384 bytes in all. The equality check
        // below needs that to be the whole file.
        for (int i = 0; i < 32; ++i) send(d, 0x34, std::vector<uint8_t>(prm.begin() + 512 * i, prm.begin() + 512 * (i + 1)));
        send(d, 0x0F, {});
    }
    // The block above has already destroyed the first device, so this one sees only what reached
    // the disk.
    Device again(c);
    ASSERT_EQ(again.store().prm.count(0xA1B2C3D4), 1u);
    EXPECT_EQ(again.store().prm[0xA1B2C3D4], prm);
    qmr::sim::Config fresh;  // no directory: a new unit starts empty
    EXPECT_TRUE(Device(fresh).store().prm.empty());
}

// The answer the unit queued, as bytes.
std::vector<uint8_t> answerOf(Device& d)
{
    // Reads at most 600 bytes and shrinks the vector to the count hostRead returns, so the result
    // is exactly the queued answer up to that size.
    std::vector<uint8_t> out(600);
    out.resize(d.hostRead(out.data(), out.size()));
    return out;
}

// While the store file cannot be written, 0x0F and 0x10 both answer status 18 and the in-memory
// store stays as it was. Once writing works again, 0x10 answers status 1.
TEST(SimStore, AStoreThatCannotBeSavedAnswersTheNandWriteError)
{
    TempDir t;
    qmr::sim::Config c;
    c.storeDir = t.path.string();
    Device d(c);
    // The temporary file the store is written through cannot be created.
    fs::create_directory(t.path / "single.store.tmp");
    auto prm = qmrtest::parameterFile(0xA1B2C3D4);
    send(d, 0x03, {0xA1, 0xB2, 0xC3, 0xD4});
    // Each answer is drained right after its command, so the answer read after 0x0F belongs to
    // 0x0F and not to an earlier command still in the queue.
    answerOf(d);
    for (int i = 0; i < 32; ++i) {
        send(d, 0x34, std::vector<uint8_t>(prm.begin() + 512 * i, prm.begin() + 512 * (i + 1)));
        answerOf(d);
    }
    send(d, 0x0F, {});
    EXPECT_EQ(answerOf(d), Device::statusFrame(0x0F, 18));
    EXPECT_TRUE(d.store().prm.empty());  // it holds what it held before
    send(d, 0x10, {});                   // a log clear has nothing to keep either
    EXPECT_EQ(answerOf(d), Device::statusFrame(0x10, 18));
    // Removing the blocking directory lets the next save go through, so the same command now
    // answers status 1.
    fs::remove(t.path / "single.store.tmp");
    send(d, 0x10, {});
    EXPECT_EQ(answerOf(d), Device::statusFrame(0x10, 1));
}

// A store file that will not load is reported on standard error and the unit starts empty. The bad
// file is kept under a ".damaged" name, and the next change writes a fresh store that loads.
TEST(SimStore, AStoreThatCannotBeLoadedIsReportedAndKeptAside)
{
    TempDir t;
    qmr::sim::Config c;
    c.storeDir = t.path.string();
    const std::string garbage = "not a store at all";
    t.file("single.store", garbage);
    // Standard error is captured around construction, because the device reports the load failure
    // while it is being built.
    testing::internal::CaptureStderr();
    Device d(c);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("cannot be loaded"), std::string::npos) << err;
    EXPECT_TRUE(d.store().prm.empty());
    send(d, 0x10, {});  // a change is saved anew, beside the damaged store
    EXPECT_EQ(answerOf(d), Device::statusFrame(0x10, 1));
    // The damaged file's bytes must be kept exactly, not rewritten.
    std::ifstream kept(t.path / "single.store.damaged", std::ios::binary);
    std::string held((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
    EXPECT_EQ(held, garbage);
    EXPECT_EQ(Store(50).load((t.path / "single.store").string()), Store::Loaded::Yes);
}

TEST(SimGang, EmptyPositionsTakeNoPartInOperations)
{
    qmr::sim::Config c;
    c.gang = true;
    // Version 0xFFFF at position 2 marks that position as empty. The assertions below expect it to
    // take no part.
    c.versions[2] = 0xFFFF;
    Device d(c);
    auto prm = qmrtest::parameterFile(1);
    // A parameter file and a default setting are put straight into the store, so the erase has
    // what it needs to run on the other positions.
    d.store().prm[1] = prm;
    d.store().settings[0] = qmrtest::settingsRecord(prm, 0xFF);
    d.store().defaultSetting = 0;
    send(d, 0x21, {});  // erase
    // The erase answer is 14 bytes long. a[4 + k] holds position k's result: positions 1 and 3
    // report 1 and the empty position 2 reports 0.
    uint8_t a[14] = {};
    ASSERT_EQ(d.hostRead(a, sizeof a), 14u);
    EXPECT_EQ(a[3], 1);
    EXPECT_EQ(a[4 + 1], 1);
    EXPECT_EQ(a[4 + 2], 0);
    EXPECT_EQ(a[4 + 3], 1);
}

}  // namespace
