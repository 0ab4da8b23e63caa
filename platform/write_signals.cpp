#include "platform/write_signals.h"

#include <csignal>

namespace corv {

void KeepWriteSignalsFromEndingTheProgram()
{
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
    ::sigaction(SIGPIPE, &ignore, nullptr);
}

}  // namespace corv
