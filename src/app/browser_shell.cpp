#include "app/program_shell.h"

#include "app/services.h"
#include "platform/content/content.h"
#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/core/world.h"
#include "platform/web/browser.h"

#include <cstdint>

namespace app {
namespace {

// The page around the game in a web browser: the page drives the frames and may pause them,
// the profile's folder is copied to the browser's storage, the songs arrive after the start,
// and a page cannot close its own tab.
class BrowserShell final : public ProgramShell
{
public:
    // A page has no advert network, and the house cards would cover the page: no adverts.
    std::vector<std::string> SettingsOverlays() const override { return {"settings_web.json"}; }
    std::vector<std::string> LateSounds() const override { return platform::browser::LateFiles(); }
    void Join(GameServices& services, platform::Log& log) override;
    void Heard(const std::vector<platform::InputEvent>& events) override;
    void Play(ShellGame& game) override;
    // The page keeps the closed file: closing removes SQLite's logs, which a copy taken before
    // would miss.
    void Closed() override { platform::browser::SyncStorage(); }

private:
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
    // The page loads the songs once the first screen answers.
    platform::ContentLoader& loader = services.Loader();
    loader.ExpectLater(LateSounds());
    platform::browser::OnFileArrived([&loader, &log](const std::string& path) {
        platform::ContentProblems problems;
        if (!loader.SoundArrived(path, problems))
            for (const std::string& line : problems.lines)
                log.Error(line);
    });
    // A phone's browser: the game is played with the fingers, and no keyboard is explained.
    services.GetInput().SetTouchDevice(platform::browser::TouchScreen());
    platform::browser::ResumeSoundOnFirstTap();
    m_storageSync = std::make_unique<platform::browser::StorageSync>(services.Store());
    services.World().AddSystem(*m_storageSync);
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

std::unique_ptr<ProgramShell> CreateProgramShell(const Options&)
{
    return std::make_unique<BrowserShell>();
}

}
