#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace platform {

/// The largest pass file read or written: a quarter mile at 144 frames a second takes some
/// 20 KiB.
inline constexpr std::size_t kMaxPassBytes = std::size_t{64} << 10;
/// The layout of the pass files this game writes and reads (the "version" field).
inline constexpr int kPassVersion = 1;
/// Bounds of a pass that a reader holds it to: a whole race of more frames, inputs or set-up
/// values than this is no race a player drove.
inline constexpr std::size_t kMaxPassFrames = 12000;
inline constexpr std::size_t kMaxPassInputs = 2000;
inline constexpr std::size_t kMaxPassSetupValues = 256;
inline constexpr std::size_t kMaxPassNameBytes = 64;

/// What the player did to the car, as the race's controls hand it on.
enum class PassInputKind
{
    GasDown,
    GasUp,
    ShiftUp,
    ShiftDown,
    NitrousOn,
    NitrousOff,
};

/// When in its frame an input reached the race: with the frame's events, before its hooks (the
/// touch controls and the pointer), or in its frame hooks (the keyboard). A gear change waits
/// from the frame time it starts at, so a replay gives each input back where it came.
enum class PassInputPhase
{
    Events,
    Hooks,
};

struct PassInput
{
    /// Index of the frame that saw it, from the race's first frame (0).
    std::int64_t frame = 0;
    /// The fixed steps run in the race before it: the first step that sees it.
    std::int64_t step = 0;
    PassInputKind kind = PassInputKind::GasDown;
    PassInputPhase phase = PassInputPhase::Hooks;
    bool operator==(const PassInput&) const = default;
};

/// One profile value the car's set-up read, under its profile key.
struct PassSetupValue
{
    std::string key;
    /// A float key of the profile (a gear ratio, a decal's place); an int key otherwise.
    bool isFloat = false;
    int intValue = 0;
    float floatValue = 0.0f;
    bool operator==(const PassSetupValue&) const = default;
};

/// The time slip's readings of the player's lane, seconds from the start signal (speeds in
/// km/h); a line the car never reached is empty.
struct PassSplits
{
    std::optional<float> ft60;
    std::optional<float> ft330;
    std::optional<float> eighth;
    std::optional<float> eighthSpeed;
    std::optional<float> ft1000;
    bool operator==(const PassSplits&) const = default;
};

/// One run of the player down the strip against the computer, as the game replays it: what it
/// ran on, the car and its set-up, the random source's state at the race's set-up, every
/// frame's length and every input, and what the run claimed. Plain data: the race module
/// records it (race/pass_recorder.h) and the app replays it (app/replay.h).
struct PassData
{
    int version = kPassVersion;
    /// The game's version that recorded it ("0.1.0"); informative.
    std::string game;
    /// The content version: a hash of what the race's physics reads, 16 hex digits
    /// (app::PassContentVersion).
    std::string content;
    /// The race scene ("race_1").
    std::string scene;
    /// The car template's name ("hatch") and its index in the race director's list.
    std::string car;
    int carIndex = 0;
    /// Who drove it (the profile's name, empty when it has none); informative.
    std::string driver;
    /// The game's random source as the race director's set-up found it (xoshiro256** state,
    /// never all zero).
    std::array<std::uint64_t, 4> seed{};
    /// Every profile value the car's set-up read.
    std::vector<PassSetupValue> setup;
    /// The race started with the pro launch: the car staged at the line, leaving as the rev
    /// control was let go, not at the green. A pass without the field started at the green.
    bool proLaunch = false;
    /// Each frame's length, ticks (platform::kTicksPerSecond a second), from the race's first
    /// frame to the frame of the finish.
    std::vector<std::int64_t> frames;
    /// The inputs in the order they came: frames and steps never go back.
    std::vector<PassInput> inputs;
    /// The claim: the fixed step of the race at which the HUD called the finish (steps from
    /// the race's first frame), the quarter-mile time, seconds, the trap speed, km/h, and the
    /// slip's splits.
    std::int64_t finishStep = 0;
    float time = 0.0f;
    float trap = 0.0f;
    PassSplits splits;
    /// The car left before the green (a pro launch let go too early): the race was lost, and
    /// the pass is never a car's best.
    bool redLight = false;
    bool operator==(const PassData&) const = default;
};

/// The pass in `text`, held to its bounds: at most kMaxPassBytes, JSON nested at most four
/// deep, every field of its kind and range (steps and frames never negative nor going back,
/// frame lengths from 0 to a quarter of a second, the counts above). False with `problem` set
/// to one line saying why ("not JSON: ...", "field \"frames\": ..., got ...", "version 3 is
/// not this game's 1").
bool ReadPass(std::string_view text, PassData& pass, std::string& problem);
/// The pass as its file holds it: JSON with every field, floats written so that they read back
/// to the same bits.
std::string PassText(const PassData& pass);

/// Reads the pass file at `path` (a regular file of at most kMaxPassBytes): false with
/// `problem` set to one line otherwise.
bool ReadPassFile(const std::filesystem::path& path, PassData& pass, std::string& problem);
/// Writes the pass file at `path` atomically: a temporary file beside it, synced, renamed over
/// it and the folder synced, so that a kill at any moment leaves the old file or the new one.
/// Makes the folder when missing. False with `problem` set to one line when it cannot.
bool WritePassFile(const std::filesystem::path& path, const PassData& pass, std::string& problem);

/// Names of the input kinds and phases as the file spells them ("gas-down", "events").
std::string_view PassInputName(PassInputKind kind);
std::string_view PassPhaseName(PassInputPhase phase);

/// Keeps passes in a folder off the game's thread: the last pass as "last.json" and each car's
/// best as "best-<car>.json", a pass replacing the best only when its time is lower than the one
/// kept (a best file that cannot be read counts as none) and it was no red light. Each file is
/// written by WritePassFile, on a thread of its own in the desktop build (its sync never holds up a
/// frame) and at once in the browser build, whose files live in memory until the page copies them
/// to its storage.
class PassShelf
{
public:
    explicit PassShelf(std::filesystem::path folder);
    /// Writes what is still queued, then stops its thread.
    ~PassShelf();
    PassShelf(const PassShelf&) = delete;
    PassShelf& operator=(const PassShelf&) = delete;

    const std::filesystem::path& Folder() const { return m_folder; }
    /// Queues `pass` to be kept as the last pass, and as its car's best when it is quicker.
    void Keep(const PassData& pass);
    /// Waits until every pass queued so far is written.
    void Flush();
    /// The best pass of car `car` kept in the folder; nothing when there is none that reads.
    std::optional<PassData> Best(const std::string& car) const { return BestIn(m_folder, car); }
    /// The best pass of car `car` kept in the passes folder `folder`; nothing when there is none
    /// that reads, or `car` is no file's name (it holds a path).
    static std::optional<PassData> BestIn(const std::filesystem::path& folder,
                                          const std::string& car);
    /// How many passes have been kept, and the last problem writing one (empty while none).
    std::uint64_t Written() const;
    std::string Problem() const;

    /// The file names of the last pass and of a car's best.
    static constexpr const char* kLastFile = "last.json";
    static std::string BestFile(const std::string& car) { return "best-" + car + ".json"; }

private:
    void Write(const PassData& pass);
    void Run();

    std::filesystem::path m_folder;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<PassData> m_queue;
    bool m_busy = false;
    bool m_stop = false;
    std::uint64_t m_written = 0;
    std::string m_problem;
    std::thread m_thread;
};

}
