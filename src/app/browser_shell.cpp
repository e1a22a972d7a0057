#include "app/program_shell.h"

#include "app/command_line.h"

#include "app/services.h"
#include "app/strip_worker.h"
#include "platform/content/content.h"
#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/core/world.h"
#include "platform/draw/render.h"
#include "platform/store/pass_file.h"
#include "platform/web/browser.h"
#include "race/pass_recorder.h"
#include "race/shared_passes.h"

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace app {
namespace {

// Where a page writes the passes the player exports, in its memory, before offering each as a
// download.
constexpr const char* kDownloads = "/Downloads";

// The page around the game in a web browser: the page drives the frames and may pause them,
// the profile's folder is copied to the browser's storage, the songs and some art arrive after
// the start, and a page cannot close its own tab.
class BrowserShell final : public ProgramShell
{
public:
    explicit BrowserShell(bool scripted) : m_scripted(scripted) {}
    // A page has no advert network, and the house cards would cover the page: no adverts.
    std::vector<std::string> SettingsOverlays() const override { return {"settings_web.json"}; }
    std::vector<platform::LateFile> LateFiles() const override
    {
        return platform::browser::LateFiles();
    }
    void Join(GameServices& services, platform::Log& log) override;
    void Heard(const std::vector<platform::InputEvent>& events) override;
    void Play(ShellGame& game) override;
    // The page keeps the closed file: closing removes SQLite's logs, which a copy taken before
    // would miss.
    void Closed() override { platform::browser::SyncStorage(); }

private:
    // A script's screenshots show every image of their frame: its images are read at once.
    bool m_scripted = false;
    std::unique_ptr<platform::browser::StorageSync> m_storageSync;
    // Whether the page has been told that the first screen is up and that a tap has reached
    // the game.
    bool m_pageShown = false;
    bool m_tapSeen = false;
    // The page's pauses of the game seen so far (browser::PagePause::count).
    std::uint32_t m_pagePauses = 0;
};

void BrowserShell::Join(GameServices& services, platform::Log& log)
{
    // The page loads the songs, the race's sounds and art and the shops' art once the first
    // screen answers.
    platform::ContentLoader& loader = services.Loader();
    const std::vector<platform::LateFile> late = LateFiles();
    loader.ExpectLater(late);
    if (auto* quarterMiles = services.World().FindService<StripWorker>())
        quarterMiles->ExpectLater(late);
    std::set<std::string> images;
    for (const platform::LateFile& file : late)
        if (file.width > 0)
            images.insert(file.path);
    platform::browser::OnFileArrived([&loader, &log, images](const std::string& path) {
        platform::ContentProblems problems;
        if (!(images.contains(path) ? loader.ImageArrived(path, problems)
                                    : loader.SoundArrived(path, problems)))
            for (const std::string& line : problems.lines)
                log.Error(line);
    });
    // A phone's browser: the game is played with the fingers, and no keyboard is explained.
    services.GetInput().SetTouchDevice(platform::browser::TouchScreen());
    platform::browser::ResumeSoundOnFirstTap();
    // A large SVG takes a phone a good part of a second to rasterise: the page's frames go on
    // while the display reads its images on a thread, each drawn from the frame it is ready.
    if (!m_scripted && services.GetDisplay() != nullptr)
        services.GetDisplay()->RasteriseInBackground(true);
    m_storageSync = std::make_unique<platform::browser::StorageSync>(services.Store());
    services.World().AddSystem(*m_storageSync);
    // The passes written beside the profile (the recorder's, the imported ones) reach the
    // browser's storage at once.
    services.Passes().OnWritten([] { platform::browser::SyncStorage(); });
    race::SharedPasses& shared = services.Shared();
    shared.OnWritten([] { platform::browser::SyncStorage(); });
    // A page has no documents folder: a pass exported is written into the page's memory and
    // offered to the player as a download, and the map's IMPORT opens the page's file picker.
    shared.SetDocuments(kDownloads);
    shared.OnExported(
        [](const std::filesystem::path& file) { platform::browser::OfferDownload(file.string()); });
    shared.SetPicker([&shared] {
        platform::browser::PickFile(".json", platform::kMaxPassBytes + 1,
                                    [&shared](const std::string& path, const std::string& name) {
                                        shared.Picked({path, name});
                                    });
    });
}

void BrowserShell::Heard(const std::vector<platform::InputEvent>& events)
{
    for (const platform::InputEvent& e : events)
        if (!m_tapSeen && (std::holds_alternative<platform::FingerEvent>(e) ||
                           std::holds_alternative<platform::MouseButtonEvent>(e))) {
            m_tapSeen = true;
            platform::browser::FirstTapAnswered();
        }
}

void BrowserShell::Play(ShellGame& game)
{
    // Everything is saved and the page copies it to the browser's storage at once, since the
    // tab may be closed or killed without another frame: when the page is put away, and when
    // the game ends.
    const auto save = [&game] {
        game.SaveAll();
        platform::browser::SyncStorage();
    };
    platform::browser::OnPageHidden(save);
    // The page drives the frames and the game lives as long as the page.
    platform::browser::RunFrames([this, &game, save] {
        // A pause of the page begun since the last frame lets go of what the player held, and
        // the game goes on from where it stood.
        const platform::browser::PagePause pause = platform::browser::Pause();
        game.Hold(pause.paused, pause.count != m_pagePauses);
        m_pagePauses = pause.count;
        game.RunFrame();
        const platform::Clock& clock = game.GameClock();
        platform::browser::ShowClock(clock.FrameCount(), clock.StepCount(), clock.Seconds());
        if (!m_pageShown) {
            m_pageShown = true;
            platform::browser::ShowFirstScreen();
        }
        // A page cannot close its tab: the game saves everything and stops, and the page says
        // that the tab can be closed.
        if (game.QuitRequested()) {
            save();
            platform::browser::EndGame();
        }
    });
}

}

std::unique_ptr<ProgramShell> CreateProgramShell(const Options& options)
{
    return std::make_unique<BrowserShell>(!options.scenario.empty());
}

}
