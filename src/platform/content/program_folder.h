#pragma once

#include <filesystem>

namespace platform {

/// The folder that holds the running program, where an installed game's content is found
/// beside it or under its install prefix; empty when the platform cannot tell.
std::filesystem::path ProgramFolder();

}
