// Two games on this machine race each other over the network: two dragrace processes, each
// playing a scenario script of tests/scenarios/lan as a player would, on the same free port
// of 127.0.0.1. Every wait is bounded, and a game that does not end in time is stopped.
#include "../support/temp_folder.h"
#include "platform/core/log.h"
#include "platform/net/transport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// A UDP port of this machine that was free a moment ago.
std::uint16_t FreePort()
{
    platform::Log log;
    log.SetQuiet(true);
    auto probe = platform::CreateNetworkTransport(log);
    probe->SetThisMachineOnly(true);
    return probe->Host(0) ? probe->HostedPort() : 0;
}

// One game: a dragrace process running a script, its output kept in files of `folder`.
class GameProcess
{
public:
    GameProcess(const fs::path& folder, const std::string& script, std::uint16_t port)
        : m_out(folder / (script + ".out")), m_err(folder / (script + ".err"))
    {
        const std::string file =
            std::string(DRAGRACE_TEST_DATA_DIR) + "/../scenarios/lan/" + script + ".scenario";
        std::vector<std::string> args = {DRAGRACE_DRAGRACE_BIN, "--scenario", file, "--race-port",
                                         std::to_string(port)};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, m_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&files, 2, m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        if (posix_spawn(&m_pid, argv[0], &files, nullptr, argv.data(), environ) != 0)
            m_pid = 0;
        posix_spawn_file_actions_destroy(&files);
    }
    ~GameProcess() { Stop(); }
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;

    bool Started() const { return m_pid != 0; }

    // Whether the game printed the line `marker` within `seconds`.
    bool Says(const std::string& marker, double seconds)
    {
        const auto end = Deadline(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (("\n" + Read(m_out)).find("\n" + marker + "\n") != std::string::npos)
                return true;
            if (Ended())
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // The game's exit code once it ends, within `seconds`; empty (and the game stopped) when it
    // does not.
    std::optional<int> ExitCode(double seconds)
    {
        const auto end = Deadline(seconds);
        while (!Ended() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!Ended()) {
            Stop();
            return std::nullopt;
        }
        return WIFEXITED(m_status) ? std::optional<int>(WEXITSTATUS(m_status)) : std::nullopt;
    }

    // Ends the game at once, as a crash or a dead battery would: it says goodbye to nobody.
    void Stop()
    {
        if (m_pid != 0 && !Ended()) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &m_status, 0);
            m_ended = true;
        }
    }

    std::string Report() const { return "output:\n" + Read(m_out) + "errors:\n" + Read(m_err); }

private:
    static std::chrono::steady_clock::time_point Deadline(double seconds)
    {
        return std::chrono::steady_clock::now() +
               std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                   std::chrono::duration<double>(seconds));
    }
    static std::string Read(const fs::path& file)
    {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    bool Ended()
    {
        if (!m_ended && m_pid != 0 && waitpid(m_pid, &m_status, WNOHANG) == m_pid)
            m_ended = true;
        return m_ended || m_pid == 0;
    }

    fs::path m_out;
    fs::path m_err;
    pid_t m_pid = 0;
    int m_status = 0;
    bool m_ended = false;
};

struct PairCase
{
    const char* name;
    const char* host;
    const char* joiner;
    // The test kills the host's game once it says "racing".
    bool hostKilled;
};

void PrintTo(const PairCase& c, std::ostream* os)
{
    *os << c.name << ": " << c.host << " and " << c.joiner;
}

const PairCase kPairs[] = {
    {"WholeRace", "host_race", "join_race", false},
    {"JoinerLeavesMidRace", "host_left", "join_leave", false},
    {"HostLostMidRace", "host_killed", "join_lost", true},
    {"AnotherVersionIsRefused", "host_version", "join_version", false},
    {"LoserLeavesOnceDecided", "host_collects", "join_gives_up", false},
    {"HostRestarts", "host_restart", "join_result", false},
    {"HostWaitsForASecondJoin", "host_waits", "join_twice", false},
};

class LanRace : public ::testing::TestWithParam<PairCase>
{
protected:
    const testsupport::TempFolder m_folder{"dragrace_lan"};
    const fs::path folder = m_folder.Path();
};

TEST_P(LanRace, TwoGamesOnThisMachinePlayTheirScripts)
{
    const PairCase& c = GetParam();
    const std::uint16_t port = FreePort();
    ASSERT_NE(port, 0);
    GameProcess host(folder, c.host, port);
    ASSERT_TRUE(host.Started());
    ASSERT_TRUE(host.Says("hosting", 30.0)) << host.Report();
    GameProcess joiner(folder, c.joiner, port);
    ASSERT_TRUE(joiner.Started());
    if (c.hostKilled) {
        ASSERT_TRUE(host.Says("racing", 60.0)) << host.Report();
        host.Stop();
    }
    EXPECT_EQ(joiner.ExitCode(90.0), 0) << joiner.Report();
    if (!c.hostKilled) {
        EXPECT_EQ(host.ExitCode(30.0), 0) << host.Report();
    }
}

INSTANTIATE_TEST_SUITE_P(Table, LanRace, ::testing::ValuesIn(kPairs),
                         [](const auto& i) { return std::string(i.param.name); });

}
