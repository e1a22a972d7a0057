// sfxgen OUTDIR: writes every sound of the game into OUTDIR as mono WAV files (16-bit PCM, the
// songs IMA ADPCM). The build runs it whenever the generator changes; the same build always
// writes the same bytes.
#include "sfxgen/catalogue.h"

#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: sfxgen OUTDIR\n";
        return 2;
    }
    return sfxgen::WriteAll(argv[1], std::cerr) ? 0 : 1;
}
