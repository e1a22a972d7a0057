#pragma once

#include "platform/content/content.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Log;

/// The speed units the HUD can show.
inline constexpr const char* kKilometresPerHour = "km/h";
inline constexpr const char* kMilesPerHour = "mph";
/// Kilometres per hour in one mile per hour.
inline constexpr float kKmhPerMph = 1.609344f;

/// Everything the settings file holds. The shipped defaults are content/settings.json; the
/// player's own file holds only what differs from them.
struct SettingsValues
{
    /// The two privacy-policy web pages: the first is the advert network's, the second the
    /// game's own. Only web addresses (IsWebAddress, core/web_address.h) are accepted.
    std::string privacyPolicy1;
    std::string privacyPolicy2;
    /// Which advert provider plays adverts ("house", "unavailable"; see CreateAdvertService).
    std::string advertProvider = "house";
    /// The player's switch for adverts.
    bool adverts = true;
    /// Volumes, 0 (silent) to 1. The master volume scales the other two.
    float masterVolume = 1.0f;
    float musicVolume = 1.0f;
    float effectsVolume = 1.0f;
    /// kKilometresPerHour or kMilesPerHour.
    std::string speedUnits = kKilometresPerHour;
    /// The desktop window: fullscreen, or a window of this size in window coordinates.
    bool fullscreen = false;
    int windowWidth = 1280;
    int windowHeight = 720;
    /// The keyboard help has been shown once and closed.
    bool keyboardHelpSeen = false;
    /// The player lets the clutch out at the line: the car leaves when the rev control is let
    /// go, and letting go before the green is a red light. Off, the car leaves at the green.
    bool proLaunch = false;
    /// "Race my best pass": a race against the computer shows the car's best pass as a ghost.
    bool raceBestPass = false;
    /// The drag club's server, an http or https address ("http://127.0.0.1:8787"); empty (the
    /// default): no club.
    std::string clubAddress;
    /// The player's new best passes are sent to the club (off by default).
    bool clubSend = false;

    friend bool operator==(const SettingsValues&, const SettingsValues&) = default;
};

/// Smallest and largest window the settings keep, window coordinates.
inline constexpr int kMinWindowSide = 320;
inline constexpr int kMaxWindowSide = 16384;

/// The settings of this player, over the shipped defaults. Changes reach the listeners at once
/// and the file at the next Save. Game thread only.
class Settings
{
public:
    /// Reads the shipped defaults: every key must be there with a valid value. Each problem is
    /// a line of `problems` naming `name` (the file as the player knows it) and the key; nothing
    /// is returned then.
    static std::optional<SettingsValues> ReadDefaults(const std::filesystem::path& file,
                                                      const std::string& name,
                                                      ContentProblems& problems);
    /// Reads the keys a platform's own shipped file holds over the shipped `defaults` (the web
    /// build's content/settings_web.json: a page has no advert provider). Any key may be
    /// missing; a bad one is a problem as in ReadDefaults, and nothing is returned then.
    static std::optional<SettingsValues> ReadOver(const SettingsValues& defaults,
                                                  const std::filesystem::path& file,
                                                  const std::string& name,
                                                  ContentProblems& problems);

    /// Reads settings text over `over`, as the files are read: with `everyKey`, as the shipped
    /// defaults, else as a player's file. Nothing is returned when `problems` (emptied first)
    /// holds a line, one per problem.
    static std::optional<SettingsValues> Parse(const std::string& text, const SettingsValues& over,
                                               bool everyKey, std::vector<std::string>& problems);

    /// The player's settings from `file` over `defaults`; an empty path keeps them in memory
    /// only. A missing file starts from the defaults. Anything else at the path that is not
    /// readable settings (not JSON, a wrong value, a folder, a FIFO, a device, a file beyond
    /// kMaxSettingsFileBytes) writes one warning line, starts from the defaults and is moved
    /// aside ("settings.json.bad"), never overwritten; when it cannot be moved, nothing is
    /// saved over it either.
    Settings(SettingsValues defaults, std::filesystem::path file, Log& log);

    const SettingsValues& Values() const { return m_values; }
    const SettingsValues& Defaults() const { return m_defaults; }
    /// The file saves go to; empty when the settings are kept in memory only.
    const std::filesystem::path& File() const { return m_file; }

    /// Changes values through `edit`, then brings them into range (volumes 0 to 1, window
    /// sides kMinWindowSide to kMaxWindowSide; unknown speed units, a provider without a name
    /// and privacy addresses that are not web addresses keep their old values). Listeners run
    /// when something changed.
    void Change(const std::function<void(SettingsValues&)>& edit);
    /// Called after every change with the new values.
    void OnChanged(std::function<void(const SettingsValues&)> listener)
    {
        m_listeners.push_back(std::move(listener));
    }

    /// Writes the values that differ from the defaults when something changed since the last
    /// save: to a temporary file, then renamed over the file, so that a crash leaves the old
    /// file or the new one. False, with one warning, when the disk refuses (the game plays on).
    bool Save();
    /// True when a change has not been saved yet.
    bool Unsaved() const { return m_unsaved; }

private:
    SettingsValues m_defaults;
    SettingsValues m_values;
    std::filesystem::path m_file;
    Log& m_log;
    bool m_unsaved = false;
    bool m_saveWarned = false;
    std::vector<std::function<void(const SettingsValues&)>> m_listeners;
};

}
