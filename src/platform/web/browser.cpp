#include "platform/web/browser.h"

#include "platform/store/profile_store.h"

#include <emscripten.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <utility>

namespace {

std::function<void()>& Frame()
{
    static std::function<void()> frame;
    return frame;
}

// The page keeps the time of each frame's work when it asks (Module.dragraceFrameMs).
EM_JS(void, PageFrameTime, (double ms), {
    if (Module.dragraceFrameMs)
        Module.dragraceFrameMs.push(ms);
});

// The page's pause (shell.html): whether it pauses the game, and how many pauses began.
EM_JS(int, PagePaused, (), { return Module.dragracePause.paused ? 1 : 0; });
EM_JS(int, PagePauses, (), { return Module.dragracePause.count; });

EM_JS(void, PageClock, (double frames, double steps, double seconds), {
    if (Module.dragraceClocks)
        Module.dragraceClocks.push({frames : frames, steps : steps, seconds : seconds});
});

void CallFrame()
{
    const double start = emscripten_get_now();
    Frame()();
    PageFrameTime(emscripten_get_now() - start);
}

std::function<void(const std::string&)>& Arrived()
{
    static std::function<void(const std::string&)> arrived;
    return arrived;
}

std::function<void()>& Hidden()
{
    static std::function<void()> hidden;
    return hidden;
}

// The page's side of each of these is in shell.html.
EM_JS(void, PageSyncStorage, (), { Module.dragraceSyncStorage(); });
EM_JS(void, PageFirstScreen, (), { Module.dragraceFirstScreen(); });
EM_JS(void, PageFirstTap, (), { Module.dragraceFirstTap(); });
EM_JS(void, PageGameEnded, (), { Module.dragraceGameEnded(); });

EM_JS(int, PageTouchScreen, (),
      { return window.matchMedia('(pointer: coarse)').matches && navigator.maxTouchPoints > 0; });

EM_JS(void, PageResumeSound, (), { Module.dragraceResumeSoundOnFirstTap(); });

EM_JS(void, PageOfferDownload, (const char* path),
      { Module.dragraceOfferDownload(UTF8ToString(path)); });
EM_JS(void, PagePickFile, (const char* accept, double mostBytes),
      { Module.dragracePickFile(UTF8ToString(accept), mostBytes); });

std::function<void(const std::string&, const std::string&)>& Picked()
{
    static std::function<void(const std::string&, const std::string&)> picked;
    return picked;
}

}

// The page calls this when it has written a late file into the file system.
extern "C" EMSCRIPTEN_KEEPALIVE void DragraceFileArrived(const char* path)
{
    if (Arrived())
        Arrived()(path);
}

// The page calls this with the copy of the file the player chose in its picker.
extern "C" EMSCRIPTEN_KEEPALIVE void DragraceFilePicked(const char* path, const char* name)
{
    if (Picked())
        Picked()(path, name);
}

// The page calls this when it is hidden, left or frozen.
extern "C" EMSCRIPTEN_KEEPALIVE void DragracePageHidden()
{
    if (Hidden())
        Hidden()();
}

namespace platform::browser {

std::vector<LateFile> LateFiles()
{
    // A line a file: its content path, and for an image its width and height, tab-separated.
    std::vector<LateFile> files;
    std::ifstream list("/late.txt");
    for (std::string line; std::getline(list, line);) {
        std::istringstream fields(line);
        LateFile file;
        if (std::getline(fields, file.path, '\t') && !file.path.empty()) {
            fields >> file.width >> file.height;
            files.push_back(std::move(file));
        }
    }
    return files;
}

void OnFileArrived(std::function<void(const std::string&)> arrived)
{
    Arrived() = std::move(arrived);
}

void RunFrames(std::function<void()> frame)
{
    Frame() = std::move(frame);
    // 0: the page's own animation frames; true: main() does not return, so what it holds on
    // its stack (the game) stays alive.
    emscripten_set_main_loop(CallFrame, 0, true);
}

PagePause Pause()
{
    return {PagePaused() != 0, static_cast<std::uint32_t>(PagePauses())};
}

void ShowClock(std::int64_t frames, std::int64_t steps, double seconds)
{
    PageClock(static_cast<double>(frames), static_cast<double>(steps), seconds);
}

void ShowFirstScreen()
{
    PageFirstScreen();
}

void OnPageHidden(std::function<void()> save)
{
    Hidden() = std::move(save);
}

bool TouchScreen()
{
    return PageTouchScreen() != 0;
}

void FirstTapAnswered()
{
    PageFirstTap();
}

void ResumeSoundOnFirstTap()
{
    PageResumeSound();
}

void StorageSync::EndFrame()
{
    const std::uint64_t changes = m_store.FileChanges();
    if (changes == m_synced)
        return;
    m_synced = changes;
    PageSyncStorage();
}

void EndGame()
{
    emscripten_cancel_main_loop();
    PageGameEnded();
}

void SyncStorage()
{
    PageSyncStorage();
}

void OfferDownload(const std::string& path)
{
    PageOfferDownload(path.c_str());
}

void PickFile(const std::string& accept, std::size_t mostBytes,
              std::function<void(const std::string& path, const std::string& name)> picked)
{
    Picked() = std::move(picked);
    PagePickFile(accept.c_str(), static_cast<double>(mostBytes));
}

}
