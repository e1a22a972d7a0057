#pragma once

// The garage as the program runs it, for the garage's tests: the headless game (HeadlessGame)
// started in the garage.

#include "garage/main_menu.h"
#include "headless_game.h"
#include "platform/audio/audio_components.h"
#include "platform/store/profile_store.h"
#include "platform/ui/widgets.h"
#include "profile/keys.h"

#include <filesystem>
#include <functional>
#include <string>

namespace testsupport {

namespace fs = std::filesystem;

// The garage as the program runs it, with a profile file of its own that `prepare` may fill
// before the garage starts.
class GarageGame : public HeadlessGame
{
public:
    explicit GarageGame(const std::function<void(platform::ProfileStore&)>& prepare = {})
        : HeadlessGame("garage", prepare)
    {
        // The start routine waits 0.01 s before it sets the menu up, and the panels follow the
        // flags on the next fixed step.
        if (started)
            Frames(3);
    }

    // At 60 frames per second any two frames hold at least one fixed step of 0.02 s.
    void Steps(int n) { Frames(n * 2); }

    garage::main_menu& Menu() { return *World().FindByPath("main_menu")->Get<garage::main_menu>(); }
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
};

}
