/*
 * Steps a headless game through the frames and inputs of a recorded pass and compares the finish
 * with what the pass claims. The Replayer's constructor wires services, world and playback once,
 * and each replay then checks scene and content version, writes the car's set-up into the profile,
 * loads the scene and runs the frames until the recorder reports a pass. The content version is a
 * hash over the files that shape a race, so a pass is refused when the two games differ in them.
 * Problems travel as one line in the result, where an empty line means the replay counts.
 * ReplayTraces and RunReplay are two users of the same Replayer, one keeping telemetry and one
 * turning the result into a line and an exit code.
 */
#include "app/replay.h"

#include "race/telemetry_page.h"

#include "app/components.h"
#include "app/content_location.h"
#include "app/services.h"
#include "platform/content/content.h"
#include "platform/content/program_folder.h"
#include "platform/content/registry.h"
#include "platform/content/scene_manager.h"
#include "platform/core/files.h"
#include "platform/core/log.h"
#include "platform/core/world.h"
#include "platform/store/profile_store.h"
#include "profile/keys.h"
#include "race/pass_ghost.h"
#include "race/pass_recorder.h"
#include "race/race_hud.h"
#include "race/telemetry_page.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <ostream>
#include <system_error>

namespace app {
namespace {

// The Replayer loads this list when it is wired, and a pass may name only a scene that is on it.
constexpr const char* kSceneList = "scenes/scenes.json";
// The folders of content a race's physics reads besides its scene: the cars the director may
// race and the friction materials.
constexpr const char* kPhysicsFolders[] = {"cars", "materials"};

// 64-bit FNV-1a.
class Hash
{
public:
    // Each byte is xored in before the multiplication, which is what makes this FNV-1a and not
    // FNV-1. The cast keeps bytes from 0x80 up from being sign-extended, which would give another
    // hash where char is signed.
    void Add(std::string_view bytes)
    {
        for (const char c : bytes) {
            m_value ^= static_cast<unsigned char>(c);
            m_value *= 0x100000001b3ull;
        }
        // The length ends each part, so that two parts never read as one.
        const std::string length = "\n" + std::to_string(bytes.size()) + "\n";
        // The parts "ab", "c" go in as "ab\n2\nc\n1\n" and the parts "a", "bc" as "a\n1\nbc\n2\n",
        // so the two differ although their plain text is the same.
        for (const char c : length) {
            m_value ^= static_cast<unsigned char>(c);
            m_value *= 0x100000001b3ull;
        }
    }
    std::string Hex() const
    {
        // Sixteen hex digits and the ending zero; the leading zeros are printed, so the text has
        // the same length for every value.
        char text[17];
        std::snprintf(text, sizeof text, "%016" PRIx64, m_value);
        return text;
    }

private:
    std::uint64_t m_value = 0xcbf29ce484222325ull;
};

// Hashes the name as well as the text, so a renamed file changes the version too. When the file
// cannot be read the hash is left as it was.
bool AddFile(Hash& hash, const std::filesystem::path& file, const std::string& name)
{
    std::string text;
    std::string problem;
    if (!platform::ReadFile(file, text, platform::kMaxSceneFileBytes, problem))
        return false;
    hash.Add(name);
    hash.Add(text);
    return true;
}

// The order of the parts is part of the version: tag, scene, the two folders in their listed
// order, then the stage table. Changing any of it makes every earlier pass count as recorded on
// other content.
std::string ContentVersionOf(const platform::ContentLoader& loader, const std::string& scene)
{
    const std::string scenePath = "scenes/" + scene + ".json";
    const std::filesystem::path sceneFile = loader.Find(scenePath);
    Hash hash;
    hash.Add("dragrace pass content 1");
    if (sceneFile.empty() || !AddFile(hash, sceneFile, scenePath))
        return {};
    for (const char* folder : kPhysicsFolders) {
        const std::filesystem::path at = loader.Find(folder);
        // With an error code the listing ends at an error instead of throwing, so a folder that
        // cannot be opened adds no files.
        std::error_code ec;
        std::vector<std::filesystem::path> files;
        for (std::filesystem::directory_iterator it(at, ec), end; !ec && it != end;
             it.increment(ec))
            if (it->path().extension() == ".json")
                files.push_back(it->path());
        // A directory is listed in no set order, while the hash depends on it; sorting gives the
        // same content the same version on every machine.
        std::sort(files.begin(), files.end());
        for (const std::filesystem::path& file : files)
            AddFile(hash, file, std::string(folder) + "/" + file.filename().string());
    }
    // The stage table is built into the program, so it is hashed from its text and not from a
    // file.
    hash.Add(profile::StageTableText());
    return hash.Hex();
}

// Keeps a car name from a pass file on one line of output. The comparison is unsigned so that the
// bytes of UTF-8 letters, negative where char is signed, pass through unchanged.
char Printable(char c)
{
    return static_cast<unsigned char>(c) < 0x20 ? '?' : c;
}

}

std::string PassContentVersion(const platform::ContentLoader& loader, const std::string& scene)
{
    return ContentVersionOf(loader, scene);
}

// What a Replayer keeps from one replay to the next. The services are wired with the log and the
// registry, so both are declared before them and live longer.
struct Replayer::Game
{
    // The world goes first: the playback is one of its systems.
    ~Game() { services.reset(); }

