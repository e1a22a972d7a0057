/*
 * Reads scenario scripts and runs them against a ScenarioHost. ParseScenario cuts the text into
 * lines, Tokenize cuts a line into words, and the command table supplies the argument check and
 * the function to run. Parsing collects the problems of the whole script, while running stops at
 * the first command that fails. RunScenarioFile joins the two and runs nothing unless the script
 * parsed without errors.
 */
#include "app/scenario.h"

#include "app/scenario_commands.h"

#include <fstream>
#include <ostream>
#include <sstream>

namespace app {

using namespace scenario_detail;

namespace {

std::string CommandList()
{
    std::string names;
    for (const CommandInfo& info : Commands())
        names += (names.empty() ? "" : ", ") + std::string(info.name);
    return names;
}

// Shows a visible ASCII character in quotes and anything else by its code, so a tab reads "the
// byte 0x9". The cast to unsigned char keeps bytes above 0x7f from turning negative.
std::string DescribeChar(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x21 && byte < 0x7f)
        return std::string("'") + c + "'";
    std::ostringstream code;
    code << "the byte 0x" << std::hex << static_cast<int>(byte);
    return code.str();
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t';
}

// Splits one line into tokens: bare words, and double-quoted texts with \" and \\ escapes; a #
// outside quotes starts a comment. Returns "" or what was expected.
std::string Tokenize(std::string_view line, Args& tokens)
{
    std::size_t i = 0;
    while (i < line.size()) {
        if (IsSpace(line[i])) {
            ++i;
            continue;
        }
        if (line[i] == '#')
            break;
        std::string token;
        // Quotes allow spaces, # and an empty token (""). In a bare word a backslash is an
        // ordinary character and a # ends the word.
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                const char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c == '\\') {
                    if (i >= line.size())
                        return "expected \\\" or \\\\ after a backslash, got the end of the line";
                    if (line[i] != '"' && line[i] != '\\')
                        return "expected \\\" or \\\\ after a backslash, got " +
                               DescribeChar(line[i]);
                    token += line[i++];
                    continue;
                }
                token += c;
            }
            if (!closed)
                return "expected a closing quote (\"), got the end of the line";
            // Keeps "a"b from being read as two tokens; a comment may still follow the quote
            // directly.
            if (i < line.size() && !IsSpace(line[i]) && line[i] != '#')
                return "expected a space after the closing quote, got " + DescribeChar(line[i]);
        } else {
            while (i < line.size() && !IsSpace(line[i]) && line[i] != '#') {
                if (line[i] == '"')
                    return "expected a space before the quote after " + Quote(token);
                token += line[i++];
            }
        }
        tokens.push_back(std::move(token));
    }
    return "";
}

}

bool ParseScenario(std::string_view text, const std::string& file, Scenario& scenario,
                   std::vector<std::string>& errors)
{
    scenario = Scenario{file, {}};
    // The caller's list may already hold errors, so success means that this call added none.
    const std::size_t errorsBefore = errors.size();
    // A byte order mark from a Windows editor is not part of the first command.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    // Counts blank and comment lines too, so that messages and stored commands carry the line
    // number an editor shows.
    int lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Takes the line end along with the line. A last line without one uses up the rest of the
        // text, which ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);

        const std::string where = file + ":" + std::to_string(lineNumber) + ": ";
        Args tokens;
        // A bad line is reported and skipped, so one pass shows the problems of the later lines as
        // well.
        if (std::string problem = Tokenize(line, tokens); !problem.empty()) {
            errors.push_back(where + problem);
            continue;
        }
        if (tokens.empty())
            continue;
        const CommandInfo* info = FindCommand(tokens.front());
        if (!info) {
            errors.push_back(where + "expected a command (" + CommandList() + "), got " +
                             Quote(tokens.front()));
            continue;
        }
        // Moves the tokens after the command name. The name itself stays behind and is taken from
        // the table instead.
        Args args(std::make_move_iterator(tokens.begin() + 1),
                  std::make_move_iterator(tokens.end()));
        if (std::string problem = CheckCommandArguments(*info, args); !problem.empty()) {
            errors.push_back(where + std::string(info->name) + ": " + problem);
            continue;
        }
        scenario.commands.push_back({lineNumber, std::string(info->name), std::move(args)});
    }
    return errors.size() == errorsBefore;
}

bool LoadScenario(const std::filesystem::path& path, Scenario& scenario,
                  std::vector<std::string>& errors)
{
    const std::string name = path.string();
    std::error_code ec;
    // The error code overloads turn a path that cannot be examined into an error line instead of
    // an exception.
    if (!std::filesystem::is_regular_file(path, ec)) {
        errors.push_back(name + ": expected a scenario file, got " +
                         (std::filesystem::exists(path, ec) ? "something else" : "no such file"));
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // An empty file sets the fail state of `text`, not of `in`, so it goes on to the parser and
    // gives a scenario without commands.
    text << in.rdbuf();
    if (!in) {
        errors.push_back(name + ": expected a readable scenario file, got a read error");
        return false;
    }
    return ParseScenario(text.str(), name, scenario, errors);
}

int RunScenario(const Scenario& scenario, ScenarioHost& host, std::ostream& out, std::ostream& err)
{
    // One context serves all commands of the run, so what a command leaves in it is there for the
    // next.
    Context context{host, out};
    for (const ScenarioCommand& command : scenario.commands) {
        // A scenario built in code has not been through the parser: check it the same way.
        const CommandInfo* info = FindCommand(command.name);
        std::string failure =
            info ? CheckCommandArguments(*info, command.args)
                 : "expected a command (" + CommandList() + "), got " + Quote(command.name);
        // An empty failure also proves that `info` is not null, because an unknown command has
        // already produced a message.
        if (failure.empty())
            failure = info->run(context, command.args);
        // Asked before the failure is looked at, so a command cut short by a signal is reported as
        // interrupted and not as a failed expectation.
        if (host.Interrupted()) {
            err << scenario.file << ":" << command.line << ": interrupted" << std::endl;
            return kScenarioInterrupted;
        }
        if (!failure.empty()) {
            err << scenario.file << ":" << command.line << ": " << failure << std::endl;
            return kScenarioFailed;
        }
    }
    // Reached only when no command failed; a scenario without commands passes too, with a count of
    // 0.
    out << "scenario " << scenario.file << ": " << scenario.commands.size()
        << " commands, all passed" << std::endl;
    return kScenarioPassed;
}

int RunScenarioFile(const std::filesystem::path& path, ScenarioHost& host, std::ostream& out,
                    std::ostream& err)
{
    Scenario scenario;
    std::vector<std::string> errors;
    // Prints all the collected errors at once, so that a script can be corrected in one go.
    if (!LoadScenario(path, scenario, errors)) {
        for (const std::string& line : errors)
            err << line << std::endl;
        return kScenarioBadScript;
    }
    return RunScenario(scenario, host, out, err);
}

// Copies the names in the order of the command table, so the list follows the table by itself.
std::vector<std::string> ScenarioCommandNames()
{
    std::vector<std::string> names;
    for (const CommandInfo& info : Commands())
        names.emplace_back(info.name);
    return names;
}

}
