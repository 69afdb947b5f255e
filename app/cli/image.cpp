// qmr image download|upload|info and qmr checksum: the program image in the
// unit, and the file's sums beside the unit's.
#include "cli/image.h"

#include <sys/stat.h>

#include <cstring>
#include <memory>

#include "checks/crc32.h"
#include "cli/commands.h"
#include "cli/device.h"
#include "core/commandnumbers.h"
#include "core/images.h"
#include "core/inputfile.h"
#include "core/summary.h"

namespace qmr::cli {

namespace {

// Ends a sentence that begins with the quoted path, one phrase for each nonzero loader result. Any
// unknown result reads "could not be loaded".
std::string loadResultText(int result)
{
    switch (result) {
    case QMR_HEX_EFILE: return "could not be read";
    case QMR_HEX_ERANGE: return "has a data record at or above 8 MB";
    case QMR_HEX_EMARKER: return "has no firmware marker of this kind";
    case QMR_HEX_ECHECKSUM: return "is damaged or cut off (a wrong record checksum, or no end record)";
    case QMR_HEX_ELINE: return "has a line longer than any Intel HEX or S-record record (1024 characters)";
    default: return "could not be loaded";
    }
}

// The loader reads files up to 4 GB; a larger one is no image of the unit's 8 MB.
constexpr uint64_t kLargestText = 0xFFFFFFFFull;

}  // namespace

// Works in stages. A stat precheck refuses regular files over 4 GB by size alone. Unit::load then
// reads the file while watching interruptAsked. Finally the context is checked for a load error
// and for an address past QMR_IMAGE_SIZE before the bytes are copied out. Each refusal throws
// Failure, and once the HexContext exists it is closed on every path.
Image loadImage(const std::string& path, uint32_t check)
{
    struct stat st {};
    // A failed stat or a file that is not regular skips this check and is left to the loader. The
    // size is shown in whole MB: 5368709120 bytes >> 20 gives 5120.
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) > kLargestText)
        throw Failure{kExitInput, "\"" + path + "\" is " + std::to_string(uint64_t(st.st_size) >> 20) +
                                      " MB: no image file of the unit's 8 MB is that large (the loader reads up to 4 GB)"};
    app::LoaderPath name(path);
    int result = 0;
    bool cancelled = false;
    HexContext* h = Unit::load(name.c_str(), check, result, interruptAsked, cancelled);
    // Cancellation is checked before the null result, so an interrupted load is never reported as
    // a bad file.
    if (cancelled)
        throw Failure{kExitInterrupted, "interrupted (Ctrl-C) while \"" + path + "\" was loading: nothing was sent to the unit"};
    if (!h) {
        // checkInputFile tells whether the file is missing or unreadable. If the file passes, its
        // content is blamed instead.
        const app::InputFile p = app::checkInputFile(path);
        throw Failure{kExitInput, "\"" + path + "\" " +
                                      (p == app::InputFile::Ok ? "is no Intel HEX or S-record file (it begins with neither ':' nor 'S')"
                                                               : app::inputFileText(p))};
    }
    std::unique_ptr<HexContext, void (*)(HexContext*)> hold(h, QMRHexClose);
    if (result) {
        const std::string where = h->errorLine ? " at line " + std::to_string(h->errorLine) + ":" : std::string();
        throw Failure{kExitInput, "\"" + path + "\"" + where + " " + loadResultText(result),
                      "Check that it is the file meant; a file cut off in copying is best made again by the tool that built it."};
    }
    // highestAddress is an address, so a value equal to QMR_IMAGE_SIZE is already one byte past
    // the store. %06X prints 0x800000 as "800000".
    if (h->highestAddress >= QMR_IMAGE_SIZE) {
        char b[80];
        std::snprintf(b, sizeof b, "holds data up to %06X, past the 8 MB (000000-7FFFFF) the unit takes", h->highestAddress);
        throw Failure{kExitInput, "\"" + path + "\" " + b, "A record near the end of the address space runs over it: check the file."};
    }
    Image im;
    // Copies at most QMR_IMAGE_SIZE bytes even if imageSize reports more, so an Image never
    // exceeds the unit's store.
    const uint32_t size = h->imageSize < QMR_IMAGE_SIZE ? h->imageSize : QMR_IMAGE_SIZE;
    im.bytes.assign(h->imageBuffer, h->imageBuffer + size);
    im.start = h->imageStart;
    im.highest = h->highestAddress;
    im.sum = h->imageSum;
    app::imageFileStamp(h->ring[0], im.stamp);
    // Keeps only the part after the last slash: "/tmp/fw/a.hex" gives "a.hex", and a path with no
    // slash is kept whole.
    auto slash = path.find_last_of('/');
    im.name = slash == std::string::npos ? path : path.substr(slash + 1);
    return im;
}

