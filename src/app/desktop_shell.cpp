#include "app/program_shell.h"

#include "platform/core/clock.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>

namespace app {
namespace {

std::int64_t NowNs()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

// A process of its own on a desktop: the program's loop runs the frames, and the files on the
// disk are the game's storage.
class DesktopShell final : public ProgramShell
{
public:
    explicit DesktopShell(const Options& options) : m_options(options) {}

    std::vector<std::string> SettingsOverlays() const override { return {}; }
    std::vector<std::string> LateSounds() const override { return {}; }
    void Join(GameServices&, platform::Log&) override {}
    void Heard(const std::vector<platform::InputEvent>&) override {}
    void Play(ShellGame& game) override;
    void Closed() override {}

private:
    Options m_options;
};

void DesktopShell::Play(ShellGame& game)
{
    std::int64_t frames = 0;
    while (!game.QuitRequested() && !game.Interrupted()) {
        const std::int64_t start = NowNs();
        game.RunFrame();
        ++frames;
        if (m_options.frames && frames >= *m_options.frames)
            break;
        if (m_options.timeStart && game.Interactive()) {
            std::printf("dragrace: interactive after %d frames\n", static_cast<int>(frames));
            std::fflush(stdout);
            break;
        }
        if (!m_options.headless) {
            // Sleep off what is left of the frame the game asked for.
            const std::int64_t frameNs = 1000000000LL / game.GameClock().TargetFrameRate();
            const std::int64_t left = frameNs - (NowNs() - start);
            if (left > 1000000)
                std::this_thread::sleep_for(std::chrono::nanoseconds(left - 500000));
        }
    }
}

}

std::unique_ptr<ProgramShell> CreateProgramShell(const Options& options)
{
    return std::make_unique<DesktopShell>(options);
}

}
