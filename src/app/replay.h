#pragma once

#include "platform/content/content.h"
#include "platform/store/pass_file.h"
#include "race/telemetry.h"

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {
class ContentLoader;
}

namespace race {
struct GhostTrack;
}

namespace app {

/// What replaying a pass gave.
struct ReplayResult
{
    /// Empty when the pass was replayed; otherwise one line saying why it cannot be used (another
    /// content version, a car or scene this game does not have, an input the race never
    /// reached), and nothing below counts.
    std::string problem;
    /// The player's car reached the finish within the pass's frames.
    bool finished = false;
    /// The replay's own finish step, quarter-mile time (seconds) and trap speed (km/h), as the
    /// pass's claim counts them.
    std::int64_t finishStep = -1;
    float time = 0.0f;
    float trap = 0.0f;
    /// The car left before the green.
    bool redLight = false;

    bool Usable() const { return problem.empty(); }
    /// The replay finished at the step the pass claims, with the red light it claims.
    bool Reproduces(const platform::PassData& pass) const
    {
        return Usable() && finished && finishStep == pass.finishStep && redLight == pass.redLight;
    }
};

/// A headless game that replays passes: the same race scene and the same code as a race on
/// the screen, stepped frame by frame as the pass's frames were, with the pass's inputs handed
/// to the race's controls where they came and its set-up in a profile of its own (in memory).
///
/// Threads: a Replayer owns everything it runs on (its world, component registry, content
/// loader, profile and log) and shares nothing that changes with another, so replays may run
/// at once on several threads, one Replayer each. One Replayer is for one thread at a time;
/// it may replay any number of passes, one after the other.
class Replayer
{
public:
    /// Wires the game over the content folders `contentRoots` (the content folder first, then
    /// the generated sounds' folder; empty: the game's own, found as the program finds them).
    /// `lateFiles` are the files that reach the program after it starts (a page's songs and
    /// late art, ProgramShell::LateFiles): a replay, which plays no sound and draws nothing,
    /// does not wait for them.
    explicit Replayer(std::vector<std::filesystem::path> contentRoots = {},
                      std::vector<platform::LateFile> lateFiles = {});
    ~Replayer();
    Replayer(const Replayer&) = delete;
    Replayer& operator=(const Replayer&) = delete;

    /// False when the game could not be wired (no content found, broken content): Problem()
    /// says why in one line, and every replay gives that problem back.
    bool Ready() const;
    const std::string& Problem() const;

    /// The content version of race scene `scene` on this game (what a pass recorded on it
    /// carries); empty for a scene the game does not have.
    std::string ContentVersion(const std::string& scene);

    /// Replays `pass` from its first frame to its last, or to the finish; `trace`, when given,
    /// takes the run's telemetry as the race's telemetry page sampled it. With `track`, keeps
    /// there the pose of the pass's car at every step from the start signal on (a ghost's way).
    ReplayResult Replay(const platform::PassData& pass, race::TelemetryTrace* trace = nullptr,
                        race::GhostTrack* track = nullptr);

private:
    struct Game;
    std::unique_ptr<Game> m_game;
    std::string m_problem;
};

/// The telemetry of passes, replayed on a Replayer of its own over `contentRoots` that is made
/// at the first ask (wiring a game takes a moment; a game that never asks never pays for it).
/// The traces of the last few passes asked for are kept: the page asks once per race. For the
/// game's thread, as the world's race::PassTraces.
class ReplayTraces final : public race::PassTraces
{
public:
    explicit ReplayTraces(std::vector<std::filesystem::path> contentRoots)
        : m_contentRoots(std::move(contentRoots))
    {}
    std::optional<race::TelemetryTrace> Trace(const platform::PassData& pass) override;

private:
    struct Kept
    {
        platform::PassData pass;
        std::optional<race::TelemetryTrace> trace;
    };
    std::vector<std::filesystem::path> m_contentRoots;
    std::unique_ptr<Replayer> m_replayer;
    std::vector<Kept> m_kept;
};

/// Reads `text` as a pass (platform::ReadPass) and replays it on `replayer`; a text that is no
/// pass gives its reading problem.
ReplayResult ReplayPassText(Replayer& replayer, std::string_view text);

/// The one line `dragrace --replay` prints for a replayed pass: the car, the recomputed time
/// and trap and the recorded ones ("hatch: replayed 11.960 s, 212.3 km/h; recorded 11.960 s,
/// 212.3 km/h; the same finish step (598)").
std::string ReplayLine(const platform::PassData& pass, const ReplayResult& result);

/// The content version of race scene `scene` as `loader` finds the content: a 64-bit FNV-1a
/// hash, in 16 hex digits, of the scene's file, every file of cars/ and materials/ and the
/// engine stages table; empty when the scene has no file.
std::string PassContentVersion(const platform::ContentLoader& loader, const std::string& scene);

/// `dragrace --replay FILE`: reads and replays the pass file, prints one line on `out` (the
/// problem on `err` when it cannot be used) and returns the exit code: 0 the same finish step,
/// 1 another (or none), 2 the file cannot be used.
/// `contentFolder` is --content's folder (empty: the game's own), `lateFiles` as Replayer's.
int RunReplay(const std::filesystem::path& file, std::ostream& out, std::ostream& err,
              const std::string& contentFolder = {},
              const std::vector<platform::LateFile>& lateFiles = {});

}
