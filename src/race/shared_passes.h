#pragma once

#include "platform/core/world.h"
#include "platform/store/pass_file.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace race {

/// The passes the player imported from others: each a race on the race map against that pass,
/// replayed as the opponent. Kept in the passes folder beside the profile as
/// `imported-<n>.json` (in memory when there is no folder). A world has one, as its service.
class SharedPasses
{
public:
    struct Entry
    {
        /// Its file's name without ".json" ("imported-1"): what the race map names it by.
        std::string id;
        platform::PassData pass;
    };

    /// `contentVersion` gives this game's content version of a race scene (empty for a scene
    /// it lacks); `folder` is the passes folder (empty: in memory only). Reads the passes
    /// imported before, leaving out those this game can no longer race.
    SharedPasses(platform::World& world,
                 std::function<std::string(const std::string& scene)> contentVersion,
                 std::filesystem::path folder);

    void JoinWorld();

    /// Imports the pass in `text`: false with `problem` one line saying why when it is no pass,
    /// a pass of another content version or of a scene this game lacks. A pass imported before
    /// is not kept twice. `id` is set to its entry's id.
    bool Import(std::string_view text, std::string& problem, std::string* id = nullptr);
    /// Imports the pass file at `path`, as Import does.
    bool ImportFile(const std::filesystem::path& path, std::string& problem,
                    std::string* id = nullptr);

    const std::vector<Entry>& Passes() const { return m_passes; }
    /// The entry `id`, or nullptr.
    const Entry* Find(std::string_view id) const;

    /// The folder the player's IMPORT reads pass files from and EXPORT writes them to: the
    /// user's documents folder (platform::DocumentsFolder) unless set otherwise.
    const std::filesystem::path& Documents() const { return m_documents; }
    void SetDocuments(std::filesystem::path folder) { m_documents = std::move(folder); }

    /// Called after a pass file was written (the browser build copies the folder to its storage).
    void OnWritten(std::function<void()> written) { m_written = std::move(written); }

    /// Writes `pass` into the documents folder as SharedPassFileName names it, for the player
    /// to send: false with `problem` one line when there is no documents folder or the file
    /// cannot be written. `file` is set to the file written.
    bool Export(const platform::PassData& pass, std::filesystem::path& file, std::string& problem);
    /// Called with each file exported (the browser build offers it as a download).
    void OnExported(std::function<void(const std::filesystem::path&)> exported)
    {
        m_exported = std::move(exported);
    }

    /// A file picker of the platform's own (the browser's, which has no documents folder to
    /// look in): when one is set, the player's IMPORT opens it (OpenPicker) and the file the
    /// player chose comes back through Picked.
    void SetPicker(std::function<void()> open) { m_picker = std::move(open); }
    bool HasPicker() const { return static_cast<bool>(m_picker); }
    void OpenPicker() const;

    /// A file the player chose in the picker: `file` is its copy in this program's files,
    /// `name` its name as the player saw it.
    struct PickedFile
    {
        std::filesystem::path file;
        std::string name;
    };
    /// Keeps the file the player chose until the race map takes it (TakePicked); a later
    /// choice replaces one not yet taken.
    void Picked(PickedFile picked) { m_picked = std::move(picked); }
    std::optional<PickedFile> TakePicked();

    /// Whether this game can race `pass`: false with `problem` one line saying why (a pass of
    /// another content version, or of a scene this game lacks).
    bool Usable(const platform::PassData& pass, std::string& problem) const;

private:
    platform::World& m_world;
    std::function<std::string(const std::string&)> m_contentVersion;
    std::filesystem::path m_folder;
    std::vector<Entry> m_passes;
    std::function<void()> m_written;
    std::function<void(const std::filesystem::path&)> m_exported;
    std::filesystem::path m_documents;
    std::function<void()> m_picker;
    std::optional<PickedFile> m_picked;
};

/// The name a shared pass is written under: "dragrace-hatch-11.960.json".
std::string SharedPassFileName(const platform::PassData& pass);

/// The pass files in `folder` (the documents folder), the newest first and at most `most` of
/// them: the files ending in ".json" that read as passes.
std::vector<std::filesystem::path> PassFilesIn(const std::filesystem::path& folder,
                                               std::size_t most);

/// The race map's label of a race against `pass`: "RACE Ana's hatch (11.960)"; a pass without
/// a driver's name is "someone's".
std::string SharedPassLabel(const platform::PassData& pass);

}
