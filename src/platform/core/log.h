#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// The diagnostic log. Lines go to standard error and are kept in memory so that tests and the
/// scenario runner can read them back. Any thread may write (a background scene load does).
/// On standard error a line written again at once is said once; when another line comes, or
/// the log closes, one line says how many more times it came: "last line repeated 59 more
/// times". The memory keeps every line, the latest kKeptLines of them.
class Log
{
public:
    /// How many lines the memory keeps; older lines are dropped first.
    static constexpr std::size_t kKeptLines = 1000;

    Log() = default;
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;
    /// Says the count of a repeat still going on on standard error.
    ~Log();

    /// Writes one line: "dragrace: <text>".
    void Info(std::string_view text);
    /// Writes one line: "dragrace: warning: <text>".
    void Warn(std::string_view text);
    /// Writes one line: "dragrace: error: <text>".
    void Error(std::string_view text);

    /// The kept lines, oldest first, without the "dragrace: " prefix.
    std::vector<std::string> Lines() const;
    /// Silences standard error (the lines are still kept); used by tests.
    void SetQuiet(bool quiet);

private:
    void Write(std::string line);
    // With m_mutex held: says how many more times the last line came, if it did.
    void EndRepeat();

    mutable std::mutex m_mutex;
    std::deque<std::string> m_lines;
    // How many more times the last line came since it was said.
    int m_repeats = 0;
    bool m_quiet = false;
};

}
