// The lobby of a local race: the stake, the other device's address, and the garage's reactions
// to the connection events the transport delivers.
#include "garage/main_menu.h"

#include "platform/content/scene_manager.h"
#include "platform/core/world.h"
#include "platform/store/profile_store.h"
#include "platform/ui/widgets.h"
#include "profile/keys.h"
#include "profile/rules.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace garage {
namespace {

// The race scene of a networked race.
const std::string kNetworkRace = "race_1";
// The status line where no race can be linked: in a browser, or a desktop game without its
// network.
constexpr const char* kNoLocalRaces = "Local races need the desktop game";

// Rounded to a whole number and written without decimals: 250.4 is "250", 250.5 "251".
std::string WholeNumber(float value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.0f", static_cast<double>(std::round(value)));
    return std::string(text) == "-0" ? "0" : text;
}

// Toward zero, within the range a profile integer holds.
int Truncated(float value)
{
    const double t = std::trunc(static_cast<double>(value));
    if (t <= std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    if (t >= std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    return static_cast<int>(t);
}

// Characters, not bytes, of a UTF-8 text.
std::size_t Characters(const std::string& text)
{
    std::size_t n = 0;
    for (const char c : text)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return n;
}

}

void main_menu::GoLocalRace()
{
    platform::ProfileStore& store = GetWorld().Store();
    SetMode(Mode::LocalRace);
    if (ip_connect) {
        // Filling the field counts as an edit: joining right away uses the address shown.
        ip_connect->SetTextWithoutNotify(store.GetString(profile::kLastIP));
        ip = ip_connect->text;
    }
    const int stake = store.GetInt(profile::kBet);
    if (Bet)
        Bet->text = std::to_string(stake) + "$";
    if (bet_slider) {
        bet_slider->SetValueWithoutNotify(static_cast<float>(stake));
        // The knob stops at the balance: a stake past it would be refused.
        bet_slider->playerMax = static_cast<float>(store.GetInt(profile::kCash));
    }
    auto* transport = GetWorld().FindService<platform::Transport>();
    if (transport && YourIP)
        if (const std::string own = transport->OwnAddress(); !own.empty())
            YourIP->text = "Your IP: " + own;
    // Without a link the tab says so and offers nothing that needs one.
    const bool linkable = transport && transport->Available();
    for (const platform::ObjectRef& control : link_controls)
        if (control)
            control->SetActive(linkable);
    if (!linkable && State)
        State->text = kNoLocalRaces;
    Ready = false;
    Click1();
}

void main_menu::SetBet(float bet)
{
    platform::ProfileStore& store = GetWorld().Store();
    if (!(static_cast<double>(store.GetInt(profile::kCash)) >= static_cast<double>(bet)))
        return;
    store.SetInt(profile::kBet, Truncated(bet));
    if (Bet)
        Bet->text = WholeNumber(bet) + "$";
}

void main_menu::SetIP(std::string str)
{
    ip = str;
    GetWorld().Store().SetString(profile::kLastIP, str);
    // The complaint was about the address as it was: an edited one has not been tried yet.
    if (State && !m_addressComplaint.empty() && State->text == m_addressComplaint)
        State->text.clear();
    m_addressComplaint.clear();
}

void main_menu::StartLobby() {}

void main_menu::HostRace()
{
    platform::Transport* transport = GetWorld().FindService<platform::Transport>();
    // Hosting that starts is heard as HostingStarted, which takes the garage to the race.
    if (transport && !transport->Host(transport->RacePort()) && State)
        State->text = transport->LastError();
}

void main_menu::JoinLobby()
{
    m_addressComplaint.clear();
    if (State)
        State->text = Characters(ip) < 5 ? "IP is invalid!" : "Joining...";
    if (Characters(ip) < 5) {
        m_addressComplaint = "IP is invalid!";
        return;
    }
    platform::Transport* transport = GetWorld().FindService<platform::Transport>();
    // The outcome comes as an event; an address that is none is refused at once.
    if (transport && !transport->Join(ip, transport->RacePort()) && State) {
        State->text = transport->LastError();
        m_addressComplaint = State->text;
    }
}

void main_menu::OnConnectionEvent(platform::ConnectionEvent event)
{
    switch (event) {
    case platform::ConnectionEvent::HostingStarted:
        OnHostingStarted();
        break;
    case platform::ConnectionEvent::PlayerJoined:
        OnPlayerJoined();
        break;
    case platform::ConnectionEvent::ConnectedToHost:
        OnConnectedToHost();
        break;
    case platform::ConnectionEvent::PlayerLeft:
        OnPlayerLeft();
        break;
    case platform::ConnectionEvent::ConnectionLost:
        OnConnectionLost();
        break;
    case platform::ConnectionEvent::Refused:
        // The host has another version: the join came to nothing, as when it is lost.
        OnConnectionLost();
        break;
    }
}

void main_menu::OnHostingStarted()
{
    GetWorld().Store().SetInt(profile::kNetwork, 1);
    ShowLoadingScreen();
    GetWorld().Service<platform::SceneManager>().LoadInBackground(kNetworkRace);
}

void main_menu::OnPlayerJoined()
{
    if (State)
        State->text = "Player Joined!";
    RemoveCar();
    GetWorld().Store().SetInt(profile::kNetwork, 1);
    ShowLoadingScreen();
    GetWorld().Service<platform::SceneManager>().LoadInBackground(kNetworkRace);
}

void main_menu::OnConnectedToHost()
{
    if (LocalRaceLobby)
        LocalRaceLobby->SetActive(true);
    if (State)
        State->text = "Joined!";
    if (YourIP)
        YourIP->text.clear();
    RemoveCar();
    GetWorld().Store().SetInt(profile::kNetwork, 1);
    ShowLoadingScreen();
    GetWorld().Service<platform::SceneManager>().Load(kNetworkRace);
}

void main_menu::OnPlayerLeft()
{
    if (State)
        State->text = "Player Leaved!";
}

void main_menu::PayPendingBet()
{
    platform::ProfileStore& store = GetWorld().Store();
    const int owed = store.GetInt(profile::kPendingBet);
    if (owed == 0)
        return;
    // Both in this frame, which the profile keeps whole: paid once, never twice.
    store.SetInt(profile::kCash, profile::AddCash(store.GetInt(profile::kCash), owed));
    store.SetInt(profile::kPendingBet, 0);
}

void main_menu::OnConnectionLost()
{
    if (LocalRaceLobby)
        LocalRaceLobby->SetActive(false);
    // Why: nobody answered, the host went, or it has another version of the game.
    const auto* transport = GetWorld().FindService<platform::Transport>();
    if (State && transport && !transport->LastError().empty())
        State->text = transport->LastError();
}

}
