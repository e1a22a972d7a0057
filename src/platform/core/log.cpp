#include "platform/core/log.h"

#include <cstdio>

namespace platform {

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

void Log::Write(std::string line)
{
    if (!m_quiet)
        std::fprintf(stderr, "dragrace: %s\n", line.c_str());
    m_lines.push_back(std::move(line));
}

}
