// The exported command interface: every command export hands a thread
// message to the worker (what the caller wrote into the context before
// reaches the worker through the queue's lock); the exports with arguments
// of their own (the reset, the option and sequence flags, the abort, the
// mode change) copy them under the context's lock.  The outcome arrives as
// progress records.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "link/driver.h"
#include "link/link.h"
#include "protocol/context.h"
#include "wire/units.h"

using namespace qmr;
using namespace qmr::protocol;

namespace {

// Returns QMR_E_NULL for a null context; otherwise posts the message to the worker thread by its
// id and returns 0. The command's own result arrives later as progress records.
int postCommand(FlshContext* c, uint32_t message)
{
    if (!c) return QMR_E_NULL;
    platform::postThreadMessage(c->workerThreadId, message);
    return 0;
}

// A null record leaves the context's prm as it was. Otherwise the whole record is copied while
// holding the context's lock, the same lock the other argument-copying exports take.
void copyPrm(FlshContext* c, const PrmRecord* record)
{
    if (!record) return;
    platform::SemaphoreLock g(lockOf(c));
    std::memcpy(&c->prm, record, sizeof c->prm);
}

// Reverses the order of the low three bits: bit 2 becomes bit 0, bit 1 stays, bit 0 becomes bit 2,
// and higher bits are dropped. For example 6 (binary 110) gives 3 (binary 011), and 8 gives 0.
uint8_t mirrorFlags(int flags)
{
    uint8_t out = 0;
    if (flags & 4) out |= 1;
    if (flags & 2) out |= 2;
    if (flags & 1) out |= 4;
    return out;
}

// Shared by QMRFlshReset and QMRUSBOpen. With params, it copies the reset block and sets
// cmdOption, resetWord and seqFlags (0 when clearFlags is set, mirrored otherwise). Without
// params, only clearFlags changes anything, by zeroing seqFlags.
int resetCommand(FlshContext* c, const ResetParams* params, bool clearFlags)
{
    if (!c) return QMR_E_NULL;
    {
        platform::SemaphoreLock g(lockOf(c));
        if (params) {
            std::memcpy(&c->resetParams, params, sizeof c->resetParams);
            c->cmdOption = params->cmdOption;
            c->seqFlags = clearFlags ? 0 : mirrorFlags(params->seqFlags);
            c->resetWord = static_cast<int32_t>(params->resetWord);
        } else if (clearFlags) {
            c->seqFlags = 0;
        }
    }
    // The inner block has already released the lock, so the worker can take it while handling the
    // reset.
    platform::postThreadMessage(c->workerThreadId, QMR_TM_RESET);
    return 0;
}

// Also used for a context that is only partly built by QMRFlshOpen. The lock and event are closed
// only if present, deleting a null worker does nothing, and the calloc'd block is released with
// free.
void destroy(FlshContext* c)
{
    if (c->lock) platform::closeSemaphore(lockOf(c));
    if (c->event) platform::closeEvent(static_cast<platform::Event*>(c->event));
    delete workerOf(c);
    std::free(c);
}

}  // namespace

