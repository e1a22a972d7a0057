#pragma once

// The garage as the program runs it, for the garage's tests: the app over the game's own
// content, headless, with a profile and a settings file of its own.

#include "app/app.h"
#include "app/command_line.h"
#include "garage/main_menu.h"
#include "platform/audio/audio_components.h"
#include "platform/core/log.h"
#include "platform/core/world.h"
#include "platform/store/profile_store.h"
#include "platform/ui/widgets.h"
#include "profile/keys.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace testsupport {

namespace fs = std::filesystem;

// A folder of its own under the system's temporary folder, removed with everything in it.
class TempFolder
{
public:
    TempFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "dragrace_garage_XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            ADD_FAILURE() << "cannot make a temporary folder";
            std::abort();
        }
        m_path = pattern;
    }
    ~TempFolder() { fs::remove_all(m_path); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

// The garage as the program runs it: the app over the game's own content, headless, with a
// profile file of its own that `prepare` may fill before the garage starts.
class GarageGame
{
public:
    explicit GarageGame(const std::function<void(platform::ProfileStore&)>& prepare = {})
    {
        app::Options options;
        options.headless = true;
        options.scene = "garage";
        options.profile = (folder.Path() / "profile.db").string();
        // The player's own settings stay out of it.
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
        // The start routine waits 0.01 s before it sets the menu up, and the panels follow the
        // flags on the next fixed step.
        if (started)
            Frames(3);
    }

    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
            app->RunFrame();
    }
    // At 60 frames per second any two frames hold at least one fixed step of 0.02 s.
    void Steps(int n) { Frames(n * 2); }

    platform::World& World() { return app->GetWorld(); }
    platform::ProfileStore& Store() { return app->Store(); }
    garage::main_menu& Menu() { return *World().FindByPath("main_menu")->Get<garage::main_menu>(); }
    platform::Object& At(const std::string& path)
    {
        platform::Object* o = World().FindByPath(path);
        if (!o) {
            ADD_FAILURE() << "the garage has no object at " << path;
            std::abort();
        }
        return *o;
    }
    std::string Text(const std::string& path) { return At(path).Get<platform::Label>()->text; }
    bool Shown(const std::string& path) { return At(path).Active(); }
    // The object's name of the car on the stand, "" when there is none.
    std::string CarName()
    {
        platform::Object* c = Menu().car.Get();
        return c ? c->Name() : "";
    }
    int Cash() { return Store().GetInt(profile::kCash); }
    platform::AudioSource& Clicks() { return *At("main_menu").Get<platform::AudioSource>(); }
    std::string ClipPlaying()
    {
        platform::AudioSource& s = Clicks();
        return s.IsPlaying() && s.clip ? s.clip->source : "";
    }
    bool LogHas(const std::string& text)
    {
        for (const std::string& line : app->GetLog().Lines())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    TempFolder folder;
    std::unique_ptr<app::App> app;
    bool started = false;
};

}
