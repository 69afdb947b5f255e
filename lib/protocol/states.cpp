/*
 * Maps each worker state number to the routine that runs it, and holds the abort completion, the
 * reset and the initialization sequence. Initialization is a fixed exchange: the start command;
 * three "next" reads for the system text, the unit information block and a status; the prm and set
 * name uploads; then the default settings file with its prm. After that, the single build reads
 * the build number and the gang build sets the button mask. Progress records go out at 25, 50 and
 * 75 % before the 100 % completion. Any failure clears busy, posts one failure record and returns
 * a nonzero code.
 */
#include "protocol/states.h"

#include <cstring>

#include "link/link.h"
#include "checks/codes.h"
#include "wire/commands.h"
#include "protocol/context.h"
#include "protocol/routines.h"
#include "protocol/transfers.h"

namespace qmr::protocol {

using namespace checks;

using namespace qmr::link;
using namespace qmr::wire;

// Drops unread bytes from an open link, returns to idle, posts "Sequence Aborted." at 100 %, and
// clears abortRequested only after that record is posted.
void abortCompletion(FlshContext* c)
{
    if (isOpen(c)) purgeReceive(c);
    c->busy = 0;
    c->state = QMR_STATE_IDLE;
    Rec r;
    r.percent = 100;
    post(c, r, "Sequence Aborted.");
    c->abortRequested = 0;
}

namespace {

// Leaves both tags at kFromContext, so each record takes the context's tags.
Rec rec(const char* title, int percent, int code = 0)
{
    Rec r;
    r.title = title;
    r.percent = percent;
    r.code = code;
    return r;
}

// ---- reset ------------------------------------------------------------------
int stateReset(FlshContext* c)
{
    if (!isOpen(c)) return QMR_E_LINK;
    c->busy = 0;
    post(c, rec("", 100), "RESET Command Completion");
    return 0;
}

// ---- initialization -----------------------------------------------------------
constexpr const char* kInit = "Initialization ...";
constexpr const char* kInitFail = "Initialization failure";

// The failure record that ends initialization with the unit's status text.
int initFailure(FlshContext* c, int code, int tagB)
{
    c->busy = 0;
    code = endCode(c, code);
    postStatusError(c, code, tagB, kInitFail);
    return code ? code : 1;
}

// A progress-style failure line ("Initialization startcmd failure" ...).
int initLineFailure(FlshContext* c, const char* text, int percent, int code)
{
    c->busy = 0;
    code = endCode(c, code);
    post(c, rec(kInitFail, percent, code ? code : c->lastStatus), "%s", text);
    return code ? code : 1;
}

bool anyVersionByteEE(const FlshContext* c)
{
    for (int i = 5; i <= 20; ++i)
        if (c->unitInfo[i] == 0xEE) return true;
    return false;
}

// Posts the same completion text twice, first with done set and then with it clear.
void finishInitialization(FlshContext* c)
{
    c->busy = 0;
    Rec r = rec(kInit, 100);
    r.done = 1;
    post(c, r, "Initialization Completion");
    r.done = 0;
    post(c, r, "Initialization Completion");
}

int stateInitialize(FlshContext* c)
{
#ifndef QMR_GANG
    if (!isOpen(c)) return QMR_E_LINK;
    // A pending log clear goes out before the start command. The counters are zeroed once the
    // exchange returns 0.
    if (c->logClearPending) {
        uint8_t st = 0;
        int rc = statusExchange(c, cmd::kLogClear, nullptr, 0, st);
        if (rc) return initFailure(c, rc, QMR_PHASE_START_STATUS);
        c->okCount = 0;
        c->ngCount = 0;
        c->logClearPending = 0;
    }
#endif
    uint8_t st = 0;
    int rc = statusExchange(c, cmd::kStart, nullptr, 0, st);
    if (rc) return initFailure(c, rc, QMR_PHASE_START_STATUS);
    int result = 0;
    // The gang build fails on any status other than 1. The single build also goes on after
    // QMR_ST_FIRMWARE.
    if (st != 1) {
#ifdef QMR_GANG
        return initFailure(c, st, QMR_PHASE_START_STATUS);
#else
        if (st != QMR_ST_FIRMWARE) return initFailure(c, st, QMR_PHASE_START_STATUS);
        result = QMR_ST_FIRMWARE;  // the unit needs a firmware update: read on, then report it
#endif
    }

    uint8_t block[kBlockFrame];
    sendCommand(c, cmd::kNext);
    if ((rc = readFixed(c, block, kBlockFrame)) != 0) return initFailure(c, rc, QMR_PHASE_START_STATUS);
    std::memset(c->systemText, 0, sizeof c->systemText);
    // The system text is QMR_SYSTEM_TEXT_MAX bytes from byte 3 of the block, always
    // NUL-terminated.
    std::memcpy(c->systemText, block + 3, QMR_SYSTEM_TEXT_MAX);
    c->systemText[QMR_SYSTEM_TEXT_MAX] = 0;

    sendCommand(c, cmd::kNext);
    if ((rc = readFixed(c, block, QMR_UNIT_INFO_SIZE + 5)) != 0) return initFailure(c, rc, QMR_PHASE_START_STATUS);
    std::memcpy(c->unitInfo, block + 3, QMR_UNIT_INFO_SIZE);
    // Byte 2 of unitInfo is the default settings number. The gang build accepts 0 to 8, the single
    // build 0 to 49; anything else marks the number as invalid.
    uint8_t def = c->unitInfo[2];
#ifdef QMR_GANG
    if (def <= 8) {
        c->settingsNumber = def;
        c->settingsNumberValid = 1;
    } else {
        c->settingsNumberValid = 0;
    }
#else
    if (def < 50) {
        c->settingsNumber = def;
        c->settingsNumberValid = 1;
        c->setValid = 1;
    } else {
        c->settingsNumberValid = 0;
        c->setValid = 0;
    }
#endif

    uint8_t st3 = 0;
    sendCommand(c, cmd::kNext);
    if ((rc = readStatus(c, st3)) != 0) return initFailure(c, rc, QMR_PHASE_START_STATUS);
    // Overrides an earlier QMR_ST_FIRMWARE result; once this happens, the next line no longer
    // forces lastStatus.
    if (anyVersionByteEE(c)) result = QMR_E_FIRMWARE;
#ifndef QMR_GANG
    if (result == QMR_ST_FIRMWARE) c->lastStatus = 1;  // carry on to the end
#endif
    if (c->lastStatus != 1) return initFailure(c, c->lastStatus, QMR_PHASE_START_STATUS);

    post(c, rec(kInit, 25), "Initialization startcmd Completion");
    if ((rc = uploadPrmNames(c)) != 0 || c->lastStatus != 1)
        return initLineFailure(c, "Initialization startcmd failure", 50, rc);
    post(c, rec(kInit, 50), "Initialization prm name upload Completion");
    if ((rc = uploadSetNames(c)) != 0 || c->lastStatus != 1)
        return initLineFailure(c, "Initialization set name upload failure", 75, rc);

    // Settings numbers above 15 mean a broken name list.
    for (int i = 0; i < 8; ++i) {
        // Checks the first byte of each of the first eight set-name entries. A value above 15 ends
        // initialization with QMR_ST_NAND_READ and lastStatus 35.
        if (c->setNameList[i][0] > 15) {
            c->lastStatus = 35;
            return initFailure(c, QMR_ST_NAND_READ, QMR_PHASE_SET_LIST);
        }
    }
    post(c, rec(kInit, 75), "Initialization set name upload Completion");

#ifdef QMR_GANG
    if ((rc = uploadSettings(c, c->settingsNumber, false)) != 0) return initFailure(c, rc, QMR_PHASE_SET_UPLOAD);
    // The gang box holds a default settings file when it sends one: setValid
    // says so, as the single unit's default number does.
    if (c->lastStatus == 6) {
        // Status 6 clears both flags and skips the prm upload. Any other status keeps them; the
        // prm is uploaded only when the status is 1, and every status other than 1 fails.
        c->setupInfoValid = 0;
        c->setValid = 0;
    } else {
        c->setupInfoValid = 1;
        c->setValid = c->settingsNumberValid;
        if (c->lastStatus == 1) {
            // The prm name starts at byte 6 of the settings record.
            if ((rc = uploadPrm(c, c->settingsRecord + 6)) != 0) return initFailure(c, rc, QMR_PHASE_PRM_UPLOAD);
        }
        if (c->lastStatus != 1) return initFailure(c, c->lastStatus, QMR_PHASE_PRM_UPLOAD);
    }
    // In the gang build the firmware result comes only from 0xEE version bytes. It is reported
    // after the settings upload, with unit status text 15, and 15 is returned.
    if (result == QMR_E_FIRMWARE) {
        c->busy = 0;
        Rec r = rec(kInitFail, 100, QMR_ST_FIRMWARE);
        r.tagA = QMR_PHASE_START;
        r.tagB = QMR_PHASE_START;
        post(c, r, "%s", unitStatusText(15, english(c)));
        return 15;
    }
    // Mask 0 is used only when the setup info is valid and the hex CRC is nonzero; otherwise mask
    // 1.
    uint8_t mask = (c->setupInfoValid == 1 && qmr_info_hex_crc(c) != 0) ? 0 : 1;
    sendButtonMask(c, mask);
    post(c, rec(kInit, 99), "Initialization prs file upload Completion");
#else
    if (c->setValid) {
        if ((rc = uploadSettings(c, c->settingsNumber, false)) != 0)
            return initLineFailure(c, "Initialization set file upload failure", 85, rc);
        // In the single build status 6 is a failure, unlike the gang build where it only clears
        // the flags.
        if (c->lastStatus == 6) return initFailure(c, 6, QMR_PHASE_SET_UPLOAD);
        if (c->lastStatus != 1)
            return initLineFailure(c, "Initialization set file upload failure", 85, c->lastStatus);
        c->setupInfoValid = 1;
        if ((rc = uploadPrm(c, c->settingsRecord + 6)) != 0) return initFailure(c, rc, QMR_PHASE_PRM_UPLOAD);
        if (c->lastStatus != 1) return initFailure(c, c->lastStatus, QMR_PHASE_PRM_UPLOAD);
    } else {
        c->setupInfoValid = 0;
    }
    if ((rc = readBuildNumber(c)) != 0) return initFailure(c, rc, QMR_PHASE_START_STATUS);
    // Either firmware case is reported only after the build number has been read.
    if (result) {
        c->busy = 0;
        Rec r = rec(kInitFail, 100, QMR_ST_FIRMWARE);
        r.tagA = QMR_PHASE_START;
        r.tagB = QMR_PHASE_START;
        post(c, r, "%s", unitStatusText(15, english(c)));
        return 15;
    }
#endif
    finishInitialization(c);
    return 0;
}

}  // namespace

// Returns null for any state without a routine. QMR_STATE_FIRMWARE maps to stateFirmware in both
// builds.
StateRoutine stateRoutine(int state)
{
    switch (state) {
    case QMR_STATE_RESET: return stateReset;
    case QMR_STATE_BLANK: return stateBlank;
    case QMR_STATE_ERASE: return stateErase;
    case QMR_STATE_PROGRAM: return stateProgram;
    case QMR_STATE_VERIFY: return stateVerify;
    case QMR_STATE_DEVICE_CHECKSUM: return stateDeviceChecksum;
    case QMR_STATE_INITIALIZE: return stateInitialize;
    case QMR_STATE_PRM_DOWNLOAD: return statePrmDownload;
    case QMR_STATE_PRM_UPLOAD: return statePrmUpload;
    case QMR_STATE_PRM_LIST: return statePrmList;
    case QMR_STATE_HEX_DOWNLOAD: return stateHexDownload;
    case QMR_STATE_HEX_UPLOAD: return stateHexUpload;
    case QMR_STATE_HEX_INFO: return stateHexInfo;
    case QMR_STATE_SET_DOWNLOAD: return stateSetDownload;
    case QMR_STATE_SET_UPLOAD: return stateSetUpload;
    case QMR_STATE_SET_LIST: return stateSetList;
    case QMR_STATE_PRM_SET_LIST: return statePrmSetList;
    case QMR_STATE_SET_DELETE: return stateSetDelete;
    case QMR_STATE_SET_PRM_UPLOAD: return stateSetPrmUpload;
    case QMR_STATE_SET_DEFAULT_GET: return stateSetDefaultGet;
    case QMR_STATE_SET_DEFAULT_SET: return stateSetDefaultSet;
    case QMR_STATE_EPV: return stateEpv;
    case QMR_STATE_EXPANSION_EPV: return stateExpansionEpv;
    case QMR_STATE_PROGRESS: return stateProgress;
    case QMR_STATE_SYS_READ: return stateSysRead;
    case QMR_STATE_SYS_WRITE: return stateSysWrite;
    case QMR_STATE_IMAGE_CHECKSUM: return stateImageChecksum;
    case QMR_STATE_SIGNATURE: return stateSignature;
    case QMR_STATE_SECURITY: return stateSecurity;
    case QMR_STATE_LOG_INFO: return stateLogInfo;
    case QMR_STATE_LOG_CLEAR: return stateLogClear;
    case QMR_STATE_BUILD_NO: return stateBuildNo;
    case QMR_STATE_QUIT: return stateQuit;
    case QMR_STATE_READ: return stateRead;
#ifdef QMR_GANG
    case QMR_STATE_START_BUTTONS: return stateStartButtons;
    case QMR_STATE_BUTTON_MASK: return stateButtonMask;
    case QMR_STATE_FIRMWARE: return stateFirmware;
#else
    case QMR_STATE_FIRMWARE: return stateFirmware;
#endif
    default: return nullptr;
    }
}

}  // namespace qmr::protocol
