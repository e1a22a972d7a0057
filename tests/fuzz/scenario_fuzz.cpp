// Feeds arbitrary bytes to the scenario parser. Whatever a script holds, parsing must end in
// commands or in one error line per bad line, never in a crash or undefined behaviour; and a
// parsed script written back out, every argument quoted, must parse to the same commands.
#include "app/scenario.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string Quoted(const std::string& text)
{
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

bool Same(const app::ScenarioCommand& a, const app::ScenarioCommand& b)
{
    return a.name == b.name && a.args == b.args;
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    app::Scenario scenario;
    std::vector<std::string> errors;
    const bool ok = app::ParseScenario(text, "fuzz.scenario", scenario, errors);
    if (ok != errors.empty())
        std::abort();
    for (const std::string& line : errors)
        if (line.rfind("fuzz.scenario:", 0) != 0 || line.find('\n') != std::string::npos)
            std::abort();
    if (!ok)
        return 0;

    std::string written;
    for (const app::ScenarioCommand& command : scenario.commands) {
        written += command.name;
        for (const std::string& arg : command.args)
            written += " " + Quoted(arg);
        written += "\n";
    }
    app::Scenario again;
    if (!app::ParseScenario(written, "fuzz.scenario", again, errors) ||
        again.commands.size() != scenario.commands.size())
        std::abort();
    for (std::size_t i = 0; i < again.commands.size(); ++i)
        if (!Same(again.commands[i], scenario.commands[i]))
            std::abort();
    return 0;
}
