/*
 * Reads settings from JSON over a set of defaults, keeps the current values in memory and writes
 * back only those that differ from the defaults. Text goes through ParseSettings, where
 * SettingsReader checks the keys and StopFinder locates a parse error; a document with even one
 * problem changes no value. The Settings constructor loads the file or moves an unreadable one
 * aside, Change edits the values and tells listeners without touching the disk, and Save writes
 * them out later. SettingsReader and Differences share the key names, so what is saved can be read
 * back.
 */
#include "platform/content/settings.h"

#include "platform/core/files.h"
#include "platform/core/log.h"
#include "platform/core/web_address.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <system_error>

namespace platform {
namespace {

using Json = nlohmann::json;

// These are the names used in the files themselves. Renaming one leaves a value saved under the
// old name unread, and makes a defaults file without the new name fail as missing.
constexpr const char* kPrivacyPolicies = "privacyPolicies";
constexpr const char* kAdvertProvider = "advertProvider";
constexpr const char* kAdverts = "adverts";
constexpr const char* kMasterVolume = "masterVolume";
constexpr const char* kMusicVolume = "musicVolume";
constexpr const char* kEffectsVolume = "effectsVolume";
constexpr const char* kSpeedUnits = "speedUnits";
constexpr const char* kFullscreen = "fullscreen";
constexpr const char* kWindowSize = "windowSize";
constexpr const char* kKeyboardHelpSeen = "keyboardHelpSeen";
constexpr const char* kProLaunch = "proLaunch";
constexpr const char* kRaceBestPass = "raceBestPass";
constexpr const char* kClubAddress = "clubAddress";
constexpr const char* kClubSend = "clubSend";

// Keeps a problem line short: a string of up to 40 bytes is quoted as JSON, while a longer string,
// an array or an object is named by its kind only.
std::string Describe(const Json& j)
{
    if (j.is_string())
        return j.get<std::string>().size() <= 40 ? j.dump() : "a long string";
    if (j.is_number() || j.is_boolean() || j.is_null())
        return j.dump();
    return j.is_array() ? "an array" : "an object";
}

// Empty is accepted before the address check is asked; anything else must also fit in 200 bytes.
// Reading and Normalise share this rule, so an address that Change lets through can be read back
// after a save.
bool IsClubAddress(const std::string& address)
{
    return address.empty() || (address.size() <= 200 && IsWebAddress(address));
}

bool IsKnownUnits(const std::string& units)
{
    return units == kKilometresPerHour || units == kMilesPerHour;
}

// Reads the keys of a settings document into `values`, one problem per line ("/key: expected
// ..., got ..."). With `requireAll`, a missing key is a problem too (the shipped defaults).
class SettingsReader
{
public:
    // The document is held by reference and must outlive the reader.
    SettingsReader(const Json& root, bool requireAll) : m_root(root), m_requireAll(requireAll) {}

