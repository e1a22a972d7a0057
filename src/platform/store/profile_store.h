#pragma once

#include "platform/core/log.h"
#include "platform/core/world.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

/// The saved game: a persistent store of 32-bit ints, 32-bit floats and strings under string
/// keys, kept in one SQLite file. Reads come from an in-memory copy and writes change that copy
/// at once; at the end of each frame the keys changed in it go to a writer thread that commits
/// them as one transaction, so a frame never waits for the disk and a killed game loses at most
/// its last frames, never half of one. Every method is for the game thread only.
class ProfileStore final : public WorldSystem
{
public:
    /// Opens the profile at `file`, creating its folder and the file when missing, and loads
    /// every key. A profile is played by one copy of the game at a time, whatever name reaches
    /// its file (a symbolic link, a hard link): while another process holds it (through
    /// "<real file>.lock" and a lock on the file itself), Open writes one error line that says
    /// so and returns null; so it does for a profile saved by a newer version of the game (a
    /// later layout), which is left exactly as it is. A file that is not a readable profile of
    /// this game at all is renamed aside to "<name>.unreadable-<n>" (never deleted, never
    /// overwritten) and a fresh profile starts, with one log line that says where the old file
    /// went. When the location
    /// cannot be written (a read-only folder or file system, a full disk, another program's lock),
    /// the keys are read without writing and the game plays from them: one warning, and the writer
    /// keeps this session's changes and writes them, and only them, once the place takes writes
    /// again. A file deleted during play is written again with every key the session holds.
    ///
    /// Values of the file are outside input: an int beyond 32 bits reads as the nearest limit,
    /// a float that is not finite reads as never written, and a key whose kind is not the one
    /// the game uses, or whose value does not fit the kind its row gives (text where an int
    /// belongs), reads as never written until the game writes it; each with a warning that
    /// names the key, and every other key reads as saved.
    static std::unique_ptr<ProfileStore> Open(const std::filesystem::path& file, Log& log);
    /// A store that lives in memory only (tests, scenario runs): it never touches the disk.
    static std::unique_ptr<ProfileStore> OpenInMemory(Log& log);
    /// The per-user profile file: SDL's preference folder for the game plus "profile.db", or
    /// "profile.db" in the working folder when the platform has no preference folder.
    static std::filesystem::path DefaultPath();

    /// Saves what is still pending (as Flush does) and stops the writer.
    ~ProfileStore() override;
    ProfileStore(const ProfileStore&) = delete;
    ProfileStore& operator=(const ProfileStore&) = delete;

    /// The int under `key`, or 0 when it was never written. A key this session wrote with
    /// another kind is a programmer error: asserts in debug builds, reads 0 and warns once per
    /// key in release. A key that came from the file with another kind reads 0, with a warning.
    int GetInt(std::string_view key) const;
    /// The float under `key`, or 0.0f when it was never written. Wrong kind: as GetInt.
    float GetFloat(std::string_view key) const;
    /// The string under `key`, or "" when it was never written. Wrong kind: as GetInt.
    std::string GetString(std::string_view key) const;

    /// Stores `value` under `key`; every later read sees it. The first write of a key in a
    /// session fixes its kind for good: writing another kind later asserts in debug builds and,
    /// in release, is refused with a warning once per key. A key of another kind that only came
    /// from the file takes the kind of the write.
    void SetInt(std::string_view key, int value);
    /// Stores `value` under `key` exactly (a NaN comes back as a NaN). Wrong kind: as SetInt.
    void SetFloat(std::string_view key, float value);
    /// Stores `value` under `key` (any bytes). Wrong kind: as SetInt.
    void SetString(std::string_view key, std::string_view value);

    /// Makes this the profile of `world` (World::Store) and hooks its end of frame into the
    /// world's. The store must outlive the world's frames.
    void JoinWorld(World& world);
    /// Called by the world once at the end of every frame: hands the keys changed in this frame
    /// to the writer as one batch and writes the writer's reports to the log. Never waits for
    /// the disk.
    void EndFrame() override;
    /// Hands over this frame's changes, waits until the writer has committed everything and
    /// checkpointed the file with full sync, and tries a failed location again at once. Blocks
    /// (milliseconds); for leaving the game and going to the background.
    void Flush();
    /// Asks the writer to checkpoint as soon as it has nothing to commit; returns at once. For
    /// scene loads, where a checkpoint cannot disturb play.
    void RequestCheckpoint();
    /// How many commits and checkpoints have changed the profile's files so far; 0 for ever in
    /// a store in memory. A platform that keeps another copy of the files (a browser's
    /// storage) copies them again when this moves. Any thread.
    std::uint64_t FileChanges() const;

private:
    struct Impl;
    explicit ProfileStore(std::unique_ptr<Impl> impl);

    std::unique_ptr<Impl> m_impl;
};

}
