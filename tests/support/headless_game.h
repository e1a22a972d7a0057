#pragma once

// The game as the program runs it, for the tests that play it whole: the app over the game's
// own content, headless, with a profile and a settings file of its own in a temporary folder.

#include "app/app.h"
#include "app/command_line.h"
#include "app/scenario.h"
#include "platform/core/log.h"
#include "platform/core/world.h"
#include "platform/store/profile_store.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

/// The app started headless in `scene` over the game's own content, its log quiet (its lines
/// kept for the test), with a profile file and a settings file in `folder`: the player's own
/// stay out of it. `prepare` may fill the profile before the game starts; `seed` fixes the
/// game's random source. A game that did not start says so in `started`.
class HeadlessGame
{
public:
    explicit HeadlessGame(const std::string& scene,
                          const std::function<void(platform::ProfileStore&)>& prepare = {},
                          std::optional<std::uint64_t> seed = {})
        : folder("dragrace_" + scene)
    {
        app::Options options;
        options.headless = true;
        options.scene = scene;
        options.seed = seed;
        options.profile = (folder.Path() / "profile.db").string();
        options.settings = (folder.Path() / "settings.json").string();
        if (prepare) {
            platform::Log quiet;
            quiet.SetQuiet(true);
            auto store = platform::ProfileStore::Open(options.profile, quiet);
            prepare(*store);
            store->Flush();
        }
        app = std::make_unique<app::App>(options);
        app->GetLog().SetQuiet(true);
        started = app->Start();
    }
    HeadlessGame(const HeadlessGame&) = delete;
    HeadlessGame& operator=(const HeadlessGame&) = delete;

    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
            app->RunFrame();
    }

    platform::World& World() { return app->GetWorld(); }
    platform::ProfileStore& Store() { return app->Store(); }

    /// The object at `path`; a test cannot go on without it.
    platform::Object& At(const std::string& path)
    {
        platform::Object* o = World().FindByPath(path);
        if (!o) {
            ADD_FAILURE() << "the game has no object at " << path;
            std::abort();
        }
        return *o;
    }

    /// Runs `script` as the file `file` and returns what it printed; a failed command fails the
    /// test with the runner's line.
    std::string Run(const std::string& script, const std::string& file = "test.scenario")
    {
        app::Scenario scenario;
        std::vector<std::string> errors;
        if (!app::ParseScenario(script, file, scenario, errors)) {
            ADD_FAILURE() << errors.front();
            return "";
        }
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(app::RunScenario(scenario, *app, out, err), app::kScenarioPassed) << err.str();
        return out.str();
    }

    /// Every line the game has logged, one a line.
    std::string LogText() const
    {
        std::string text;
        for (const std::string& line : app->GetLog().Lines())
            text += line + "\n";
        return text;
    }
    bool LogHas(const std::string& text) const { return LogText().find(text) != std::string::npos; }

    /// The profile and the settings; removed with the game's files after the game has gone.
    TempFolder folder;
    std::unique_ptr<app::App> app;
    bool started = false;
};

}
