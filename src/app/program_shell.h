#pragma once

#include "app/command_line.h"
#include "platform/input/input.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {
class Clock;
class Log;
}

namespace app {

class GameServices;

/// The game as the program's shell plays it, one frame at a time.
class ShellGame
{
public:
    /// Runs one whole frame (App::RunFrame).
    virtual void RunFrame() = 0;
    /// The shell holds the game still from the next frame on, or lets it go on: a held game's
    /// frames pass no game time, run and draw nothing, and do not hear the player. `anew`: a
    /// hold began since the last frame (it may have ended already); what the player held is let
    /// go and the time of the hold is not owed.
    virtual void Hold(bool held, bool anew) = 0;
    /// The player or the system closed the window, or the game asked to quit.
    virtual bool QuitRequested() const = 0;
    /// SIGINT or SIGTERM has asked the game to stop.
    virtual bool Interrupted() const = 0;
    /// The screen after boot has a control the player can press (for --time-start).
    virtual bool Interactive() const = 0;
    /// Saves the profile and the settings for good.
    virtual void SaveAll() = 0;
    virtual const platform::Clock& GameClock() const = 0;

protected:
    ~ShellGame() = default;
};

/// What differs between the programs the game runs in, a desktop process or a browser's page:
/// the shipped settings, how the frames come, what hears the game's storage and its end.
class ProgramShell
{
public:
    virtual ~ProgramShell() = default;

    /// The shipped settings files this program reads over content/settings.json, in order.
    virtual std::vector<std::string> SettingsOverlays() const = 0;
    /// The content paths of the sounds that reach this program after it starts (a page's
    /// songs); none on a desktop.
    virtual std::vector<std::string> LateSounds() const = 0;
    /// Joins the game's wired services before the first scene is checked and loaded. `log` is
    /// the game's, and outlives the shell.
    virtual void Join(GameServices& services, platform::Log& log) = 0;
    /// Hears a frame's events before the game does.
    virtual void Heard(const std::vector<platform::InputEvent>& events) = 0;
    /// Plays `game` until it ends: on a desktop, returns once the player quits (or --frames
    /// runs out, or the first screen answers for --time-start, or a signal stops it); a page
    /// drives the frames itself and never returns.
    virtual void Play(ShellGame& game) = 0;
    /// The game's services are gone: the profile's file is closed and the settings are saved.
    virtual void Closed() = 0;
};

/// The shell of this build: the desktop's, or the browser page's in the web build.
std::unique_ptr<ProgramShell> CreateProgramShell(const Options& options);

}
