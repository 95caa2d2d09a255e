// Stands between the INDI server and libindi's reader of standard input.
// libindi ends the process on a getProperties without a version, and aborts
// on a device name of 64 characters or more (a fixed buffer overflows), and
// any client can send either. So standard input is read here, on a thread of
// its own, message by message: a message that libindi cannot take safely is
// dropped with a note on standard error, every other one passes unchanged
// through a pipe that libindi reads as its standard input. The end of the
// real standard input ends that pipe too, so libindi still sees the server
// go away.
#pragma once

void guardStandardInput();
