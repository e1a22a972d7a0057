/*
 * Maps each output file name to a sound kind and a function that builds the sound. Generate makes
 * one sound by name, while WriteAll walks the same table, makes each sound in turn, encodes it by
 * kind and writes it to a folder.
 */
#include "sfxgen/catalogue.h"

#include "sfxgen/effects.h"
#include "sfxgen/engine_note.h"
#include "sfxgen/song.h"

#include <cassert>
#include <string>
#include <system_error>

namespace sfxgen {

namespace {

// Linear search by file name; a name absent from GameEngines() asserts, or yields an empty Sound
// when NDEBUG is defined.
Sound Engine(std::string_view file)
{
    for (const EngineDef& def : GameEngines())
        if (def.file == file)
            return MakeEngineNote(def);
    assert(false && "no engine with this file name");
    return {};
}

// Engine rows repeat their file name inside the lambda, so change both together. Nothing is
// synthesised until make is called.
const Entry kCatalogue[] = {
    {"engine_i4.wav", Kind::Engine, [] { return Engine("engine_i4.wav"); }},
    {"engine_i4_turbo.wav", Kind::Engine, [] { return Engine("engine_i4_turbo.wav"); }},
    {"engine_v6.wav", Kind::Engine, [] { return Engine("engine_v6.wav"); }},
    {"engine_v8.wav", Kind::Engine, [] { return Engine("engine_v8.wav"); }},
    {"engine_v10.wav", Kind::Engine, [] { return Engine("engine_v10.wav"); }},
    {"engine_v12.wav", Kind::Engine, [] { return Engine("engine_v12.wav"); }},
    {"turbo.wav", Kind::Effect, MakeTurbo},
    {"bov.wav", Kind::Effect, MakeBlowOff},
    {"backfire.wav", Kind::Effect, MakeBackfire},
    {"skid.wav", Kind::Effect, MakeSkid},
    {"beep.wav", Kind::Effect, MakeBeep},
    {"go.wav", Kind::Effect, MakeGo},
    {"click.wav", Kind::Ui, MakeClick},
    {"tone.wav", Kind::Ui, MakeTone},
    {"cash.wav", Kind::Ui, MakeCash},
    {"tone440.wav", Kind::Effect, MakeTone440},
    {"song_1.wav", Kind::Song, MakeSong1},
    {"song_2.wav", Kind::Song, MakeSong2},
    {"song_3.wav", Kind::Song, MakeSong3},
};

}

std::span<const Entry> Catalogue()
{
    // The span views a static array, so it stays valid after the call.
    return kCatalogue;
}

Sound Generate(std::string_view file)
{
    for (const Entry& e : kCatalogue)
        if (file == e.file)
            return e.make();
    assert(false && "no sound with this file name");
    return {};
}

std::vector<std::uint8_t> EncodeFile(Kind kind, const Sound& sound)
{
    // Only songs get IMA ADPCM, which stores 4 bits per sample.
    return kind == Kind::Song ? EncodeImaAdpcmWav(sound) : EncodeWav(sound);
}

bool WriteAll(const std::filesystem::path& dir, std::ostream& errors)
{
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // Test ec, not the return value: create_directories also returns false when the folder already
    // exists.
    if (ec) {
        errors << dir.string() << ": cannot create the folder: " << ec.message() << '\n';
        return false;
    }
    bool ok = true;
    for (const Entry& e : kCatalogue) {
        const Sound sound = e.make();
        assert(sound.name == e.file);
        if (!WriteFile(EncodeFile(e.kind, sound), dir / e.file)) {
            errors << (dir / e.file).string() << ": cannot write the file\n";
            // Carry on after a failure so that one run reports every file that could not be
            // written.
            ok = false;
        }
    }
    return ok;
}

}
