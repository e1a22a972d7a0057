/*
 * Copies SDL's base path into a filesystem path and frees SDL's string; null gives an empty path.
 */
#include "platform/content/program_folder.h"

#include <SDL.h>

namespace platform {

std::filesystem::path ProgramFolder()
{
    char* folder = SDL_GetBasePath();
    if (folder == nullptr)
        return {};
    std::filesystem::path path(folder);
    SDL_free(folder);
    return path;
}

}
