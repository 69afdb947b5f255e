/*
 * Maps a failure code from the unit to one sentence saying what to check or which qmr command to
 * run next. targetHint groups the target's error codes, given as plain numbers or as QMR_TE_
 * constants, so that codes with a common remedy return the same text. refusalHint does the same
 * for the unit's QMR_ST_ statuses. Any code not listed falls to a general hint, so both functions
 * always return text.
 */
#include "cli/hints.h"

#include "qmr.h"

namespace qmr::cli {

// Each numeric group shares one sentence. For example, 43 gives the empty-socket text and 35 the
// voltage-switch text, while a code listed nowhere, such as 99, gets the default advice. The plain
// numbers must differ from the values of QMR_TE_VERIFY, QMR_TE_RANGE and QMR_TE_WRITTEN, because a
// duplicate case value does not compile.
std::string targetHint(int code)
{
    switch (code) {
    case 8: case 9: case 10: case 11: case 12: case 13: case 17: case 18: case 19: case 22: case 24: case 25: case 26:
    case 27: case 28:
        return "The device did not take the write or the erase: seat it again and repeat; a device that fails again may be "
               "worn out or damaged.";
    case QMR_TE_VERIFY:
        return "The device does not hold the image: program it again and check the socket's contacts.";
    case 16:
        return "The device's security flags forbid the operation: check the setting's security step (Setup).";
    case 1: case 4: case 5: case 7: case 21: case 29: case 30: case 31: case 32: case 33: case 41: case 44:
        return "The target did not answer as expected: check the socket's contacts, the cable to the target and the "
               "setting's communication speed.";
    case 34:
        return "The image is larger than the device's memory: check the image and the setting's device.";
    case 35:
        return "Set the unit's voltage switch to the setting's voltage.";
    case QMR_TE_RANGE:
        return "A value of the setting is out of range for this device: check the setting with the Setup dialog.";
    case 37: case 38:
        return "The device in the socket is not the one the setting is for: check the device's type and the setting.";
    case 39:
        return "The unit could not read its copy of the image: download the image again (qmr image download FILE).";
    case QMR_TE_WRITTEN:
        return "The device is not blank: erase it first (qmr erase), or program it with qmr epv, which erases.";
    case 42: case 45:
        return "The target has no power: check the target's supply and the socket's power.";
    case 43:
        return "No device in the socket: seat one and close the socket.";
    default:
        return "Check the device and its seat in the socket, then repeat.";
    }
}

// The five store-fault statuses share one text. Any status not listed sends the user to qmr info
// and qmr doctor, so an unrecognised refusal still gets a next step.
std::string refusalHint(int status)
{
    switch (status) {
    case QMR_ST_NO_ROOM: return "The unit's store is full: qmr set delete SLOT frees a slot; qmr info shows what it holds.";
    case QMR_ST_NO_PRM: return "The unit holds no such parameter file: qmr prm send FILE.prs registers it.";
    case QMR_ST_NO_SET: return "That slot is empty: qmr set list shows the slots in use.";
    case QMR_ST_NO_HEX: return "The unit holds no image: qmr image download FILE sends one.";
    case QMR_ST_NO_DEFAULT: return "The unit has no default setting: qmr set default SLOT chooses one.";
    case QMR_ST_FIRMWARE: return "The unit's firmware is too old for this program: qmr firmware FILE updates it.";
    case QMR_ST_CRC: return "The transfer arrived damaged: check the USB cable and repeat.";
    case QMR_ST_HEX_TOO_BIG: return "The image is larger than the unit takes (8 MB).";
    case QMR_ST_UNCLEAR: return "The unit cannot take this command now: let the running operation end, then repeat.";
    case QMR_ST_ECC: case QMR_ST_NAND_PROGRAM: case QMR_ST_TABLE: case QMR_ST_NAND_READ_FATAL: case QMR_ST_NAND_READ:
        return "The unit's own store has a fault: send the file again; if it stays, the unit needs service.";
    default: return "qmr info shows the unit's state; qmr doctor checks the unit and the link.";
    }
}

}  // namespace qmr::cli
