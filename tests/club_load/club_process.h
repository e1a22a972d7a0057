#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace clubtest {

/// A dragrace-club process of the load runs' own, started with `args` (after --db URL), its
/// output in `log`.
class ClubProcess
{
public:
    ClubProcess(std::string program, std::string url, std::vector<std::string> args,
                std::string log);
    ~ClubProcess();
    ClubProcess(const ClubProcess&) = delete;
    ClubProcess& operator=(const ClubProcess&) = delete;

    /// Starts it; false when it could not be started.
    bool Start();
    /// Waits until its /v1/health answers 200 on `port` (up to `seconds`).
    bool WaitServing(int port, double seconds) const;
    /// kill -9, and waits for it.
    void Kill();
    /// SIGTERM, and waits for it to end (SIGKILL after 20 s).
    void Stop();
    bool Running() const { return m_pid > 0; }

private:
    std::string m_program;
    std::string m_url;
    std::vector<std::string> m_args;
    std::string m_log;
    pid_t m_pid = -1;
};

/// A free TCP port on 127.0.0.1 (bound and let go).
int FreePort();

}
