#pragma once

#include "club/pass_check.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace app {
class Replayer;
}

namespace platform {
struct PassData;
}

namespace club {

/// The gearbox settings the shop's sliders give (a larger setting is a shorter gear).
inline constexpr float kLowestGearSetting = 0.4f;
inline constexpr float kHighestGearSetting = 4.0f;

/// Why the pass's set-up is not one the shops can build (an engine stage above the top one or
/// below 0, a gearbox setting beyond the sliders), or empty when it is.
std::string SetupProblem(const platform::PassData& pass);

/// Why the club refuses the pass without replaying it: longer than kLongestPassSeconds of race
/// (by its frames or its claim), a red light claimed, or a set-up the shops cannot build. Empty
/// when it is fit to be replayed.
std::string PassProblem(const platform::PassData& pass);

/// The checker the club runs: the game's pass reader and the game's own race replayed
/// headless (app::Replayer), with its own game for each verifier. The game is wired at the
/// first replay (or `Ready`), so a checker that only reads costs nothing more.
class ReplayChecker final : public PassChecker
{
public:
    /// `contentRoots` as app::Replayer takes them (empty: the game's own content).
    explicit ReplayChecker(std::vector<std::filesystem::path> contentRoots = {});
    ~ReplayChecker() override;

    /// False when the game could not be wired; `Problem` says why.
    bool Ready();
    const std::string& Problem();

    PassReading Read(std::string_view text) const override;
    PassVerdict Replay(std::string_view text, double cpuSeconds) override;

private:
    app::Replayer& Game();

    std::vector<std::filesystem::path> m_contentRoots;
    std::unique_ptr<app::Replayer> m_replayer;
};

}
