#pragma once

namespace app {

/// From now on SIGINT and SIGTERM ask the game to stop instead of ending it on the spot: the run
/// that is going on ends at its next frame, saves the profile and exits with
/// InterruptedExitCode(). A second signal of the same kind ends the program at once. Call it
/// before the window system starts, which otherwise turns the signals into a quit request only
/// a window would see.
void CatchInterrupts();

/// The signal that asked the game to stop, or 0 when none did.
int Interruption();

/// The exit code of a run that `signal` stopped: 128 + the signal's number, as a shell reports
/// a program the signal ended (130 for SIGINT, 143 for SIGTERM).
constexpr int InterruptedExitCode(int signal)
{
    return 128 + signal;
}

}
