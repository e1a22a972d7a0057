// The race map: one control per race scene; choosing one fixes the prize of a race against the
// computer and loads the race behind the loading screen. Beside them, the passes imported from
// other players, each a race against that pass replayed, and the control that imports one.
#include "garage/main_menu.h"

#include "platform/content/scene_manager.h"
#include "platform/core/world.h"
#include "platform/store/profile_store.h"
#include "platform/ui/widgets.h"
#include "profile/keys.h"
#include "profile/rules.h"
#include "race/shared_passes.h"

#include <algorithm>

namespace garage {
namespace {

// The pass files of the documents folder an import looks at, the newest first.
constexpr std::size_t kImportCandidates = 16;

}

void main_menu::OpenMap()
{
    SetMode(Mode::Map);
    ShowLadderProgress();
    ShowSharedPasses();
    SayOnMap("");
    Tone1();
}

void main_menu::ShowLoadingScreen()
{
    if (loadingScreen)
        loadingScreen->SetActive(true);
}

void main_menu::Race(std::string area)
{
    platform::World& world = GetWorld();
    auto& scenes = world.Service<platform::SceneManager>();
    // A race control that names no race scene would leave the loading screen up for good.
    if (scenes.IndexOf(area) < 0) {
        world.GetLog().Warn("the race map names \"" + area + "\", which is no scene of the list");
        return;
    }
    platform::ProfileStore& store = world.Store();
    // Cars further down the list race for more: 50 to 100 for the first, times 1.5 for the
    // second, and so on.
    store.SetInt(profile::kPrize,
                 profile::Prize(world.GetRandom().RangeReal(50.0f, 100.0f), SelectedCar()));
    Click1();
    store.SetInt(profile::kNetwork, 0);
    store.SetInt(profile::kLadderRung, 0);
    store.SetString(profile::kRacePass, "");
    ShowLoadingScreen();
    scenes.LoadInBackground(area);
}

void main_menu::ShowSharedPasses()
{
    const SharedPassesLayout& l = m_layout.shared;
    m_sharedShown.clear();
    if (const auto* shared = GetWorld().FindService<race::SharedPasses>()) {
        const auto& passes = shared->Passes();
        for (auto it = passes.rbegin(); it != passes.rend() && m_sharedShown.size() < l.rows.size();
             ++it)
            m_sharedShown.push_back(it->id);
    }
    for (std::size_t i = 0; i < l.rows.size(); ++i) {
        const bool shown = i < m_sharedShown.size();
        if (l.rows[i])
            l.rows[i]->SetActive(shown);
        if (shown && l.captions[i])
            if (const auto* shared = GetWorld().FindService<race::SharedPasses>())
                if (const race::SharedPasses::Entry* entry = shared->Find(m_sharedShown[i]))
                    l.captions[i]->text = race::SharedPassLabel(entry->pass);
    }
}

void main_menu::SayOnMap(const std::string& line)
{
    const SharedPassesLayout& l = m_layout.shared;
    if (l.statusText)
        l.statusText->text = line;
    if (l.status)
        l.status->SetActive(!line.empty());
}

void main_menu::RaceSharedPass(int n)
{
    platform::World& world = GetWorld();
    const auto* shared = world.FindService<race::SharedPasses>();
    if (!shared || n < 1 || static_cast<std::size_t>(n) > m_sharedShown.size())
        return;
    const race::SharedPasses::Entry* entry =
        shared->Find(m_sharedShown[static_cast<std::size_t>(n - 1)]);
    if (!entry)
        return;
    auto& scenes = world.Service<platform::SceneManager>();
    if (scenes.IndexOf(entry->pass.scene) < 0) {
        world.GetLog().Warn("the imported pass races on \"" + entry->pass.scene +
                            "\", which is no scene of the list");
        return;
    }
    platform::ProfileStore& store = world.Store();
    // The race scene pays nothing for a race against a pass.
    store.SetInt(profile::kPrize, 0);
    Click1();
    store.SetInt(profile::kNetwork, 0);
    store.SetInt(profile::kLadderRung, 0);
    store.SetString(profile::kRacePass, entry->id);
    ShowLoadingScreen();
    scenes.LoadInBackground(entry->pass.scene);
}

void main_menu::ImportPass()
{
    platform::World& world = GetWorld();
    auto* shared = world.FindService<race::SharedPasses>();
    if (!shared)
        return;
    Click1();
    // Where the platform has a file picker of its own (a browser), the player chooses the file
    // there, and it comes back a frame later (ImportPicked).
    if (shared->HasPicker()) {
        SayOnMap("");
        shared->OpenPicker();
        return;
    }
    const std::filesystem::path& documents = shared->Documents();
    const std::vector<std::filesystem::path> files =
        documents.empty() ? std::vector<std::filesystem::path>{}
                          : race::PassFilesIn(documents, kImportCandidates);
    if (files.empty()) {
        SayOnMap("No pass file in " + documents.string() + ": put one there to import it");
        return;
    }
    // The newest file that is a new race: one imported before is passed over, and when every
    // file is refused the newest one's reason is told.
    std::string refusal;
    for (const std::filesystem::path& file : files) {
        const std::size_t before = shared->Passes().size();
        std::string problem;
        std::string id;
        if (!shared->ImportFile(file, problem, &id)) {
            if (refusal.empty())
                refusal = file.filename().string() + ": " + problem;
            continue;
        }
        if (shared->Passes().size() == before)
            continue;
        ShowSharedPasses();
        SayOnMap("Imported " + file.filename().string());
        return;
    }
    SayOnMap(refusal.empty() ? "Every pass file in " + documents.string() + " is imported already"
                             : refusal);
}

void main_menu::ImportPicked()
{
    auto* shared = GetWorld().FindService<race::SharedPasses>();
    if (!shared)
        return;
    const std::optional<race::SharedPasses::PickedFile> picked = shared->TakePicked();
    if (!picked)
        return;
    const std::size_t before = shared->Passes().size();
    std::string problem;
    if (!shared->ImportFile(picked->file, problem)) {
        SayOnMap(picked->name + ": " + problem);
        return;
    }
    if (shared->Passes().size() == before) {
        SayOnMap(picked->name + " is imported already");
        return;
    }
    ShowSharedPasses();
    SayOnMap("Imported " + picked->name);
}

}
