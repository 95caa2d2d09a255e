// The driver's own answers to --help and --version. Everything else goes to
// libindi's main() (in its driver library), which reads the INDI protocol
// from standard input: this main() comes first in the executable, and the
// dynamic loader finds libindi's as the next one.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>

namespace {
const char kHelp[] = "Usage: indi_nelvaris_focus\n"
                     "\n"
                     "INDI focuser driver for a motorised focuser with a micrometer on its USB\n"
                     "focus-controller adapter. It is started by an INDI server, e.g.\n"
                     "  indiserver indi_nelvaris_focus\n"
                     "and speaks the INDI protocol on its standard input and output.\n"
                     "\n"
                     "The adapter library is the one NELVARIS_ADAPTER names (an absolute path, in\n"
                     "the INDI server's environment), else libZelcor_DLL.so beside the driver or in\n"
                     "the system's library folders; the ADAPTER_LIBRARY property shows which.\n"
                     "The SIMULATION switch makes the next connection use the simulated focuser of\n"
                     "the package nelvaris (ZELCOR_SIM_* variables set its model).\n"
                     "\n"
                     "Options:\n"
                     "  --help      Show this text and exit.\n"
                     "  --version   Show the driver's version and exit.\n"
                     "  -v          More of libindi's messages on standard error (repeat for more).\n";

using Main = int (*)(int, char *[]);
} // namespace

int main(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("indi_nelvaris_focus %s\n", NELVARIS_VERSION_TEXT);
            return 0;
        }
    }
    const auto indiMain = reinterpret_cast<Main>(dlsym(RTLD_NEXT, "main"));
    if (!indiMain) {
        std::fprintf(stderr, "indi_nelvaris_focus: libindi's driver main() was not found: %s\n", dlerror());
        return 1;
    }
    return indiMain(argc, argv);
}