    // Goes on after a problem, so that one pass reports them all. Values that pass are stored in
    // `v` even when others fail, so the caller hands in a copy and drops it if problems come back.
    // Keys not looked up here are ignored. The problems gather in the reader, so one reader serves
    // one Read.
    std::vector<std::string> Read(SettingsValues& v)
    {
        Text(kPrivacyPolicies, [&](const Json& j, const std::string& at) {
            // Expected returns nothing, so returning its call records the problem and leaves the
            // lambda in one step.
            if (!j.is_array() || j.size() != 2)
                return Expected(at, "an array of the two privacy-policy addresses", j);
            // Both addresses are checked before either is stored. A bad second one is reported at
            // /privacyPolicies/1.
            for (std::size_t i = 0; i < 2; ++i)
                if (!j[i].is_string() || !IsWebAddress(j[i].get<std::string>()))
                    return Expected(at + "/" + std::to_string(i), "an http or https address", j[i]);
            v.privacyPolicy1 = j[0].get<std::string>();
            v.privacyPolicy2 = j[1].get<std::string>();
        });
        Text(kAdvertProvider, [&](const Json& j, const std::string& at) {
            if (!j.is_string() || j.get<std::string>().empty())
                return Expected(at, "the name of an advert provider", j);
            v.advertProvider = j.get<std::string>();
        });
        Flag(kAdverts, v.adverts);
        Volume(kMasterVolume, v.masterVolume);
        Volume(kMusicVolume, v.musicVolume);
        Volume(kEffectsVolume, v.effectsVolume);
        Text(kSpeedUnits, [&](const Json& j, const std::string& at) {
            if (!j.is_string() || !IsKnownUnits(j.get<std::string>()))
                return Expected(at, "\"km/h\" or \"mph\"", j);
            v.speedUnits = j.get<std::string>();
        });
        Flag(kFullscreen, v.fullscreen);
        Text(kWindowSize, [&](const Json& j, const std::string& at) {
            if (!j.is_array() || j.size() != 2)
                return Expected(at, "an array of a width and a height", j);
            int side[2] = {0, 0};
            for (std::size_t i = 0; i < 2; ++i) {
                // The type is tested first because the library throws when a string is converted
                // to a number. 1280 and 1280.0 both count as whole, 1280.5 does not.
                const bool whole =
                    j[i].is_number() && j[i].get<double>() == std::floor(j[i].get<double>());
                const double d = whole ? j[i].get<double>() : 0.0;
                // The range is checked while the side is still a double, since converting one
                // beyond the range of int is undefined. The limits in the message are written out
                // and must be kept in step with kMinWindowSide and kMaxWindowSide.
                if (!whole || d < kMinWindowSide || d > kMaxWindowSide)
                    return Expected(at + "/" + std::to_string(i),
                                    "a whole number of pixels from 320 to 16384", j[i]);
                side[i] = static_cast<int>(d);
            }
            v.windowWidth = side[0];
            v.windowHeight = side[1];
        });
        Flag(kKeyboardHelpSeen, v.keyboardHelpSeen);
        Flag(kProLaunch, v.proLaunch);
        Flag(kRaceBestPass, v.raceBestPass);
        Text(kClubAddress, [&](const Json& j, const std::string& at) {
            if (!j.is_string() || !IsClubAddress(j.get<std::string>()))
                return Expected(at, "empty or an http or https address", j);
            v.clubAddress = j.get<std::string>();
        });
        Flag(kClubSend, v.clubSend);
        return m_problems;
    }

private:
    // Passes the value of `key`, of whatever JSON type, to `read` together with its place, such as
    // "/adverts". A missing key leaves the caller's value alone, which is how a file with a few
    // keys lies over the defaults. The lambda runs before this returns, so it may capture locals
    // by reference.
    template <class F> void Text(const char* key, F read)
    {
        const auto found = m_root.find(key);
        if (found == m_root.end()) {
            if (m_requireAll)
                m_problems.push_back(std::string("/") + key + ": missing");
            return;
        }
        read(*found, std::string("/") + key);
    }
    void Flag(const char* key, bool& out)
    {
        Text(key, [&](const Json& j, const std::string& at) {
            if (!j.is_boolean())
                return Expected(at, "true or false", j);
            out = j.get<bool>();
        });
    }
    void Volume(const char* key, float& out)
    {
        Text(key, [&](const Json& j, const std::string& at) {
            // Both ends are allowed, and the test is made on the double before it is narrowed to
            // float: 1 passes, 1.01 is a problem.
            if (!j.is_number() || j.get<double>() < 0.0 || j.get<double>() > 1.0)
                return Expected(at, "a volume from 0 to 1", j);
            out = j.get<float>();
        });
    }
    void Expected(const std::string& at, const std::string& expected, const Json& got)
    {
        m_problems.push_back(at + ": expected " + expected + ", got " + Describe(got));
    }

    const Json& m_root;
    bool m_requireAll;
    std::vector<std::string> m_problems;
};

// Where the text stops being JSON the game reads: a syntax error, or a number beyond a double
// (1e400), which the library's exception places nowhere.
class StopFinder final : public nlohmann::json_sax<Json>
{
public:
    // The parse events answer true to keep the parse going and store nothing, as only the place
    // where it stops is wanted.
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_object() override { return true; }
    bool end_array() override { return true; }
    bool key(string_t&) override { return true; }
    bool parse_error(std::size_t position, const std::string& token,
                     const nlohmann::detail::exception& error) override
    {
        // A syntax error comes with the place of the byte it stopped at, counted from 1; a number
        // beyond a double with the place just after it (an out_of_range error).
        m_number = error.id == 406;
        // For {"a":1e400} the position is 10 and the token has 5 characters, so 10 - 5 + 1 = 6,
        // the byte where the number begins. The min keeps the unsigned subtraction from wrapping
        // round.
        m_byte = m_number ? position - std::min(position, token.size()) + 1 : position;
        return false;
    }

