/*
 * Connects the settings panel and the keyboard help to the stored settings. The settings object is
 * the single source of truth: a handler changes it first, then the labels are written again from
 * what it holds, so the panel keeps no copy of its own. Changes made in the panel stay in memory
 * until Close saves them, while closing the help records that it was seen and saves at once. Both
 * components poll the keyboard each frame, and the panel asks the help whether it is open before
 * it acts on Escape.
 */
#include "shell/settings_panel.h"

#include "platform/content/registry.h"
#include "platform/content/settings.h"
#include "platform/core/world.h"
#include "platform/input/input.h"
#include "platform/ui/widgets.h"

#include <cmath>
#include <string>

namespace shell {
namespace {

const char* OnOff(bool on)
{
    return on ? "ON" : "OFF";
}

bool IsShown(const platform::ObjectRef& o)
{
    // An unbound reference counts as hidden, so callers need no null test of their own.
    return o && o->ActiveSelf();
}

void ShowPercent(const platform::Ref<platform::Label>& label, float volume)
{
    // Rounds to the nearest whole percent: 0.806 shows as "81%", where cutting off the fraction
    // would give 80.
    if (label)
        label->text = std::to_string(std::lround(volume * 100.0f)) + "%";
}

}

platform::Settings& settings_panel::GetSettings() const
{
    return GetWorld().Service<platform::Settings>();
}

void settings_panel::OnStart()
{
    if (panel)
        panel->SetActive(false);
}

void settings_panel::OnFrame()
{
    auto* input = GetWorld().FindService<platform::Input>();
    if (IsShown(panel) && input && input->KeyDown(platform::Key::Escape) &&
        !(help && help->Shown()))
        Close();
}

void settings_panel::Fill()
{
    // Each control is optional and skipped when unbound. The sliders are set without notice
    // because a notifying set would run handlers such as SetMasterVolume and write the same value
    // back into the settings while they are being shown.
    const platform::SettingsValues& v = GetSettings().Values();
    if (master)
        master->SetValueWithoutNotify(v.masterVolume);
    if (music)
        music->SetValueWithoutNotify(v.musicVolume);
    if (effects)
        effects->SetValueWithoutNotify(v.effectsVolume);
    ShowVolumes(v);
    // Any stored unit other than miles per hour reads as KM/H, which matches the way
    // NextSpeedUnits switches.
    if (units)
        units->text = v.speedUnits == platform::kMilesPerHour ? "MPH" : "KM/H";
    if (adverts)
        adverts->text = OnOff(v.adverts);
    if (fullscreen)
        fullscreen->text = OnOff(v.fullscreen);
    if (bestPass)
        bestPass->text = OnOff(v.raceBestPass);
}

void settings_panel::ShowVolumes(const platform::SettingsValues& v)
{
    ShowPercent(master_value, v.masterVolume);
    ShowPercent(music_value, v.musicVolume);
    ShowPercent(effects_value, v.effectsVolume);
}

void settings_panel::Open()
{
    // Filled before it is shown, so the panel never appears with values from the last time it was
    // open.
    Fill();
    if (panel)
        panel->SetActive(true);
}

void settings_panel::Close()
{
    if (panel)
        panel->SetActive(false);
    GetSettings().Save();
}

void settings_panel::SetMasterVolume(float volume)
{
    platform::Settings& settings = GetSettings();
    // Changes the value in memory only; a dragged slider can call this many times, and the file is
    // written once, in Close. The labels are read back from the settings, so they show what was
    // stored and not the argument. The other two volume handlers work the same way.
    settings.Change([volume](platform::SettingsValues& v) { v.masterVolume = volume; });
    ShowVolumes(settings.Values());
}

void settings_panel::SetMusicVolume(float volume)
{
    platform::Settings& settings = GetSettings();
    settings.Change([volume](platform::SettingsValues& v) { v.musicVolume = volume; });
    ShowVolumes(settings.Values());
}

void settings_panel::SetEffectsVolume(float volume)
{
    platform::Settings& settings = GetSettings();
    settings.Change([volume](platform::SettingsValues& v) { v.effectsVolume = volume; });
    ShowVolumes(settings.Values());
}

void settings_panel::NextSpeedUnits()
{
    // Anything that is not miles per hour becomes miles per hour, so an unknown stored value is
    // back on a known unit after one press.
    GetSettings().Change([](platform::SettingsValues& v) {
        v.speedUnits = v.speedUnits == platform::kMilesPerHour ? platform::kKilometresPerHour
                                                               : platform::kMilesPerHour;
    });
    Fill();
}

void settings_panel::ToggleBestPass()
{
    GetSettings().Change([](platform::SettingsValues& v) { v.raceBestPass = !v.raceBestPass; });
    Fill();
}

void settings_panel::ToggleAdverts()
{
    GetSettings().Change([](platform::SettingsValues& v) { v.adverts = !v.adverts; });
    Fill();
}

void settings_panel::ToggleFullscreen()
{
    GetSettings().Change([](platform::SettingsValues& v) { v.fullscreen = !v.fullscreen; });
    Fill();
}

void keyboard_help::OnStart()
{
    const auto* input = GetWorld().FindService<platform::Input>();
    const bool first = !GetWorld().Service<platform::Settings>().Values().keyboardHelpSeen;
    // A phone has no keyboard to explain.
    const bool desktop = input && !input->IsTouchDevice();
    // Sets the panel either way, so its state in the scene does not matter. Without an input
    // service `desktop` is false and the help stays hidden.
    if (panel)
        panel->SetActive(first && desktop);
}

void keyboard_help::OnFrame()
{
    auto* input = GetWorld().FindService<platform::Input>();
    using platform::Key;
    if (Shown() && input &&
        (input->KeyDown(Key::Escape) || input->KeyDown(Key::Return) || input->KeyDown(Key::Space)))
        Close();
}

bool keyboard_help::Shown() const
{
    return IsShown(panel);
}

void keyboard_help::Show()
{
    if (panel)
        panel->SetActive(true);
}

void keyboard_help::Close()
{
    if (panel)
        panel->SetActive(false);
    // Runs on every close, also when the player opened the help by hand. Saved here because the
    // help can be closed without the settings panel, whose own Close would otherwise write the
    // file.
    platform::Settings& settings = GetWorld().Service<platform::Settings>();
    settings.Change([](platform::SettingsValues& v) { v.keyboardHelpSeen = true; });
    settings.Save();
}

void RegisterSettingsComponents(platform::ComponentRegistry& registry)
{
    // The strings are the names content binds by, so renaming a member must leave them alone. Only
    // the panel itself is required; Fill and ShowPercent test the rest.
    registry.Register<settings_panel>("settings_panel")
        .Field("panel", &settings_panel::panel)
        .Required()
        .Field("master", &settings_panel::master)
        .Field("music", &settings_panel::music)
        .Field("effects", &settings_panel::effects)
        .Field("master_value", &settings_panel::master_value)
        .Field("music_value", &settings_panel::music_value)
        .Field("effects_value", &settings_panel::effects_value)
        .Field("units", &settings_panel::units)
        .Field("adverts", &settings_panel::adverts)
        .Field("fullscreen", &settings_panel::fullscreen)
        .Field("bestPass", &settings_panel::bestPass)
        .Field("help", &settings_panel::help)
        .Operation("Open", &settings_panel::Open)
        .Operation("Close", &settings_panel::Close)
        .Operation("SetMasterVolume", &settings_panel::SetMasterVolume)
        .Operation("SetMusicVolume", &settings_panel::SetMusicVolume)
        .Operation("SetEffectsVolume", &settings_panel::SetEffectsVolume)
        .Operation("NextSpeedUnits", &settings_panel::NextSpeedUnits)
        .Operation("ToggleAdverts", &settings_panel::ToggleAdverts)
        .Operation("ToggleBestPass", &settings_panel::ToggleBestPass)
        .Operation("ToggleFullscreen", &settings_panel::ToggleFullscreen);
    registry.Register<keyboard_help>("keyboard_help")
        .Field("panel", &keyboard_help::panel)
        .Required()
        .Operation("Show", &keyboard_help::Show)
        .Operation("Close", &keyboard_help::Close);
}

}
