// Stands between the INDI server and libindi's reader of standard input.
// libindi ends the process on some messages any client can send (a
// getProperties without a version, or from a newer client), overflows fixed
// buffers on others (long names, long malformed tags), and keeps what its
// parser could not finish. So standard input is read here, on a thread of its
// own, and only what InputFilter lets through - whole messages, written anew
// as libindi's parser reads them - goes on through a pipe that libindi reads
// as its standard input; everything else is dropped with a note on standard
// error. Reading never stops for what arrives: junk is dropped as it comes,
// so the next whole message reaches the device at once. The end of the real
// standard input ends that pipe too, so libindi still sees the server go;
// before that, the driver's own end runs here, as libindi then calls exit()
// with the history's writer and Qt's statics still in use.
#pragma once

namespace indi {

// `atThreadStart`, when given, runs first on the reading thread (the crash
// handler's stack for it, say); `atInputEnd` once the real standard input
// has ended, before libindi's input ends.
void guardStandardInput(void (*atThreadStart)() = nullptr, void (*atInputEnd)() = nullptr);

} // namespace indi
