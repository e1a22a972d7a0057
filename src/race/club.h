#pragma once

#include "platform/http/club_wire.h"
#include "platform/store/pass_file.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class HttpFetcher;
class Log;
class ProfileStore;
class Settings;
}

namespace race {

class PassRecorder;
class SharedPasses;

/// The drag club as the game plays it (docs/club.md): the world's top ten of a car and the
/// player's own best on it, a pass of the board downloaded and kept as an imported pass to race
/// it, and the player's new best passes sent when the settings say so. Every request runs off
/// the game's thread (platform::HttpFetcher); nothing here waits for one. A world has one, as
/// its service.
class Club
{
public:
    enum class State
    {
        /// The settings name no club.
        NoAddress,
        /// The board is asked for.
        Waiting,
        Ready,
        /// No answer, or not one of a club.
        Unreachable,
    };

    struct Board
    {
        State state = State::NoAddress;
        std::string car;
        std::vector<platform::ClubEntry> top;
        /// The player's own best on the car's board; nothing when the player has none there.
        std::optional<platform::ClubEntry> mine;
    };

    enum class Download
    {
        None,
        Waiting,
        /// Kept as an imported pass: DownloadedId names it.
        Ready,
        Failed,
    };

    /// How many entries a board shows.
    static constexpr int kTop = 10;
    /// Seconds any one request may take.
    static constexpr float kTimeoutSeconds = 8.0f;

    Club(platform::HttpFetcher& http, platform::Settings& settings, platform::ProfileStore& store,
         SharedPasses& shared, PassRecorder& recorder, platform::Log& log);
    ~Club();
    Club(const Club&) = delete;
    Club& operator=(const Club&) = delete;

    /// Asks for the board of car template `car` (and the player's own best on it when the
    /// player has a key): the board is Waiting until both answers came.
    void AskBoard(const std::string& car);
    const Board& GetBoard() const { return m_board; }

    /// Downloads the accepted pass `id` and keeps it as an imported pass.
    void FetchPass(std::int64_t id);
    Download DownloadState() const { return m_download; }
    /// The imported pass's id (race::SharedPasses) once the download is Ready.
    const std::string& DownloadedId() const { return m_downloadedId; }

    /// Makes the downloaded pass the next race's opponent, for no money, and returns its race
    /// scene; empty (and nothing changed) when no download is Ready.
    std::string PrepareRace();

    /// The recorder completed `pass`: sent to the club when it is the best of its car and the
    /// settings send best passes.
    void Completed(const platform::PassData& pass);
    /// Passes sent whose answers came, and of those the ones the club accepted.
    int Answered() const { return m_answered; }
    int Accepted() const { return m_accepted; }

    /// The name the club shows for this player: the profile's "Name", cut to 20 characters;
    /// "Driver" and the key's first digits when it is empty.
    std::string ClubName() const;
    /// The player's key, made and kept in the profile the first time it is asked for.
    std::string Key();

private:
    std::string Address() const;
    void BoardAnswered();

    platform::HttpFetcher& m_http;
    platform::Settings& m_settings;
    platform::ProfileStore& m_store;
    SharedPasses& m_shared;
    PassRecorder& m_recorder;
    platform::Log& m_log;
    Board m_board;
    // The requests out for the board; one whose board is no longer asked for is forgotten.
    std::uint64_t m_topRequest = 0;
    std::uint64_t m_mineRequest = 0;
    bool m_topFailed = false;
    std::uint64_t m_downloadRequest = 0;
    Download m_download = Download::None;
    std::string m_downloadedId;
    std::vector<std::uint64_t> m_sends;
    int m_answered = 0;
    int m_accepted = 0;
};

}