    std::string Problem(const std::string& text) const
    {
        const std::size_t byte = std::min(m_byte > 0 ? m_byte - 1 : 0, text.size());
        const auto line =
            1 + std::count(text.begin(), text.begin() + static_cast<long>(byte), '\n');
        // The search starts one byte back so that a newline at the stopping place belongs to the
        // line it ends. At byte 0 nothing lies before, and byte - 1 would wrap round.
        const std::size_t lineStart = byte == 0 ? std::string::npos : text.rfind('\n', byte - 1);
        const std::size_t column = byte - (lineStart == std::string::npos ? 0 : lineStart + 1) + 1;
        const std::string at =
            "line " + std::to_string(line) + ", column " + std::to_string(column);
        return m_number ? "a number too large to read at " + at
                        : "not a JSON file (parse error at " + at + ")";
    }

private:
    std::size_t m_byte = 0;
    bool m_number = false;
};

// Reads `text` as settings over `values`; "" when it read well, else the first problem, and
// every problem in `all`.
std::string ParseSettings(const std::string& text, bool requireAll, SettingsValues& values,
                          std::vector<std::string>* all = nullptr)
{
    // With exceptions off, a failed parse gives a discarded value that does not say where it
    // failed. Only then is the text parsed a second time, to find the place.
    const Json root = Json::parse(text, nullptr, false);
    if (root.is_discarded()) {
        StopFinder finder;
        Json::sax_parse(text, &finder);
        return finder.Problem(text);
    }
    if (!root.is_object())
        return "expected a JSON object, got " + Describe(root);
    // The reader fills a copy, so `values` is replaced as a whole or not at all.
    SettingsValues read = values;
    const std::vector<std::string> problems = SettingsReader(root, requireAll).Read(read);
    // `all` is set only once there is an object to read. After a parse error or a document of
    // another type it stays as the caller passed it, and the returned text is the only report.
    if (all)
        *all = problems;
    if (!problems.empty())
        return problems.front();
    values = read;
    return "";
}

// Reads `file` as ParseSettings reads its text.
std::string ReadSettingsFile(const std::filesystem::path& file, bool requireAll,
                             SettingsValues& values, std::vector<std::string>* all = nullptr)
{
    std::string text;
    std::string why;
    if (!ReadFile(file, text, kMaxSettingsFileBytes, why))
        return "cannot read the file: " + why;
    return ParseSettings(text, requireAll, values, all);
}

// A free name beside `file` for a copy that was not readable: "settings.json.bad", then
// "settings.json.bad-2" and on.
std::filesystem::path AsideName(const std::filesystem::path& file)
{
    std::error_code ec;
    for (int n = 1; n < 1000; ++n) {
        std::filesystem::path aside = file;
        aside += n == 1 ? ".bad" : ".bad-" + std::to_string(n);
        // symlink_status does not follow links, so a link to nothing also counts as a taken name,
        // and the rename will not replace it.
        if (!std::filesystem::exists(std::filesystem::symlink_status(aside, ec)))
            return aside;
    }
    // With every name up to ".bad-999" taken, an empty path tells the caller to leave the file
    // where it is.
    return {};
}

// Brings edited values back within the rules SettingsReader applies, so that a later save can be
// read again. Numbers are pulled to the nearest limit; a text that breaks its rule falls back to
// its value in `before`, the settings held until this edit.
void Normalise(SettingsValues& v, const SettingsValues& before)
{
    // Clamping alone would let a NaN through, so values that are not finite become 0 first: 1.5
    // gives 1, infinity gives 0.
    const auto volume = [](float& f) { f = std::isfinite(f) ? std::clamp(f, 0.0f, 1.0f) : 0.0f; };
    volume(v.masterVolume);
    volume(v.musicVolume);
    volume(v.effectsVolume);
    v.windowWidth = std::clamp(v.windowWidth, kMinWindowSide, kMaxWindowSide);
    v.windowHeight = std::clamp(v.windowHeight, kMinWindowSide, kMaxWindowSide);
    if (!IsKnownUnits(v.speedUnits))
        v.speedUnits = before.speedUnits;
    if (v.advertProvider.empty())
        v.advertProvider = before.advertProvider;
    if (!IsWebAddress(v.privacyPolicy1))
        v.privacyPolicy1 = before.privacyPolicy1;
    if (!IsWebAddress(v.privacyPolicy2))
        v.privacyPolicy2 = before.privacyPolicy2;
    if (!IsClubAddress(v.clubAddress))
        v.clubAddress = before.clubAddress;
}

// Leaving out values equal to the defaults lets a later change of a default reach players who
// never changed that setting. A new setting needs a line here as well as in SettingsReader::Read,
// or it will not be saved.
Json Differences(const SettingsValues& v, const SettingsValues& d)
{
    // Starts as an object so that no differences are written as {}; an unset value would be
    // written as null, which ParseSettings refuses.
    Json out = Json::object();
    // The two addresses are saved together even if one changed, because the reader accepts only an
    // array of both. The window's width and height follow the same rule.
    if (v.privacyPolicy1 != d.privacyPolicy1 || v.privacyPolicy2 != d.privacyPolicy2)
        out[kPrivacyPolicies] = {v.privacyPolicy1, v.privacyPolicy2};
    if (v.advertProvider != d.advertProvider)
        out[kAdvertProvider] = v.advertProvider;
    if (v.adverts != d.adverts)
        out[kAdverts] = v.adverts;
    if (v.masterVolume != d.masterVolume)
        out[kMasterVolume] = v.masterVolume;
    if (v.musicVolume != d.musicVolume)
        out[kMusicVolume] = v.musicVolume;
    if (v.effectsVolume != d.effectsVolume)
        out[kEffectsVolume] = v.effectsVolume;
    if (v.speedUnits != d.speedUnits)
        out[kSpeedUnits] = v.speedUnits;
    if (v.fullscreen != d.fullscreen)
        out[kFullscreen] = v.fullscreen;
    if (v.windowWidth != d.windowWidth || v.windowHeight != d.windowHeight)
        out[kWindowSize] = {v.windowWidth, v.windowHeight};
    if (v.keyboardHelpSeen != d.keyboardHelpSeen)
        out[kKeyboardHelpSeen] = v.keyboardHelpSeen;
    if (v.proLaunch != d.proLaunch)
        out[kProLaunch] = v.proLaunch;
    if (v.raceBestPass != d.raceBestPass)
        out[kRaceBestPass] = v.raceBestPass;
    if (v.clubAddress != d.clubAddress)
        out[kClubAddress] = v.clubAddress;
    if (v.clubSend != d.clubSend)
        out[kClubSend] = v.clubSend;
    return out;
}

}

namespace {

// Reads `file` over `values` for ReadDefaults and ReadOver: every problem is a line of
// `problems` that names `name`.
std::optional<SettingsValues> ReadShipped(const std::filesystem::path& file,
                                          const std::string& name, bool requireAll,
                                          SettingsValues values, ContentProblems& problems)
{
    std::vector<std::string> all;
    // `values` is this function's own copy, already holding what a missing key should keep.
    const std::string first = ReadSettingsFile(file, requireAll, values, &all);
    if (first.empty())
        return values;
    // An empty list here means the file could not be read or is not a JSON object, so the returned
    // text becomes the one problem.
    if (all.empty())
        all.push_back(first.rfind("/", 0) == 0 ? first : ": " + first);
    // A problem with a key gives "name:/masterVolume: expected ...", and one with the whole file
    // "name: cannot read the file: ...".
    for (const std::string& problem : all)
        problems.lines.push_back(name + (problem.rfind("/", 0) == 0 ? ":" : "") + problem);
    return std::nullopt;
}

}

std::optional<SettingsValues> Settings::Parse(const std::string& text, const SettingsValues& over,
                                              bool everyKey, std::vector<std::string>& problems)
{
    SettingsValues values = over;
    // Lines left from an earlier call would hide a parse error, which is added only when the list
    // is empty.
    problems.clear();
    const std::string first = ParseSettings(text, everyKey, values, &problems);
    if (first.empty())
        return values;
    if (problems.empty())
        problems.push_back(first);
    return std::nullopt;
}

std::optional<SettingsValues> Settings::ReadDefaults(const std::filesystem::path& file,
                                                     const std::string& name,
                                                     ContentProblems& problems)
{
    // Every key is required, so none of them can silently keep the value SettingsValues starts
    // with.
    return ReadShipped(file, name, true, SettingsValues{}, problems);
}

std::optional<SettingsValues> Settings::ReadOver(const SettingsValues& defaults,
                                                 const std::filesystem::path& file,
                                                 const std::string& name, ContentProblems& problems)
{
    // Keys are optional here, and each one left out keeps its value from `defaults`.
    return ReadShipped(file, name, false, defaults, problems);
}

// m_values is copied from m_defaults because the parameter has been moved from by then, so
// m_defaults has to be declared before m_values. An empty path means settings that live in memory
// only.
Settings::Settings(SettingsValues defaults, std::filesystem::path file, Log& log)
    : m_defaults(std::move(defaults)), m_values(m_defaults), m_file(std::move(file)), m_log(log)
{
    // Whatever is at the path, even a link to nothing, is either read or moved aside.
    std::error_code ec;
    if (m_file.empty() || !std::filesystem::exists(std::filesystem::symlink_status(m_file, ec)))
        return;
    SettingsValues read = m_defaults;
    // One bad key is enough to set the whole file aside: the good keys beside it are not used, and
    // the defaults stay in force.
    const std::string problem = ReadSettingsFile(m_file, false, read);
    if (problem.empty()) {
        m_values = read;
        return;
    }
    const std::filesystem::path aside = AsideName(m_file);
    if (!aside.empty())
        std::filesystem::rename(m_file, aside, ec);
    if (aside.empty() || ec) {
        m_log.Warn("settings: " + m_file.string() + (problem.rfind("/", 0) == 0 ? ":" : ": ") +
                   problem +
                   "; playing with the default settings, and changes are not saved "
                   "since the file cannot be moved aside");
        // Without a path Save does nothing, so the file that could not be moved is not overwritten
        // with these settings.
        m_file.clear();
        return;
    }
    m_log.Warn("settings: " + m_file.string() + (problem.rfind("/", 0) == 0 ? ":" : ": ") +
               problem + "; playing with the default settings, the file is kept as " +
               aside.filename().string());
}

// The edit works on a copy, so the current values change only after Normalise has passed over the
// result. Nothing is written to disk here: the change is marked for the next Save.
void Settings::Change(const std::function<void(SettingsValues&)>& edit)
{
    SettingsValues changed = m_values;
    edit(changed);
    Normalise(changed, m_values);
    // Compared after normalising, so raising a volume from 1 to 1.5 ends as no change, and no
    // listener is called.
    if (changed == m_values)
        return;
    m_values = std::move(changed);
    m_unsaved = true;
    for (const auto& listener : m_listeners)
        listener(m_values);
}

// True also when there was nothing to write or there is no file to write to; false means the
// changes are still only in memory.
bool Settings::Save()
{
    if (!m_unsaved || m_file.empty())
        return true;
    std::error_code ec;
    if (m_file.has_parent_path())
        std::filesystem::create_directories(m_file.parent_path(), ec);
    // The text goes to a ".new" file beside the real one, which is renamed over it only when
    // complete. A write that fails halfway, on a full disk for instance, leaves the last saved
    // settings in place.
    std::filesystem::path temporary = m_file;
    temporary += ".new";
    bool written = false;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << Differences(m_values, m_defaults).dump(2) << '\n';
        // Closing flushes the buffered text, so the stream is tested after it; an error in that
        // last write would otherwise be missed.
        out.close();
        written = static_cast<bool>(out);
    }
    ec.clear();
    if (written)
        std::filesystem::rename(temporary, m_file, ec);
    if (!written || ec) {
        std::filesystem::remove(temporary, ec);
        // The warning is given once, but m_unsaved stays set, so each later Save tries again.
        if (!m_saveWarned)
            m_log.Warn("settings: cannot save " + m_file.string() +
                       "; the changes last until the game ends");
        m_saveWarned = true;
        return false;
    }
    m_unsaved = false;
    return true;
}

}
