// The programs' numbering of library commands.  A program writes its number
// into the context's tagA (and for device operations tagB) before it calls
// the export; the library echoes both in every record it posts for that
// command.  Both programs use the same numbers up to 27; above that each
// numbers its own commands, and the command line uses its build's program's.
#pragma once

namespace qmr::app {

namespace cmd {
constexpr int None = 0;
constexpr int Blank = 1;
constexpr int Erase = 2;
constexpr int Program = 3;
constexpr int Verify = 4;
constexpr int Security = 5;
constexpr int UnitChecksum = 6;
constexpr int DeviceChecksum = 7;
constexpr int Epv = 8;
constexpr int SerialEpv = 9;
constexpr int Signature = 10;
constexpr int Start = 12;
constexpr int PrmSend = 13;
constexpr int SetSend = 16;
constexpr int SetUpload = 17;
constexpr int LogInfo = 19;
constexpr int LogClear = 20;
constexpr int HexDownload = 21;
constexpr int HexUpload = 22;
constexpr int HexInfo = 23;
constexpr int SetPrmUpload = 24;  // started by the Setup dialog itself
constexpr int PrmSetList = 25;
constexpr int Progress = 26;      // the progress poll; never pending
constexpr int Firmware = 27;
// The command line's own: it makes a slot the default (no program issues that).
constexpr int SetDefault = 37;
}  // namespace cmd

// QM's numbers above the shared ones.
namespace qmcmd {
constexpr int SetDelete = 28;
constexpr int SysWrite = 31;
constexpr int Read = 32;
}  // namespace qmcmd

// The gang program's numbers above the shared ones.
namespace gangcmd {
constexpr int GangFirmware = 28;   // tagA 27, to the gang box
constexpr int UnitFirmware = 29;   // tagA 27, to its units
constexpr int SetDelete = 30;
constexpr int SysWrite = 33;
constexpr int ReadSocket = 34;
constexpr int ButtonInfo = 35;
constexpr int ButtonMask = 36;
}  // namespace gangcmd

}  // namespace qmr::app
