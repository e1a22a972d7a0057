#pragma once

#include "platform/core/object.h"

#include <string>

namespace platform {
class ComponentRegistry;
class Label;
class Settings;
struct SettingsValues;
class Slider;
}

namespace shell {

class keyboard_help;

/// The small settings panel: three volumes, the speed units, adverts on or off, fullscreen and
/// "Race my best pass" on or off.
/// Every change reaches the game at once; closing the panel saves the settings file. Escape
/// closes it, as back does everywhere.
class settings_panel : public platform::Component
{
public:
    /// The panel shown by Open and hidden by Close.
    platform::ObjectRef panel;
    platform::Ref<platform::Slider> master;
    platform::Ref<platform::Slider> music;
    platform::Ref<platform::Slider> effects;
    /// Each volume beside its slider, "80%".
    platform::Ref<platform::Label> master_value;
    platform::Ref<platform::Label> music_value;
    platform::Ref<platform::Label> effects_value;
    /// Show the current choice: "KM/H" or "MPH", "ON" or "OFF".
    platform::Ref<platform::Label> units;
    platform::Ref<platform::Label> adverts;
    platform::Ref<platform::Label> fullscreen;
    platform::Ref<platform::Label> bestPass;
    /// The keyboard help its control opens over it: while that is shown, back closes the help
    /// and leaves the panel open.
    platform::Ref<keyboard_help> help;

    void OnStart() override;
    void OnFrame() override;

    void Open();
    void Close();
    void SetMasterVolume(float volume);
    void SetMusicVolume(float volume);
    void SetEffectsVolume(float volume);
    /// Switches between km/h and mph.
    void NextSpeedUnits();
    void ToggleAdverts();
    void ToggleBestPass();
    void ToggleFullscreen();

private:
    platform::Settings& GetSettings() const;
    // Writes the settings into the controls, without calling their handlers.
    void Fill();
    // Writes the three volumes beside their sliders.
    void ShowVolumes(const platform::SettingsValues& v);
};

/// The keyboard help, shown the first time the game runs on a desktop and closed by its button,
/// Escape, Return or Space; the settings remember that it was seen.
class keyboard_help : public platform::Component
{
public:
    platform::ObjectRef panel;

    void OnStart() override;
    void OnFrame() override;

    void Show();
    void Close();
    /// True while the help is on the screen.
    bool Shown() const;
};

/// Registers settings_panel and keyboard_help.
void RegisterSettingsComponents(platform::ComponentRegistry& registry);

}
