#include "app/interrupt.h"

#include <csignal>

namespace app {
namespace {

volatile std::sig_atomic_t g_signal = 0;

void OnInterrupt(int signal)
{
    g_signal = signal;
    // A game that does not stop (a flush that hangs on a dead disk) still ends at the next one.
    std::signal(signal, SIG_DFL);
}

}

void CatchInterrupts()
{
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
}

int Interruption()
{
    return g_signal;
}

}