namespace {

void writeFile(const std::string& path, const std::string& content, const char* what)
{
    std::string why;
    if (!app::writeWholeFile(path, content.data(), content.size(), &why))
        throw Failure{kExitInput, std::string("the ") + what + " could not be written to \"" + path + "\": " + why};
}

// The CRC32 (bzip2 variant) of the loaded bytes identifies the image. With --if-changed it is
// compared with the unit's CRC before any transfer. After the download, the CRC the unit reports
// must equal it, or the command fails with kExitUnitStatus.
int imageDownload(Session& s, const std::string& path, bool security, bool ifChanged)
{
    Image im = loadImage(path);
    if (kGang && im.bytes.size() > app::kGangImageLimit)
        throw Failure{kExitInput, "\"" + path + "\" is larger than the 4 MB the gang box takes"};
    const uint32_t crc = checks::crc32Bzip2(im.bytes.data(), im.bytes.size());
    FlshContext* c = s.ctx();
    if (ifChanged && qmr_info_hex_crc(c) == crc) {
        s.out().line("the unit holds this image already (CRC " + hex32(crc) + "): nothing downloaded");
        s.out().result("image download", true, {{"skipped", true}, {"crc", hex32(crc)}});
        return kExitOk;
    }
    // The context points into im.bytes, which lives until this function returns. The pointer is
    // cleared as soon as the download has run.
    c->hexImage = im.bytes.data();
    c->hexSize = static_cast<uint32_t>(im.bytes.size());
    c->hexStart = im.start;
    c->hexHighest = im.highest;
    c->hexSum = im.sum;
    c->hexCrc = crc;
    c->hexSecurity = security ? 1 : 0;
    std::memcpy(c->hexTimestamp, im.stamp, sizeof c->hexTimestamp);
    // The field is zero-filled and the name is copied one byte short of its size. The field
    // therefore always ends in zero, and longer names are cut.
    std::memset(c->hexFileName, 0, sizeof c->hexFileName);
    std::memcpy(c->hexFileName, im.name.data(), std::min(im.name.size(), sizeof c->hexFileName - 1));
    Session::Committed whole(s);
    s.nextMoves(im.bytes.size());
    s.run("HEX download", app::cmd::HexDownload, QMRHexDownLoad);
    c->hexImage = nullptr;
    // This refreshes unitImageCrc in the context for the comparison below.
    s.run("HEX information", app::cmd::HexInfo, QMRHexInfoUpLoad);
    if (c->unitImageCrc != crc)
        throw Failure{kExitUnitStatus, "the unit reports CRC " + hex32(c->unitImageCrc) + " for the image, not " + hex32(crc)};
    s.out().result("image download", true, {{"skipped", false}, {"crc", hex32(crc)}, {"size", im.bytes.size()}});
    return kExitOk;
}

// The buffer spans the unit's whole image size and starts filled with 0xFF. The upload fills it
// and sets hexStart and hexSize, which choose what sRecordText writes.
int imageUpload(Session& s, const std::string& path)
{
    std::vector<uint8_t> buffer(QMR_IMAGE_SIZE, 0xFF);
    FlshContext* c = s.ctx();
    c->uploadBuffer = buffer.data();
    s.run("HEX upload", app::cmd::HexUpload, QMRHexUpLoad);
    writeFile(path, app::sRecordText(buffer.data(), buffer.size(), c->hexStart, c->hexSize), "S-record file");
    s.out().result("image upload", true, {{"file", path}, {"size", c->hexSize}});
    return kExitOk;
}

int imageInfo(Session& s)
{
    FlshContext* c = s.ctx();
    s.run("HEX information", app::cmd::HexInfo, QMRHexInfoUpLoad);
    char stamp[15];
    qmr_info_timestamp(c, stamp);
    // The addresses the image's records cover, and what the unit stores: from
    // address 0 to the highest, in whole 512-byte pages.
    const uint32_t covered = c->unitImageEnd >= c->unitImageStart ? c->unitImageEnd - c->unitImageStart + 1 : 0;
    // covered counts inclusively: start 0x100 and end 0x1FF give 256. An end below the start gives
    // 0 instead of wrapping around.
    Json j = {{"name", fixedText(c->systemText, sizeof c->systemText)}, {"start", c->unitImageStart}, {"end", c->unitImageEnd},
              {"range_bytes", covered}, {"size", c->unitImageSize}, {"crc", hex32(c->unitImageCrc)},
              {"security", c->unitImageKind}, {"timestamp", app::isoTimestampText(stamp)}};
    char l[320];
    std::snprintf(l, sizeof l,
                  "image %s\n  addresses 0x%06X-0x%06X (%u bytes)\n  stored   %u bytes (address 0 to the highest, whole 512-byte pages)\n"
                  "  CRC      0x%08X\n  security %u\n  time stamp %s",
                  j["name"].get<std::string>().c_str(), c->unitImageStart, c->unitImageEnd, covered, c->unitImageSize,
                  c->unitImageCrc, c->unitImageKind, app::isoTimestampText(stamp).c_str());
    s.out().line(l);
    s.out().result("image info", true, j);
    return kExitOk;
}

// Runs the unit checksum command first. Next it runs a full upload, over whose first hexSize bytes
// fp4Sums computes the 1M and 2M sums. Last comes the device checksum operation on the target. The
// result is success only when that operation succeeded and the file and unit CRCs match. A failed
// operation's code takes precedence over a mismatch, which returns kExitTargetsFailed.
int checksum(Session& s, const std::string& path)
{
    Image im = loadImage(path);
    const uint32_t fileCrc = checks::crc32Bzip2(im.bytes.data(), im.bytes.size());
    FlshContext* c = s.ctx();
    Json j;
    j["file"] = {{"name", im.name}, {"crc", hex32(fileCrc)}, {"size", im.bytes.size()},
                 {"fill", "addresses 0 to the highest, rounded up to whole 512-byte pages; gaps 0xFF"}};
    s.run("Unit checksum", app::cmd::UnitChecksum, QMRCheckSum);
    char sum[8];
    std::snprintf(sum, sizeof sum, "%04X", c->imageChecksum);
    std::vector<uint8_t> upload(QMR_IMAGE_SIZE, 0xFF);
    c->uploadBuffer = upload.data();
    s.run("HEX upload", app::cmd::HexUpload, QMRHexUpLoad);
    app::Fp4Sums fp4 = app::fp4Sums(upload.data(), c->hexSize);
    const uint32_t unitCrc = qmr_info_hex_crc(c);
    j["unit"] = {{"crc", hex32(unitCrc)}, {"checksum", sum}, {"crc_1m", hex32(fp4.crc1m)}, {"crc_2m", hex32(fp4.crc2m)}, {"size", c->hexSize}};
    s.out().line("                 file      unit");
    s.out().line("image CRC        " + hex32(fileCrc) + "  " + hex32(unitCrc) + (fileCrc == unitCrc ? "  (same)" : "  (DIFFERENT)"));
    s.out().line(std::string("unit checksum              ") + sum);
    s.out().line("CRC sum (1M)               " + hex32(fp4.crc1m));
    s.out().line("CRC sum (2M)               " + hex32(fp4.crc2m));
    s.out().line("  the file's CRC covers " + std::to_string(im.bytes.size()) +
                 " bytes from address 0: its highest address rounded up to whole 512-byte pages, gaps 0xFF");
    // The sums are printed before the device operation, so they are shown even when that operation
    // fails.
    s.ledger();
    requireReady(s);
    const int rc = runDeviceOp(s, deviceOp("device-checksum"));
    j["same"] = fileCrc == unitCrc;
    s.out().result("checksum", rc == kExitOk && fileCrc == unitCrc, j);
    if (rc != kExitOk) return rc;
    return fileCrc == unitCrc ? kExitOk : kExitTargetsFailed;
}

}  // namespace

