// The command worker: one thread per context, one command at a time.
#include <cstring>

#include "link/link.h"
#include "checks/codes.h"
#include "protocol/context.h"
#include "protocol/states.h"

namespace qmr::protocol {

using namespace checks;

namespace {

#ifdef QMR_GANG
constexpr uint32_t kLastMessage = QMR_TM_LAST_GANG;
#else
constexpr uint32_t kLastMessage = QMR_TM_LAST_SINGLE;
#endif

// What a thread message starts.
struct Starter {
    uint32_t message;
    int state;             // the state the command runs in
    const char* title;     // a record the starter posts first, when text is set
    const char* text;
    int percent;
};

constexpr Starter kStarters[] = {
    {QMR_TM_PROGRESS, QMR_STATE_PROGRESS, nullptr, nullptr, 0},
    {QMR_TM_EPV, QMR_STATE_EPV, nullptr, nullptr, 0},
    {QMR_TM_EXPEPV, QMR_STATE_EXPANSION_EPV, nullptr, nullptr, 0},
    {QMR_TM_BLANK, QMR_STATE_BLANK, nullptr, nullptr, 0},
    {QMR_TM_ERASE, QMR_STATE_ERASE, nullptr, nullptr, 0},
    {QMR_TM_PROGRAM, QMR_STATE_PROGRAM, "Program ...", "PROGRAM Command ...", 20},
    {QMR_TM_VERIFY, QMR_STATE_VERIFY, "Verify ...", "VERIFY Command ...", 20},
    {QMR_TM_SECURITY, QMR_STATE_SECURITY, nullptr, nullptr, 0},
    {QMR_TM_CHECKSUM, QMR_STATE_IMAGE_CHECKSUM, nullptr, nullptr, 0},
    {QMR_TM_FLASHCHECKSUM, QMR_STATE_DEVICE_CHECKSUM, nullptr, nullptr, 0},
    {QMR_TM_SIGREAD, QMR_STATE_SIGNATURE, nullptr, nullptr, 0},
    {QMR_TM_STARTCMD, QMR_STATE_INITIALIZE, "Initialization ...", "Initialization ...", 1},
    {QMR_TM_PRMSEND, QMR_STATE_PRM_DOWNLOAD, "Parameter File Download ...", "PRM File Download Command ...", 1},
    {QMR_TM_PRMUPLOAD, QMR_STATE_PRM_UPLOAD, nullptr, nullptr, 0},
    {QMR_TM_PRMLIST, QMR_STATE_PRM_LIST, nullptr, nullptr, 0},
    {QMR_TM_SETSEND, QMR_STATE_SET_DOWNLOAD, "Setting File Download ...", "SET File Download Command ...", 1},
    {QMR_TM_SETUPLOAD, QMR_STATE_SET_UPLOAD, nullptr, nullptr, 0},
    {QMR_TM_SETLIST, QMR_STATE_SET_LIST, nullptr, nullptr, 0},
    {QMR_TM_SETPRMUPLOAD, QMR_STATE_SET_PRM_UPLOAD, nullptr, nullptr, 0},
    {QMR_TM_HEXDOWNLOAD, QMR_STATE_HEX_DOWNLOAD, "HEX File Download ...", "HEX File Download Command ...", 1},
    {QMR_TM_HEXUPLOAD, QMR_STATE_HEX_UPLOAD, nullptr, nullptr, 0},
    {QMR_TM_HEXINFO, QMR_STATE_HEX_INFO, nullptr, nullptr, 0},
    {QMR_TM_READ, QMR_STATE_READ, nullptr, nullptr, 0},
    {QMR_TM_LOGINFO, QMR_STATE_LOG_INFO, nullptr, nullptr, 0},
    {QMR_TM_LOGCLEAR, QMR_STATE_LOG_CLEAR, nullptr, nullptr, 0},
    {QMR_TM_PRMSETLIST, QMR_STATE_PRM_SET_LIST, nullptr, nullptr, 0},
    {QMR_TM_SETDELETE, QMR_STATE_SET_DELETE, nullptr, nullptr, 0},
    {QMR_TM_SETDEFGET, QMR_STATE_SET_DEFAULT_GET, nullptr, nullptr, 0},
    {QMR_TM_SETDEFSET, QMR_STATE_SET_DEFAULT_SET, nullptr, nullptr, 0},
#ifdef QMR_GANG
    {QMR_TM_FIRMUPDATE, QMR_STATE_FIRMWARE, "Firmware Update ...", "Firmware Update Command ...", 1},
#else
    {QMR_TM_FIRMUPDATE, QMR_STATE_FIRMWARE, "Firmware Update ...", "Firmware Update Command ...", 1},
#endif
    {QMR_TM_SYSREAD, QMR_STATE_SYS_READ, nullptr, nullptr, 0},
    {QMR_TM_SYSWRITE, QMR_STATE_SYS_WRITE, nullptr, nullptr, 0},
    {QMR_TM_BUILDNO, QMR_STATE_BUILD_NO, nullptr, nullptr, 0},
    {QMR_TM_GUIQUIT, QMR_STATE_QUIT, nullptr, nullptr, 0},
#ifdef QMR_GANG
    {QMR_TM_SBTNINFO, QMR_STATE_START_BUTTONS, nullptr, nullptr, 0},
    {QMR_TM_BTNMASK, QMR_STATE_BUTTON_MASK, nullptr, nullptr, 0},
#endif
};

const Starter* starterFor(uint32_t message)
{
    for (const auto& s : kStarters)
        if (s.message == message) return &s;
    return nullptr;
}

// Runs the starter of an idle-time message.  Returns 0 or a code to post.
int start(FlshContext* c, uint32_t message)
{
    switch (message) {
    case QMR_TM_RESET:
        if (!link::isOpen(c) && !link::openLink(c)) return QMR_E_NOTFOUND;
        c->state = QMR_STATE_RESET;
        c->busy = 1;
        return 0;
    case QMR_TM_ABORT: {
        Rec r;
        r.percent = 100;
        post(c, r, "ABORT ok.");
        return 0;
    }
    case QMR_TM_DEVICEINFO:
        if (!link::isOpen(c)) return QMR_E_LINK;
        return link::readDeviceInfo(c) ? 0 : QMR_E_NULL;
    default:
        break;
    }
    const Starter* s = starterFor(message);
    if (!s) return 0;  // 1140..1146: the parameter record is stored, nothing starts
    if (!link::isOpen(c)) return QMR_E_LINK;
    // Whatever an earlier exchange left behind belongs to no answer of this command.
    link::dropReceived(c);
    c->state = s->state;
    if (s->text) {
        Rec r;
        r.title = s->title;
        r.percent = s->percent;
        post(c, r, "%s", s->text);
    }
    c->busy = 1;
    return 0;
}

// Runs the current state's routine once; its code (0: it went on or ended well).
int runState(FlshContext* c)
{
    if (c->abortRequested) {
        abortCompletion(c);
        return QMR_E_LINK;
    }
    StateRoutine routine = stateRoutine(c->state);
    int rc = QMR_E_LINK;
    if (routine) rc = routine(c);
    else postStatusError(c, rc);
    if (rc) c->busy = 0;
    return rc;
}

}  // namespace

void runWorker(FlshContext* c)
{
    Worker* w = workerOf(c);
    platform::MessageQueue& q = w->thread.queue();
    c->state = QMR_STATE_IDLE;
    c->abortRequested = 0;
    c->busy = 0;
    bool pollNext = false;  // a progress request came while the operation started
    for (;;) {
        platform::Message m{};
        if (pollNext) {
            m.message = QMR_TM_PROGRESS;
            pollNext = false;
        } else {
            m = q.get(QMR_TM_FIRST, kLastMessage);
        }
        if (m.message == QMR_TM_QUIT) return;
        int code = start(c, m.message);
        if (code) {
            c->busy = 0;
            c->state = QMR_STATE_IDLE;
            postStatusError(c, code);
        }
        while (c->busy) {
            if (w->closing) return;
            platform::Message running;
            if (q.peek(running, QMR_TM_FIRST, QMR_TM_LAST_DEVICE)) {
                if (running.message == QMR_TM_QUIT) return;
                if (running.message == QMR_TM_ABORT) c->abortRequested = 1;
                // The caller may ask for the progress as soon as an operation's
                // first record (Program's and Verify's come from their starters)
                // arrives: that request is the operation's own and follows it.
                // Any other device command is dropped while one runs.
                if (running.message == QMR_TM_PROGRESS && qmr_state_starts_operation(c->state)) pollNext = true;
            }
            if (runState(c) != 0) pollNext = false;  // nothing started: nothing to poll
        }
        c->state = QMR_STATE_IDLE;
    }
}

}  // namespace qmr::protocol
