#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace platform {

/// What the files under the content folders are, as the system tells it without reading
/// them (each file's and folder's path, size, modification and change times and inode number),
/// and the program that would check them (its own file's). The change time cannot be set back
/// by a copy or an unpacked archive, so that a file written since gives another fingerprint
/// even with its old size and date. Empty when something cannot be told (a folder that cannot
/// be listed, a program that cannot find its own file): such content is never taken as checked
/// before.
std::string ContentFingerprint(const std::vector<std::filesystem::path>& roots);

/// The record of the content last checked whole without a problem: its fingerprint, in a file
/// of the per-user cache folder. Losing it costs only a whole check at the next start.
class ContentCheckRecord
{
public:
    explicit ContentCheckRecord(std::filesystem::path file) : m_file(std::move(file)) {}

    /// True when the record holds `fingerprint` (not empty), exactly. A missing, unreadable,
    /// torn or foreign file, or one too large to be a record, holds nothing.
    bool Holds(const std::string& fingerprint) const;
    /// Keeps `fingerprint` (the folder made when missing): written whole to a file of its own
    /// beside the record, then renamed over it, so that a game starting meanwhile reads the
    /// old record or the new one, never part of one. False when it cannot be written.
    bool Keep(const std::string& fingerprint) const;

    const std::filesystem::path& File() const { return m_file; }

private:
    std::filesystem::path m_file;
};

/// The per-user folder for files the game can make again: $XDG_CACHE_HOME/dragrace, else
/// ~/.cache/dragrace. Empty where there is none (no home, a browser's page).
std::filesystem::path UserCacheFolder();

}
