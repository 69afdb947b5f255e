// The engine's flows of images: an image file loaded and downloaded, the
// unit's image uploaded into an S-record file or shown as the checksum
// display, the read-out written, and firmware files loaded (the unit's
// through the intermediate firmware where it is old) and sent.
#include <QFileInfo>

#include <cstring>

#include "checks/crc32.h"
#include "core/images.h"
#include "core/setrecord.h"
#include "core/unitcontext.h"
#include "engine/engine.h"
#include "engine/text.h"

namespace qmr::app {

namespace {

QString inputProblem(InputFile problem) { return QCoreApplication::translate("InputFile", inputFileText(problem)); }

}  // namespace

// ---- image files ------------------------------------------------------------------------------------------
bool ProgramEngine::openLoader(const QString& path, uint32_t firmwareCheck)
{
    // Only one loader context is live at a time: any earlier one is closed, and hex_ is nulled so
    // that a failed open leaves no stale pointer for onLoaderMessage to read.
    if (hex_) QMRHexClose(hex_);
    hex_ = nullptr;
    // The loader keeps at most 255 characters of the name (a longer path is
    // handed over by a descriptor held open on the file).
    loaderPath_ = std::make_unique<LoaderPath>(QFileInfo(path).absoluteFilePath().toStdString());
    // Progress arrives as QMR_MSG_HEXLOADED posted to the loader port's window. The path is kept
    // in a member so its string outlives this call. firmwareCheck is QMR_FW_CHECK_NONE for a plain
    // image, or a unit or gang check for firmware.
    hex_ = QMRHexOpen(loaderPath_->c_str(), loaderPort_.window(), QMR_MSG_HEXLOADED, nullptr, 0, firmwareCheck);
    return hex_ != nullptr;
}

// Starts an image load whose result arrives later in onLoaderMessage. imageLoadPending_ tells that
// handler that the finished load is an image and not firmware.
void ProgramEngine::loadImage()
{
    log(QStringLiteral(">>COMMAND: LoadFile Open()"));
    FileRequest req;
    req.folderKey = QStringLiteral("hex");
    req.filters = {{tr("Hex files(*.hex;*.s)"), QStringLiteral("*.hex;*.s")}, {tr("All files(*.*)"), QStringLiteral("*")}};
    req.initialName = QStringLiteral("*.hex;*.s");
    req.securityBox = true;
    FileAnswer a = screen_.openFile(req);
    if (!a.chosen) {
        log(QStringLiteral("Cancel Load File."));
        return;
    }
    imageName_ = QFileInfo(a.path).fileName();
    if (ctx_) ctx_->hexSecurity = a.security ? 1 : 0;
    // The previous copy is released before the new load, and the context's pointer into it is
    // dropped with it, so no download can use the old image.
    imageCopy_.clear();
    imageCopy_.shrink_to_fit();
    if (ctx_) ctx_->hexImage = nullptr;
    screen_.setProgress(0);
    if (!openLoader(a.path, QMR_FW_CHECK_NONE)) {
        // A file that the loader could not open is checked again. A concrete reason, if one is
        // found, is shown; a file with no input problem is taken to be in the wrong format.
        InputFile problem = checkInputFile(a.path.toStdString());
        QString text = problem == InputFile::Ok
                           ? tr("The file which was not a HEX file format was chosen")
                           : fmt(tr("The file %s %s."), s8(a.path).constData(), s8(inputProblem(problem)).constData());
        message(text, tr("Warning "), Icon::Information, true);
        return;
    }
    log(QStringLiteral(">> LoadFile Reading...."));
    if (ctx_) imageFileStamp(hex_->ring[0], ctx_->hexTimestamp);
    imageLoadPending_ = true;
}

// Handles every loader announcement. Each announcement moves the progress bar, and a failure is
// reported. Only the final one (phase done at 100 percent) hands the result on: to the HEX
// download when an image load is pending, or else to firmwareLoaded. Announcements are ignored
// while the engine is ending.
void ProgramEngine::onLoaderMessage()
{
    if (!hex_) return;
    HexProgressRecord* r = QMRHexGetProg(hex_);
    if (!r || ending_) return;
    screen_.setProgress(r->percent);
    // A failed load clears the pending flag, so no later announcement can start a download of a
    // partial image.
    if (r->result != 0) {
        log(QStringLiteral("Error on Load File"));
        screen_.setProgress(0);
        // These texts are the loader's own and read the same in both languages.
        static const char* const kTexts[] = {"", " ファイル種別エラーです ", " Windows APIエラーです ", " オーバーフローです ",
                                             nullptr, " チェックサムエラーです "};
        // The marker error has its own text, results 1 to 5 index the table, and any other result
        // is shown by number, so 9 gives "result 9".
        QString text = r->result == QMR_HEX_EMARKER        ? QString::fromUtf8(id_.loaderMarkerText)
                       : r->result >= 1 && r->result <= 5 ? QString::fromUtf8(kTexts[r->result])
                                                           : QString::asprintf("result %d", r->result);
        screen_.message({text, id_.loaderErrorCaption, Icon::Error, Buttons::Ok, true});
        imageLoadPending_ = false;
        return;
    }
    if (!(r->phase == QMR_HEX_PHASE_DONE && r->percent == 100)) return;
    log(QString::fromUtf8(r->text));
    screen_.setProgress(0);
    if (imageLoadPending_) {
        imageLoadPending_ = false;
        if (!ctx_) return;
        // An imageLimit of zero means no limit is applied.
        if (id_.imageLimit && hex_->imageSize > id_.imageLimit) {
            message(tr("File beyond 4MByte can't handle it"), tr("Warning"), Icon::Error, true);
            return;
        }
        // The copy is clamped to QMR_IMAGE_ALLOC, and hexSize, hexImage and the CRC all use the
        // clamped size.
        uint32_t size = hex_->imageSize < QMR_IMAGE_ALLOC ? hex_->imageSize : QMR_IMAGE_ALLOC;
        try {
            // If memory runs out, the context keeps the null image set in loadImage and no
            // download is issued.
            imageCopy_.assign(hex_->imageBuffer, hex_->imageBuffer + size);
        } catch (const std::bad_alloc&) {
            log(QStringLiteral("Cancel HEX Load File."));
            return;
        }
        ctx_->hexSize = size;
        ctx_->hexStart = hex_->imageStart;
        ctx_->hexHighest = hex_->highestAddress;
        ctx_->hexImage = imageCopy_.data();
        ctx_->hexSum = hex_->imageSum;
        // Zero-filling first and copying at most one byte less than the field keeps the name
        // NUL-terminated. The cut is made by UTF-8 bytes.
        std::memset(ctx_->hexFileName, 0, sizeof ctx_->hexFileName);
        QByteArray name = imageName_.toUtf8().left(sizeof ctx_->hexFileName - 1);
        std::memcpy(ctx_->hexFileName, name.constData(), static_cast<size_t>(name.size()));
        ctx_->hexCrc = checks::crc32Bzip2(imageCopy_.data(), imageCopy_.size());
        // The download is issued only after every context field above is set.
        issue(cmd::HexDownload);
        return;
    }
    // The kind is cleared before the call because firmwareLoaded may start another load (the
    // intermediate firmware), which sets it again through loadFirmwareFile.
    if (firmwareLoadKind_) {
        uint32_t kind = firmwareLoadKind_;
        firmwareLoadKind_ = 0;
        firmwareLoaded(kind, *hex_);
    }
}

// ---- S-records and the checksum display -------------------------------------------------------------------
QString ProgramEngine::chooseSRecordFile(const char* cancelLine)
{
    // Returns an empty string on cancel, after logging the caller's line, and callers take an
    // empty string as cancel.
    FileRequest req;
    req.folderKey = QStringLiteral("srec");
    req.filters = {{tr("Motorola Hex files(*.s)"), QStringLiteral("*.s")}};
    req.defaultSuffix = QStringLiteral("s");
    req.initialName = QStringLiteral("*.s");
    req.overwritePrompt = true;
    FileAnswer a = screen_.saveFile(req);
    if (!a.chosen) log(QString::fromLatin1(cancelLine));
    return a.chosen ? a.path : QString();
}

void ProgramEngine::chooseUploadFile()
{
    log(QStringLiteral(">>COMMAND: HEX Upload "));
    QString path = chooseSRecordFile("Cancel Upload File.");
    if (path.isEmpty()) return;
    uploadPath_ = path;
    issue(cmd::HexUpload);
}

// An upload serves two ends: the checksum display when that was requested, otherwise an S-record
// file at uploadPath_. The status line is blanked with 30 spaces before the display is shown.
void ProgramEngine::uploadDone()
{
    if (checksumDisplayPending_) {
        screen_.setStatus(QString(30, QLatin1Char(' ')));
        checksumDisplayPending_ = false;
        showChecksumDisplay();
        return;
    }
    writeSRecords(uploadPath_, ctx_->uploadBuffer, uploadBlock_.size(), ctx_->hexStart, ctx_->hexSize);
}

void ProgramEngine::writeSRecords(const QString& path, const uint8_t* buffer, size_t size, uint32_t start, uint32_t end)
{
    // Nothing is written when no file was chosen or there is no buffer. writeUserFile reports a
    // write failure through the given format.
    if (path.isEmpty() || !buffer) return;
    std::string text = sRecordText(buffer, size, start, end);
    writeUserFile(path, text.data(), text.size(), tr("The S-record file could not be written to %s: %s"), "S-record file");
}

void ProgramEngine::writeReadOut(const QString& path)
{
    // The read range starts at the settings record's rangeStart and ends at the context's readEnd.
    const auto* rec = reinterpret_cast<const SetRecord*>(ctx_->settingsRecord);
    writeSRecords(path, ctx_->readBuffer, readBlock_.size(), rec->rangeStart.get(), ctx_->readEnd);
}

void ProgramEngine::showChecksumDisplay()
{
    // The sums cover hexSize bytes of the uploaded buffer and are shown next to the unit's own
    // checksum text.
    Fp4Sums sums = fp4Sums(ctx_->uploadBuffer, ctx_->hexSize);
    std::string text = checksumDisplayText(ctx_->hexSize, unitChecksumText_.toStdString(), sums, translateFor);
    screen_.message({q(text), tr("Checksum"), Icon::Information, Buttons::Ok, false, true});
}

// ---- firmware --------------------------------------------------------------------------------------------
void ProgramEngine::unitFirmwareUpdate()
{
    // The path comes from one of three sources: the intermediate firmware in the program folder
    // while an update is pending, the remembered file when resuming, or a file dialog. A failed
    // load clears both flags, so the next update starts over with the dialog.
    QString path;
    if (firmwareUpdatePending_) {
        path = q(intermediateFirmwarePath(opt_.programFolder.toStdString()));
    } else {
        if (id_.firmwareClearsLog) clearLog(true);
        log(QStringLiteral(">>COMMAND: Update Firmware"));
        if (firmwareResume_) {
            path = firmwareChosenFile_;
        } else {
            FileRequest req;
            req.folderKey = QStringLiteral("firmware");
            req.filters = {{tr("QM firmware(qm_fw*.hex)"), QStringLiteral("qm_fw*.hex")}};
            req.initialName = QStringLiteral("qm_fw*.hex");
            FileAnswer a = screen_.openFile(req);
            if (!a.chosen) {
                log(QStringLiteral("Cancel Update Firmware."));
                return;
            }
            path = firmwareChosenFile_ = a.path;
        }
    }
    // On success the flow continues in onLoaderMessage and then firmwareLoaded.
    if (loadFirmwareFile(path, QMR_FW_CHECK_UNIT)) return;
    screen_.message({tr("Because there was no arbitrary file, FW update couldn't be done "), tr("Warning "), Icon::Error,
                     Buttons::Ok, true});
    firmwareResume_ = firmwareUpdatePending_ = false;
}

void ProgramEngine::firmwareLoaded(uint32_t kind, const HexContext& hex)
{
    // Gang firmware (QMR_FW_CHECK_GANG) is sent as loaded, with no intermediate step.
    if (kind == QMR_FW_CHECK_GANG) {
        if (ctx_ && takeFirmware(hex)) issue(id_.gangFirmwareCommand);
        return;
    }
    // Without a library nothing is known of the units: the single unit is
    // taken to be old, the gang box to hold none.
    uint16_t versions[8];
    if (ctx_) unitVersionsOf(ctx_, versions);
    else
        for (uint16_t& v : versions) v = id_.gangBox ? 0xFFFF : 0;
    const bool intermediate = id_.gangBox ? gangNeedsIntermediateFirmware(versions, hex.imageSize)
                                          : needsIntermediateFirmware(versions[0], hex.imageSize);
    // (Never for the intermediate firmware itself, whatever its size.)
    if (!firmwareResume_ && !firmwareUpdatePending_ && intermediate) {
        firmwareUpdatePending_ = true;
        unitFirmwareUpdate();  // loads the intermediate firmware first
        return;
    }
    // Resuming ends once a file is being sent.
    firmwareResume_ = false;
    if (ctx_ && takeFirmware(hex)) issue(id_.unitFirmwareCommand);
}

bool ProgramEngine::loadFirmwareFile(const QString& path, uint32_t check)
{
    if (!openLoader(path, check)) return false;
    log(QStringLiteral(">> LoadFile Reading...."));
    // The kind is recorded only after the open succeeds, so onLoaderMessage sends the final
    // announcement to firmwareLoaded only for a live firmware load.
    firmwareLoadKind_ = check;
    return true;
}

// Uses the same clamp as the image path. The context points into firmwareCopy_, so reassigning
// that vector changes the buffer the context uses. hexSum is overwritten with the firmware's sum.
bool ProgramEngine::takeFirmware(const HexContext& hex)
{
    uint32_t size = hex.imageSize < QMR_IMAGE_ALLOC ? hex.imageSize : QMR_IMAGE_ALLOC;
    try {
        firmwareCopy_.assign(hex.imageBuffer, hex.imageBuffer + size);
    } catch (const std::bad_alloc&) {
        log(QStringLiteral("Cancel HEX Load File."));
        return false;
    }
    ctx_->firmwareImage = firmwareCopy_.data();
    ctx_->firmwareSize = size;
    ctx_->hexSum = hex.imageSum;
    return true;
}

void ProgramEngine::firmwareDone(bool showBox)
{
    // After firmwareWaitMs, the optional box is shown, Start is issued and the command is
    // finished, in that order.
    sleep(opt_.firmwareWaitMs, [this, showBox] {
        if (showBox) message(tr("The renewal of the firmware was completed."), Icon::Warning);
        issue(cmd::Start);
        finishCommand();
    });
}

}  // namespace qmr::app
