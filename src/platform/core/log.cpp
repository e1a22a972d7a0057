/*
 * Funnels messages of three severities into one writer, which holds the mutex while it compares a
 * line with the newest kept one, prints or counts it, and stores it.
 */
#include "platform/core/log.h"

#include <cstdio>

namespace platform {

Log::~Log()
{
    const std::lock_guard lock(m_mutex);
    EndRepeat();
}

void Log::Info(std::string_view text)
{
    Write(std::string(text));
}

void Log::Warn(std::string_view text)
{
    Write("warning: " + std::string(text));
}

void Log::Error(std::string_view text)
{
    Write("error: " + std::string(text));
}

std::vector<std::string> Log::Lines() const
{
    const std::lock_guard lock(m_mutex);
    return {m_lines.begin(), m_lines.end()};
}

void Log::SetQuiet(bool quiet)
{
    const std::lock_guard lock(m_mutex);
    m_quiet = quiet;
}

void Log::Write(std::string line)
{
    const std::lock_guard lock(m_mutex);
    if (!m_lines.empty() && line == m_lines.back()) {
        ++m_repeats;
    } else {
        // The pending count belongs to the previous line, so it has to be printed before the new
        // one.
        EndRepeat();
        if (!m_quiet)
            std::fprintf(stderr, "dragrace: %s\n", line.c_str());
    }
    m_lines.push_back(std::move(line));
    if (m_lines.size() > kKeptLines)
        m_lines.pop_front();
}

void Log::EndRepeat()
{
    if (m_repeats > 0 && !m_quiet)
        std::fprintf(stderr, "dragrace: last line repeated %d more times\n", m_repeats);
    // Cleared when quiet too, so the next line starts from zero.
    m_repeats = 0;
}

}