// One shared Values object is captured by each callback, so download and checksum read the same
// file field.
void addImageCommands(Commands& c)
{
    struct Values {
        std::string file, output;
        bool security = false, ifChanged = false;
    };
    auto v = std::make_shared<Values>();
    CLI::App* image = c.app.add_subcommand("image", "the program image in the unit");
    image->require_subcommand(1);
    CLI::App* down = image->add_subcommand("download", "load an Intel HEX or S-record file and download it");
    down->add_option("FILE", v->file, "the image file")->required();
    down->add_flag("--security", v->security, "set the image's security flag");
    down->add_flag("--if-changed", v->ifChanged, "skip the download when the unit holds an image with the same CRC");
    down->callback([&c, v] {
        c.choose("image download", [v](Session& s) { return imageDownload(s, v->file, v->security, v->ifChanged); });
    });
    CLI::App* up = image->add_subcommand("upload", "save the unit's image as S-records");
    up->add_option("-o,--output", v->output, "the S-record file to write")->required();
    up->callback([&c, v] { c.choose("image upload", [v](Session& s) { return imageUpload(s, v->output); }); });
    image->add_subcommand("info", "what the unit says of its image")->callback([&c] { c.choose("image info", imageInfo); });
    CLI::App* sums = c.app.add_subcommand("checksum", "the file's image CRC beside the unit's sums and the device checksum");
    sums->add_option("FILE", v->file, "the image file")->required();
    sums->callback([&c, v] { c.choose("checksum", [v](Session& s) { return checksum(s, v->file); }); });
}

}  // namespace qmr::cli