extern "C" {

// Returns how many units were found, which can be more than max. Only the first min(max, count)
// entries are filled; a null out or a negative max fills none. Returns -1 when no driver is
// available, and the driver's error text is dropped.
int QMRListUnits(QmrUnitEntry* out, int max)
{
    std::string error;
    auto driver = qmr::link::currentDriver(error);
    if (!driver) return -1;
    const auto units = qmr::link::programmerUnits(*driver);
    for (size_t i = 0; out && i < units.size() && i < size_t(std::max(max, 0)); ++i) {
        QmrUnitEntry& e = out[i];
        // Zeroing the entry first means each strncpy, limited to size - 1, always leaves a
        // terminating NUL, even when the string is cut short.
        std::memset(&e, 0, sizeof e);
        std::strncpy(e.description, units[i].description.c_str(), sizeof e.description - 1);
        std::strncpy(e.serial, units[i].serial.c_str(), sizeof e.serial - 1);
        std::strncpy(e.path, units[i].path.c_str(), sizeof e.path - 1);
        // rfind(prefix, 0) == 0 is a prefix test: the unit counts as a gang box when its
        // description starts with kGangBoxDescription.
        e.gang = units[i].description.rfind(qmr::wire::kGangBoxDescription, 0) == 0 ? 1 : 0;
        e.inUse = units[i].inUse;
    }
    return int(units.size());
}

int QMRGetVersion(void)
{
#ifdef QMR_GANG
    return 113;
#else
    return 134;
#endif
}

// calloc zeroes every field, so only the non-zero starting values are set here. Any failure of the
// event, semaphore, worker allocation or thread start tears down through destroy and returns null.
FlshContext* QMRFlshOpen(QmrWindow* window, uint32_t message, const char* name)
{
    auto* c = static_cast<FlshContext*>(std::calloc(1, sizeof(FlshContext)));
    if (!c) return nullptr;
    if (name) {
        std::strncpy(c->name, name, sizeof c->name - 1);
    }
    c->notifyWindow = window;
    c->notifyMessage = message;
    c->link = -1;
    c->link2 = -1;
    c->ringRead = c->ringWrite = c->ringSpare = 0;
    c->lastStatus = 1;
    c->event = platform::openEvent("FlshQmrEv", false, false);
    c->lock = platform::openSemaphore("FlshQmrSem", 1, 1);
    auto* w = new (std::nothrow) Worker;
    // The worker is stored before the check so that destroy also deletes it on the failure path.
    c->workerThread = w;
    if (!c->event || !c->lock || !w || !w->thread.start([c] { runWorker(c); })) {
        destroy(c);
        return nullptr;
    }
    c->workerThreadId = w->thread.id();
    return c;
}

// Posts quit and waits up to 3000 ms. If the worker is still running, it sets closing and
// interrupts the link, then always joins. The link is closed only after the worker has stopped, so
// the worker never loses its link in the middle of an exchange.
void QMRFlshClose(FlshContext* c)
{
    if (!c) return;
    Worker* w = workerOf(c);
    platform::postThreadMessage(c->workerThreadId, QMR_TM_QUIT);
    if (!w->thread.waitFor(3000)) {
        // The worker is inside a long exchange: make it give up now.
        w->closing = true;
        link::interruptLink(c);
    }
    w->thread.join();
    if (link::isOpen(c)) link::closeLink(c);
    destroy(c);
}

// Reset keeps the caller's sequence flags (mirrored); USB open always clears them.
int QMRFlshReset(FlshContext* c, const ResetParams* p, int) { return resetCommand(c, p, false); }
int QMRUSBOpen(FlshContext* c, const ResetParams* p, int) { return resetCommand(c, p, true); }

int QMRFlshCmdOpt(FlshContext* c, int option)
{
    if (!c) return QMR_E_NULL;
    platform::SemaphoreLock g(lockOf(c));
    // Only the low 8 bits of option are kept.
    c->cmdOption = static_cast<uint8_t>(option);
    return 0;
}

int QMRFlshSeqFlg(FlshContext* c, int flags)
{
    if (!c) return QMR_E_NULL;
    platform::SemaphoreLock g(lockOf(c));
    c->seqFlags = mirrorFlags(flags);
    return 0;
}

// The record is copied before the message is posted, so it is in place before the worker takes the
// abort.
int QMRFlshAbort(FlshContext* c, const PrmRecord* record)
{
    if (!c) return QMR_E_NULL;
    copyPrm(c, record);
    return postCommand(c, QMR_TM_ABORT);
}

// The record and the mode are copied under two separate holds of the lock, and both are done
// before the message is posted.
int QMRFlshModeChange(FlshContext* c, const PrmRecord* record, int mode)
{
    if (!c) return QMR_E_NULL;
    copyPrm(c, record);
    {
        platform::SemaphoreLock g(lockOf(c));
        c->mode = mode;
    }
    return postCommand(c, QMR_TM_MODECHANGE);
}

int QMRFlshV850Self(FlshContext* c, const PrmRecord* record)
{
    if (!c) return QMR_E_NULL;
    copyPrm(c, record);
    return postCommand(c, QMR_TM_V850SELF);
}

ProgressRecord* QMRFlshGetProg(FlshContext* c)
{
    if (!c) return nullptr;
    return takeRecord(c);
}

// The integer arguments are ignored; each export only posts its thread message.
int QMRFlshEPV(FlshContext* c, int) { return postCommand(c, QMR_TM_EPV); }
int QMRFlshBlnk(FlshContext* c, int) { return postCommand(c, QMR_TM_BLANK); }
int QMRFlshErase(FlshContext* c, int, int, int) { return postCommand(c, QMR_TM_ERASE); }
int QMRFlshProgram(FlshContext* c, int) { return postCommand(c, QMR_TM_PROGRAM); }
int QMRFlshVerify(FlshContext* c, int) { return postCommand(c, QMR_TM_VERIFY); }
int QMRFlshSecurity(FlshContext* c, int) { return postCommand(c, QMR_TM_SECURITY); }
int QMRCheckSum(FlshContext* c, int) { return postCommand(c, QMR_TM_CHECKSUM); }
int QMRFlshSigread(FlshContext* c, int) { return postCommand(c, QMR_TM_SIGREAD); }
int QMRLogInfoUpLoad(FlshContext* c, int) { return postCommand(c, QMR_TM_LOGINFO); }
int QMRLogCntClear(FlshContext* c, int) { return postCommand(c, QMR_TM_LOGCLEAR); }
int QMRFlshBuildNo(FlshContext* c, int) { return postCommand(c, QMR_TM_BUILDNO); }
int QMRFlshGUIQuit(FlshContext* c) { return postCommand(c, QMR_TM_GUIQUIT); }
int QMRFlshRead(FlshContext* c, int) { return postCommand(c, QMR_TM_READ); }
int QMRFIRMUpdate(FlshContext* c, int) { return postCommand(c, QMR_TM_FIRMUPDATE); }
int QMRFlashCheckSum(FlshContext* c, int) { return postCommand(c, QMR_TM_FLASHCHECKSUM); }
int QMRFlshEXPEPV(FlshContext* c, int) { return postCommand(c, QMR_TM_EXPEPV); }
int QMRGetDeviceInfo(FlshContext* c, int) { return postCommand(c, QMR_TM_DEVICEINFO); }
int QMRHexDownLoad(FlshContext* c, int) { return postCommand(c, QMR_TM_HEXDOWNLOAD); }
int QMRHexInfoUpLoad(FlshContext* c, int) { return postCommand(c, QMR_TM_HEXINFO); }
int QMRHexUpLoad(FlshContext* c, int) { return postCommand(c, QMR_TM_HEXUPLOAD); }
int QMRPRMListUpLoad(FlshContext* c, int) { return postCommand(c, QMR_TM_PRMLIST); }
int QMRPRMSETListUpLoad(FlshContext* c, int) { return postCommand(c, QMR_TM_PRMSETLIST); }
int QMRPRMSend(FlshContext* c, int) { return postCommand(c, QMR_TM_PRMSEND); }
int QMRPRMUpLoad(FlshContext* c, int) { return postCommand(c, QMR_TM_PRMUPLOAD); }
int QMRProgress(FlshContext* c, int) { return postCommand(c, QMR_TM_PROGRESS); }
int QMRSETDefaultGet(FlshContext* c, int) { return postCommand(c, QMR_TM_SETDEFGET); }
int QMRSETDefaultSet(FlshContext* c, int) { return postCommand(c, QMR_TM_SETDEFSET); }
int QMRSETFileDelete(FlshContext* c, int) { return postCommand(c, QMR_TM_SETDELETE); }
int QMRSETListUpLoad(FlshContext* c, int) { return postCommand(c, QMR_TM_SETLIST); }
int QMRSETPRMUpLoad(FlshContext* c, int) { return postCommand(c, QMR_TM_SETPRMUPLOAD); }
int QMRSETSend(FlshContext* c, int) { return postCommand(c, QMR_TM_SETSEND); }
int QMRSETUpLoad(FlshContext* c, int) { return postCommand(c, QMR_TM_SETUPLOAD); }
int QMRStartCmd(FlshContext* c, int) { return postCommand(c, QMR_TM_STARTCMD); }
int QMRSysinforead(FlshContext* c, int) { return postCommand(c, QMR_TM_SYSREAD); }
int QMRSysinfowrite(FlshContext* c, int) { return postCommand(c, QMR_TM_SYSWRITE); }
#ifdef QMR_GANG
// These two commands exist only in the gang build.
int QMRFlshBtnMask(FlshContext* c, int) { return postCommand(c, QMR_TM_BTNMASK); }
int QMRFlshSBtnInfo(FlshContext* c, int) { return postCommand(c, QMR_TM_SBTNINFO); }
#endif

}  // extern "C"
