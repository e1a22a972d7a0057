#pragma once

#include "sfxgen/sound.h"

#include <filesystem>
#include <ostream>
#include <span>
#include <string_view>
#include <vector>

namespace sfxgen {

/// What kind of sound a catalogue entry is; it decides the level it is mastered at.
enum class Kind
{
    Engine, ///< an engine note at 7000 rpm, peak −3 dBFS
    Effect, ///< a car or start-line effect
    Ui,     ///< a soft interface sound
    Song,   ///< background music, peak −12 dBFS, shipped as IMA ADPCM
};

/// One sound the game ships.
struct Entry
{
    const char* file; ///< file name under the generated sounds folder, e.g. "engine_v8.wav"
    Kind kind;        ///< what kind of sound it is
    Sound (*make)();  ///< makes the sound; the same bytes every time
};

/// Every sound the game uses, in a fixed order.
std::span<const Entry> Catalogue();

/// Makes the sound with the file name `file`; asserts that the catalogue holds it.
Sound Generate(std::string_view file);

/// The bytes of the file the game ships for a sound of `kind`: the songs, long and heard under
/// the engines, as IMA ADPCM (a quarter of the size); every other sound as 16-bit PCM.
std::vector<std::uint8_t> EncodeFile(Kind kind, const Sound& sound);

/// Makes every sound and writes it into `dir` (created if missing). Reports each failure on its
/// own line on `errors` and returns false if any file could not be written.
bool WriteAll(const std::filesystem::path& dir, std::ostream& errors);

}
