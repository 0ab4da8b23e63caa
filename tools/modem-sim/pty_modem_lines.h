// Modem lines for pseudo-terminals, for tests of what a program does with RTS and DTR. A pty has no modem lines
// (their ioctls fail with ENOTTY), so a real port's lines cannot be watched through one. Linked into a test
// program (the object library corv_pty_modem_lines), this answers TIOCMGET, TIOCMSET, TIOCMBIS and TIOCMBIC
// on the slave side of every pty itself, keeping each pty's lines as the driver of a real port keeps them;
// every other ioctl, and these on anything but a pty's slave side, go to the C library's. The program's own
// code is not changed: its calls reach this in place of the C library's, as under a preloaded library.
#pragma once

#include <string>

namespace corv::modemsim {

// The lines of the pty whose slave side is at `slavePath`, as TIOCM_* bits: RTS and DTR as the program set
// them, CTS, DSR, RI and DCD as SetPtyFarLines set them. 0 before any was set; -1 for a path that is no pty.
int PtyModemLines(const std::string& slavePath);
// The lines the far end drives (TIOCM_CTS, TIOCM_DSR, TIOCM_RI, TIOCM_CD), as the module would.
void SetPtyFarLines(const std::string& slavePath, int bits);

}  // namespace corv::modemsim