    platform::Log log;
    platform::ComponentRegistry registry;
    std::unique_ptr<GameServices> services;
    // Versions by scene, filled at the first ask. Content files changed on disk after that are not
    // noticed by this Replayer.
    std::map<std::string, std::string> versions;
    std::unique_ptr<race::PassPlayback> playback;
};

// On any failure m_problem is set and the constructor returns normally, so a caller learns of it
// from Ready() or from the first replay.
Replayer::Replayer(std::vector<std::filesystem::path> contentRoots,
                   std::vector<platform::LateFile> lateFiles)
    : m_game(new Game)
{
    Game& game = *m_game;
    game.log.SetQuiet(true);
    if (contentRoots.empty()) {
        const ContentLocation content = LocateContent({}, std::getenv(kContentVariable),
                                                      ContentCandidates(platform::ProgramFolder()));
        if (content.folder.empty()) {
            m_problem = content.problem;
            return;
        }
        contentRoots = ContentRoots(content.folder);
    }
    RegisterComponents(game.registry);
    ServiceConfig config;
    config.contentRoots = std::move(contentRoots);
    config.headless = true;
    config.network = false;
    // No adverts in a replay: the shipped settings as a page reads them.
    config.settingsDefaults = {"settings.json", "settings_web.json"};
    game.services = WireServices(config, game.registry, game.log);
    if (game.services)
        game.services->Loader().ExpectLater(std::move(lateFiles));
    platform::ContentProblems problems;
    if (!game.services || !game.services->Scenes().LoadList(kSceneList, problems)) {
        // The most exact reason wins: the first content problem, else the last log line, else a
        // fixed text.
        const std::vector<std::string> lines = game.log.Lines();
        m_problem = !problems.lines.empty() ? problems.lines.front()
                    : !lines.empty()        ? lines.back()
                                            : "the game could not be wired";
        game.services.reset();
        return;
    }
    // One playback joins the world here and serves every later replay; Play and Stop switch it
    // between passes.
    game.playback = std::make_unique<race::PassPlayback>(game.services->World());
    game.playback->JoinWorld();
}

// Defined here because the header only declares Game, and a unique_ptr needs the whole type to
// delete it.
Replayer::~Replayer() = default;

bool Replayer::Ready() const
{
    return m_problem.empty() && m_game->services;
}

const std::string& Replayer::Problem() const
{
    return m_problem;
}

// An empty version, for a scene without a file, is remembered like any other.
std::string Replayer::ContentVersion(const std::string& scene)
{
    if (!Ready())
        return {};
    auto it = m_game->versions.find(scene);
    if (it == m_game->versions.end())
        it = m_game->versions.emplace(scene, ContentVersionOf(m_game->services->Loader(), scene))
                 .first;
    return it->second;
}

// Everything that can refuse the pass is checked before playback starts, so those early returns
// have nothing to undo. After that each path goes through the clean-up below the frame loop.
ReplayResult Replayer::Replay(const platform::PassData& pass, race::TelemetryTrace* trace,
                              race::GhostTrack* track)
{
    ReplayResult result;
    if (!Ready()) {
        result.problem = m_problem;
        return result;
    }
    GameServices& services = *m_game->services;
    const auto& list = services.Scenes().List();
    // The scene name comes from the pass, and ContentVersion builds a file path from it, so only a
    // listed name goes on.
    if (std::find(list.begin(), list.end(), pass.scene) == list.end()) {
        result.problem = "this game has no scene \"" + pass.scene + "\"";
        return result;
    }
    const std::string version = ContentVersion(pass.scene);
    if (version != pass.content) {
        result.problem = "the pass was recorded on content version " + pass.content +
                         ", this game's is " + version;
        return result;
    }
    platform::World& world = services.World();
    platform::ProfileStore& store = services.Store();
    // Written before the scene loads and again for each pass, because the previous replay left its
    // own car and set-up in the profile.
    store.SetInt(profile::kNetwork, 0);
    store.SetInt(profile::kCar, pass.carIndex);
    if (!race::WriteCarSetup(store, pass.car, pass.setup, result.problem))
        return result;

    race::PassPlayback& playback = *m_game->playback;
    playback.Play(pass);
    playback.Sample(track);
    race::PassRecorder& recorder = services.Passes();
    std::optional<platform::PassData> replayed;
    // The callback holds a reference to a local variable, so it has to be taken off the recorder
    // before this method returns.
    recorder.OnPass([&replayed](const platform::PassData& p) { replayed = p; });

    platform::ContentProblems problems;
    if (!services.Scenes().LoadNow(pass.scene, problems)) {
        result.problem = problems.lines.empty() ? "the scene \"" + pass.scene + "\" cannot load"
                                                : problems.lines.front();
    } else {
        race::race_hud* hud = nullptr;
        // Ends at the first finished pass or when the recorded frames run out, whichever comes
        // first.
        for (std::size_t i = 0; i < pass.frames.size() && !replayed; ++i) {
            // Looked up in each frame until one is found, then kept for the rest of the run.
            if (!hud)
                for (race::race_hud* h : world.ComponentsOf<race::race_hud>())
                    hud = h;
            // Inputs of the events phase go in before the frame runs, where the player's events
            // would have arrived.
            if (hud)
                playback.Apply(*hud, platform::PassInputPhase::Events);
            world.RunFrame(pass.frames[i]);
            world.EndFrame();
            // One frame is enough for the playback to be set up by a race; if it is not, the
            // remaining frames would replay nothing.
            if (i == 0 && !playback.SetUp()) {
                result.problem = "the scene \"" + pass.scene + "\" is no race against the computer";
                break;
            }
        }
    }
    // Copied while the scene and its telemetry page are still in the world.
    if (trace)
        for (const race::telemetry_page* page : world.ComponentsOf<race::telemetry_page>())
            *trace = page->Trace();
    // Runs after a failed load and a broken-off loop as well, so the next replay starts with no
    // callback, running race, playback or track left from this one.
    recorder.OnPass({});
    recorder.RaceOver();
    playback.Stop();
    playback.Sample(nullptr);
    if (!result.problem.empty())
        return result;
    // The index and the name are stored separately, so a game with its cars in another order could
    // finish the pass in the wrong car.
    if (replayed && (replayed->car != pass.car || replayed->carIndex != pass.carIndex)) {
        result.problem = "car " + std::to_string(pass.carIndex) + " of this game is " +
                         replayed->car + ", not " + pass.car;
        return result;
    }
    // Without a finish the result stays usable but not finished, which Reproduces() answers with
    // false.
    if (replayed) {
        result.finished = true;
        result.finishStep = replayed->finishStep;
        result.time = replayed->time;
        result.trap = replayed->trap;
        result.redLight = replayed->redLight;
    }
    return result;
}

// A kept answer is returned without a replay. The list is in order of making: after A, B, C and D,
// a fifth pass pushes out A even if A was asked for again a moment ago.
std::optional<race::TelemetryTrace> ReplayTraces::Trace(const platform::PassData& pass)
{
    const auto same = [&pass](const Kept& k) { return k.pass == pass; };
    if (const auto it = std::find_if(m_kept.begin(), m_kept.end(), same); it != m_kept.end())
        return it->trace;
    if (!m_replayer)
        m_replayer = std::make_unique<Replayer>(m_contentRoots);
    race::TelemetryTrace trace;
    const ReplayResult result = m_replayer->Replay(pass, &trace);
    constexpr std::size_t kKept = 4;
    if (m_kept.size() == kKept)
        m_kept.erase(m_kept.begin());
    // A pass that does not reproduce is kept without a trace, so asking again does not replay it
    // again.
    m_kept.push_back(
        {pass, result.Reproduces(pass) ? std::optional(std::move(trace)) : std::nullopt});
    return m_kept.back().trace;
}

ReplayResult ReplayPassText(Replayer& replayer, std::string_view text)
{
    platform::PassData pass;
    ReplayResult result;
    if (!platform::ReadPass(text, pass, result.problem))
        return result;
    return replayer.Replay(pass);
}

// Only the finish step and the red light are judged in words; differing times and speeds are shown
// side by side.
std::string ReplayLine(const platform::PassData& pass, const ReplayResult& result)
{
    std::string car;
    for (const char c : pass.car)
        car += Printable(c);
    // snprintf cuts a long car name to fit. The judgement is joined on afterwards as a string, so
    // it is not what gets cut.
    char line[320];
    if (!result.finished) {
        std::snprintf(line, sizeof line,
                      "%s: the replay did not finish; recorded %.3f s, %.1f km/h at step %" PRId64,
                      car.c_str(), static_cast<double>(pass.time), static_cast<double>(pass.trap),
                      pass.finishStep);
        return line;
    }
    const bool same = result.finishStep == pass.finishStep;
    const std::string steps =
        same ? "the same finish step (" + std::to_string(result.finishStep) + ")"
             : "another finish step (" + std::to_string(result.finishStep) + ", recorded " +
                   std::to_string(pass.finishStep) + ")";
    std::snprintf(line, sizeof line, "%s: replayed %.3f s, %.1f km/h; recorded %.3f s, %.1f km/h; ",
                  car.c_str(), static_cast<double>(result.time), static_cast<double>(result.trap),
                  static_cast<double>(pass.time), static_cast<double>(pass.trap));
    const std::string redLight = result.redLight == pass.redLight ? ""
                                 : result.redLight                ? "; a red light, none recorded"
                                                                  : "; no red light, one recorded";
    return line + steps + redLight;
}

int RunReplay(const std::filesystem::path& file, std::ostream& out, std::ostream& err,
              const std::string& contentFolder, const std::vector<platform::LateFile>& lateFiles)
{
    platform::PassData pass;
    std::string problem;
    if (!platform::ReadPassFile(file, pass, problem)) {
        err << "dragrace: " << file.string() << ": " << problem << "\n";
        return 2;
    }
    // Left empty when no folder was given, which makes the Replayer find the game's own content.
    std::vector<std::filesystem::path> roots;
    if (!contentFolder.empty())
        roots = ContentRoots(contentFolder);
    Replayer replayer(roots, lateFiles);
    const ReplayResult result = replayer.Replay(pass);
    if (!result.Usable()) {
        err << "dragrace: " << file.string() << ": " << result.problem << "\n";
        return 2;
    }
    out << ReplayLine(pass, result) << "\n";
    return result.Reproduces(pass) ? 0 : 1;
}

}
