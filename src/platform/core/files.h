#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace platform {

/// The largest file of each kind the game reads, with wide headroom over the largest shipped
/// one: a larger file (a car padded to a gigabyte) is refused before it is read.
inline constexpr std::size_t kMaxSceneFileBytes = std::size_t{8} << 20;    // garage: 267 KiB
inline constexpr std::size_t kMaxTemplateFileBytes = std::size_t{1} << 20; // muscle: 19 KiB
/// Scene and template lists, materials, the advert cards: under 1 KiB each.
inline constexpr std::size_t kMaxListFileBytes = std::size_t{256} << 10;
inline constexpr std::size_t kMaxSvgFileBytes = std::size_t{4} << 20; // stands: 97 KiB
/// The shipped settings and the player's own: under 1 KiB.
inline constexpr std::size_t kMaxSettingsFileBytes = std::size_t{64} << 10;

/// Reads a whole file into `text` in one go: its size first, then every byte in one read. Only
/// a regular file of at most `maxBytes` is read; anything else (a folder, a FIFO, a device, a
/// larger file) is refused without waiting on it. False with `problem` set to one short clause
/// ("it is not a regular file", "it is larger than 64 KiB", the system's reason) otherwise.
bool ReadFile(const std::filesystem::path& path, std::string& text, std::size_t maxBytes,
              std::string& problem);
/// Reads at most the first `bytes` of a regular file into `text` (a header). False, as
/// ReadFile, when it is no regular file or cannot be read.
bool ReadFileHead(const std::filesystem::path& path, std::string& text, std::size_t bytes);

/// The user's documents folder, where the game puts what the player takes elsewhere (a pass to
/// share) and looks for what the player brings: the XDG documents folder (XDG_DOCUMENTS_DIR,
/// else that of the user-dirs.dirs file of the XDG config folder), else ~/Documents when there
/// is one, else the home folder; empty when there is no home (the browser build).
std::filesystem::path DocumentsFolder();

/// "64 KiB", "8 MiB": a size limit as a player reads it.
std::string SizeText(std::size_t bytes);

}
