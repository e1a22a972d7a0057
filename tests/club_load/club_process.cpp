/*
 * Runs a program as a child process and ends it by signal, for load runs that kill and restart
 * servers. Start forks and executes it, WaitServing polls its health path, and Kill and Stop
 * signal the child and reap it. They share the pid, which is positive from a successful Start
 * until the child is reaped; call Kill or Stop before starting again.
 */
#include "club_process.h"

#include "platform/server/http_client.h"

#include <chrono>
#include <csignal>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace clubtest {

ClubProcess::ClubProcess(std::string program, std::string url, std::vector<std::string> args,
                         std::string log)
    : m_program(std::move(program)), m_url(std::move(url)), m_args(std::move(args)),
      m_log(std::move(log))
{}

ClubProcess::~ClubProcess()
{
    Stop();
}

bool ClubProcess::Start()
{
    std::vector<std::string> all = {m_program, "--db", m_url};
    all.insert(all.end(), m_args.begin(), m_args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of all, which must not change before execv. Built before
    // the fork, so the child need not allocate.
    for (std::string& arg : all)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        // Appends, so a restarted process continues the log of the one before.
        const int out = open(m_log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        execv(m_program.c_str(), argv.data());
        // Reached when execv fails. Start has returned true by then, so the failure shows in
        // WaitServing.
        _exit(127);
    }
    m_pid = pid;
    return true;
}

bool ClubProcess::WaitServing(int port, double seconds) const
{
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (std::chrono::steady_clock::now() < deadline) {
        platform::HttpClient client("127.0.0.1", port, 1.0);
        if (client.Get("/v1/health").status == 200)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void ClubProcess::Kill()
{
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

void ClubProcess::Stop()
{
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    // 2000 polls of 10 ms make the 20 s.
    for (int i = 0; i < 2000; ++i) {
        if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            m_pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Kill();
}

int FreePort()
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose; getsockname then tells which. A failure returns 0.
    address.sin_port = 0;
    socklen_t size = sizeof(address);
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    close(s);
    return port;
}

}
