// The drag club: the world's top ten of the car on the stand and the player's own best, a RACE
// control beside each entry that downloads that pass and races it as the opponent, and the
// club's two settings (its address and whether the player's best passes are sent). Nothing
// here waits for the network: the panel shows a spinner while the club is asked.
#include "garage/garage_text.h"
#include "garage/main_menu.h"

#include "platform/content/scene_manager.h"
#include "platform/content/settings.h"
#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/core/web_address.h"
#include "platform/core/world.h"
#include "platform/ui/widgets.h"
#include "race/club.h"

#include <string>

namespace garage {
namespace {

// The spinner's turn, degrees a second (clockwise).
constexpr float kSpinDegreesPerSecond = -300.0f;
// Seconds after the last edit of the address before the club is asked.
constexpr double kAskAfterTypingSeconds = 1.0;

// ShowClub runs again on nearly every FollowClub call, so a label is touched only when its text
// really changes. An unset label is skipped.
void Write(const platform::Ref<platform::Label>& label, const std::string& text)
{
    if (label && label->text != text)
        label->text = text;
}

// Like Write, leaves the object alone when it is already in the wanted state.
void Show(const platform::ObjectRef& o, bool shown)
{
    if (o && o->ActiveSelf() != shown)
        o->SetActive(shown);
}

// "12.345 s  182 km/h".
std::string EntryLine(const platform::ClubEntry& e, std::string_view units)
{
    return ThreeDecimals(e.time) + " s   " + RoadSpeed(e.trap, units);
}

}

void main_menu::OpenClub()
{
    auto* club = GetWorld().FindService<race::Club>();
    // Asked before ShowClub below, so the panel's first drawing already reflects the new request.
    if (club && car)
        club->AskBoard(car->Name());
    // Forgets a download or a delayed request left from an earlier visit; a negative m_clubAskAt
    // means that no request is due.
    m_clubDownload = false;
    m_clubAskAt = -1.0;
    // Filled without notifying, so that showing the stored address does not count as the player
    // editing it.
    if (m_layout.club.address)
        m_layout.club.address->SetTextWithoutNotify(
            GetWorld().Service<platform::Settings>().Values().clubAddress);
    SetMode(Mode::Club);
    ShowClub();
    Tone1();
}

// Redraws the whole panel from the club's present state and the settings. It sends no request, so
// it can be called after any change.
void main_menu::ShowClub()
{
    platform::World& world = GetWorld();
    const ClubLayout& l = m_layout.club;
    const auto* club = world.FindService<race::Club>();
    const platform::SettingsValues& settings = world.Service<platform::Settings>().Values();
    // Written before the test for the club, so the setting is shown even without that service.
    Write(l.sendCaption, std::string("SEND MY BEST PASSES: ") + (settings.clubSend ? "ON" : "OFF"));
    if (!club)
        return;
    const race::Club::Board& board = club->GetBoard();
    Write(l.title, "CLUB: " + UpperCase(board.car) + " TOP 10");
    const bool ready = board.state == race::Club::State::Ready;
    const bool waiting = board.state == race::Club::State::Waiting || m_clubDownload;
    for (std::size_t i = 0; i < l.rows.size(); ++i) {
        const ClubRow& row = l.rows[i];
        // Rows show only for a ready board, so no old entries stand there while a new one is
        // awaited. With three entries the first three rows show and the rest are hidden.
        const bool shown = ready && i < board.top.size();
        Show(row.object, shown);
        if (!shown)
            continue;
        const platform::ClubEntry& e = board.top[i];
        Write(row.rank, std::to_string(e.rank));
        Write(row.name, e.name);
        Write(row.time, EntryLine(e, settings.speedUnits));
        Show(row.mine, board.mine && board.mine->id == e.id);
        // The RACE controls go away during a download, as RaceClubEntry would refuse another one
        // then.
        Show(row.race, !m_clubDownload);
    }
    Show(l.spinner, waiting);
    std::string status;
    switch (board.state) {
    case race::Club::State::NoAddress:
        status = "No club yet: type the club's address below (http://...)";
        break;
    case race::Club::State::Waiting:
        break;
    case race::Club::State::Unreachable:
        status = "The club cannot be reached";
        break;
    case race::Club::State::Ready:
        if (board.top.empty())
            status = "Nobody has a pass with this car yet";
        break;
    }
    if (m_clubDownload && club->DownloadState() == race::Club::Download::Failed)
        status = "The club cannot be reached";
    Write(l.status, status);
    // Stays empty until the board is ready, which also wipes the line of the board before.
    std::string mine;
    if (ready)
        mine = board.mine ? "YOUR BEST: #" + std::to_string(board.mine->rank) + "   " +
                                EntryLine(*board.mine, settings.speedUnits)
                          : "YOUR BEST: no pass of yours on this board";
    Write(l.mine, mine);
}

// Carries the panel forward as time passes: turns the spinner, sends a delayed request when it is
// due, starts the race once a download is ready, and otherwise redraws.
void main_menu::FollowClub()
{
    const ClubLayout& l = m_layout.club;
    const platform::Clock& clock = GetWorld().GetClock();
    if (l.spinner && l.spinner->ActiveSelf()) {
        // Scaling by the frame's length keeps the speed the same at any frame rate: a frame of
        // 0.02 s turns the spinner by -6 degrees.
        const auto dt = static_cast<float>(platform::TicksToSeconds(clock.FrameDelta()));
        l.spinner->SetLocalRotation(l.spinner->LocalRotation() + kSpinDegreesPerSecond * dt);
    }
    auto* club = GetWorld().FindService<race::Club>();
    // Without a car the request stays due and goes out once there is one. The time is cleared
    // before asking, so each delay leads to one request.
    if (club && car && m_clubAskAt >= 0.0 && clock.Seconds() >= m_clubAskAt) {
        m_clubAskAt = -1.0;
        club->AskBoard(car->Name());
    }
    if (club && m_clubDownload && club->DownloadState() == race::Club::Download::Ready) {
        // Cleared at once, so that one download prepares one race and the next call does not come
        // back here.
        m_clubDownload = false;
        auto& scenes = GetWorld().Service<platform::SceneManager>();
        const std::string scene = club->PrepareRace();
        // A scene missing from the list cannot be loaded; the player then stays on the panel and
        // the log names the scene.
        if (scenes.IndexOf(scene) >= 0) {
            ShowLoadingScreen();
            scenes.LoadInBackground(scene);
            // Leaves without ShowClub, since the loading screen has taken over.
            return;
        }
        GetWorld().GetLog().Warn("the club's pass races on \"" + scene +
                                 "\", which is no scene of the list");
    }
    ShowClub();
}

// `n` counts from 1 as the ranks on the panel do, so 1 fetches top[0]. A number outside the board,
// a board that is not ready or a download in progress makes the call do nothing, without even a
// click.
void main_menu::RaceClubEntry(int n)
{
    auto* club = GetWorld().FindService<race::Club>();
    if (!club || m_clubDownload || club->GetBoard().state != race::Club::State::Ready)
        return;
    const auto& top = club->GetBoard().top;
    if (n < 1 || n > static_cast<int>(top.size()))
        return;
    Click1();
    // Set before ShowClub, so the spinner appears and the RACE controls vanish at once.
    m_clubDownload = true;
    club->FetchPass(top[static_cast<std::size_t>(n - 1)].id);
    ShowClub();
}

void main_menu::ToggleClubSend()
{
    // Changed through Settings, where ShowClub then reads the new value for the caption.
    GetWorld().Service<platform::Settings>().Change(
        [](platform::SettingsValues& v) { v.clubSend = !v.clubSend; });
    Click1();
    ShowClub();
}

void main_menu::SetClubAddress(std::string address)
{
    // A half-typed address is ignored and the stored one kept; an empty one is accepted and clears
    // the setting.
    if (!address.empty() && !platform::IsWebAddress(address))
        return;
    platform::Settings& settings = GetWorld().Service<platform::Settings>();
    // An unchanged address must not restart the delay. Each real change does: edits at 5.0 s and
    // 5.6 s lead to a single request at 6.6 s.
    if (settings.Values().clubAddress == address)
        return;
    settings.Change([&address](platform::SettingsValues& v) { v.clubAddress = address; });
    // The board is asked for once the typing rests, not at every letter.
    m_clubAskAt = GetWorld().GetClock().Seconds() + kAskAfterTypingSeconds;
}

}
