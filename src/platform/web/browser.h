#pragma once

#include "platform/content/content.h"
#include "platform/core/world.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

class ProfileStore;

/// The page around the game in a web browser (shell.html holds the page's side). Only the web
/// build has this room.
namespace browser {

/// Calls `frame` once per animation frame of the page from now on, and returns to the page at
/// once: a page cannot block in a loop of its own. The game runs until the page closes.
void RunFrames(std::function<void()> frame);

/// Whether the page pauses the game now: its "Turn your phone" card covers the game, or the
/// page is hidden (and gets no frames). `count` counts the pauses begun since the page loaded,
/// so that a pause that began and ended between two frames is seen too.
struct PagePause
{
    bool paused = false;
    std::uint32_t count = 0;
};
PagePause Pause();

/// Shows the page the game's clock after a frame: the page keeps it when it asks
/// (Module.dragraceClocks), as its test does.
void ShowClock(std::int64_t frames, std::int64_t steps, double seconds);

/// Tells the page that the first screen is up and answers taps: the loading bar goes, and the
/// files that come after the start (the songs) begin to load.
void ShowFirstScreen();

/// The files the page loads after the first screen ("sounds/song_1.wav", "art/env/stands.svg"
/// with its size), from the page's list, in the order the page fetches them.
std::vector<LateFile> LateFiles();
/// Calls `arrived` with the content path of each such file, once it is in the page's file
/// system.
void OnFileArrived(std::function<void(const std::string&)> arrived);

/// True when the page's device has a touch screen (a phone, a tablet) and no finer pointer.
bool TouchScreen();

/// Calls `save` when the page is put away: it turns hidden, is left, or is frozen. A phone may
/// close or kill a hidden tab without handing it another frame, so what the game keeps must
/// reach the browser's storage then.
void OnPageHidden(std::function<void()> save);

/// Tells the page that the game has seen the player's first tap or click.
void FirstTapAnswered();

/// Browsers start sound only after a gesture of the player: resumes the game's sound at the
/// first tap, click or key.
void ResumeSoundOnFirstTap();

/// The game has ended (the garage's exit control), and a page cannot close its own tab: stops
/// the frames and the sound, and the page shows its closing card, which says that the game is
/// saved and the tab can be closed, and offers to play again (a reload). Call once the profile
/// and the settings are saved and their copy to the browser's storage is asked for.
void EndGame();

/// Offers the file at `path` in the page's file system to the player as a download, under
/// its own name.
void OfferDownload(const std::string& path);

/// Opens the page's file picker for a file of the types in `accept` (".json"). The browser
/// opens one only in answer to a gesture of the player: call it while the player's tap that
/// asked for it is fresh (the frame that heard it). Once the player has chosen a file, the page
/// copies its first `mostBytes` into the page's file system and calls `picked` with that
/// copy's path and the file's name as the player saw it (a longer file is cut there: a reader
/// that allows one byte less still finds it too long). A player who closes the picker without
/// a choice is not heard of.
void PickFile(const std::string& accept, std::size_t mostBytes,
              std::function<void(const std::string& path, const std::string& name)> picked);

/// Asks the page to copy the profile folder to the browser's storage now (after the store has
/// closed its file, which removes SQLite's log files).
void SyncStorage();

/// Keeps the browser's storage (IndexedDB, mounted over the profile folder by the page) up to
/// date: at the end of a frame in which the store's writer has changed the profile's files, it
/// asks the page to copy them there. A copy still running is followed by one more when it ends.
class StorageSync final : public WorldSystem
{
public:
    explicit StorageSync(const ProfileStore& store) : m_store(store) {}

    void EndFrame() override;

private:
    const ProfileStore& m_store;
    std::uint64_t m_synced = 0;
};

}
}
