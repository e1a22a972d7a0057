#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// The diagnostic log. Lines go to standard error and are kept in memory so that tests and the
/// scenario runner can read them back.
class Log
{
public:
    /// Writes one line: "dragrace: <text>".
    void Info(std::string_view text);
    /// Writes one line: "dragrace: warning: <text>".
    void Warn(std::string_view text);
    /// Writes one line: "dragrace: error: <text>".
    void Error(std::string_view text);

    /// Every line written so far, without the "dragrace: " prefix.
    const std::vector<std::string>& Lines() const { return m_lines; }
    /// Silences standard error (the lines are still kept); used by tests.
    void SetQuiet(bool quiet) { m_quiet = quiet; }

private:
    void Write(std::string line);

    std::vector<std::string> m_lines;
    bool m_quiet = false;
};

}
