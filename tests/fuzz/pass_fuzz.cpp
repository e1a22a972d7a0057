// Feeds arbitrary bytes to the pass reader: whatever a file holds, reading it must end in a pass
// within its bounds or in one line saying why, never in a crash, an exception, a hang or
// undefined behaviour; and a pass that was read writes out as a text that reads back the same.
#include "platform/store/pass_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool WithinBounds(const platform::PassData& pass)
{
    if (pass.version != platform::kPassVersion || pass.frames.empty() ||
        pass.frames.size() > platform::kMaxPassFrames ||
        pass.inputs.size() > platform::kMaxPassInputs ||
        pass.setup.size() > platform::kMaxPassSetupValues || pass.finishStep < 0)
        return false;
    for (const std::int64_t frame : pass.frames)
        if (frame < 0)
            return false;
    for (std::size_t i = 0; i < pass.inputs.size(); ++i) {
        const platform::PassInput& input = pass.inputs[i];
        if (input.frame < 0 || input.step < 0 ||
            input.frame >= static_cast<std::int64_t>(pass.frames.size()))
            return false;
        if (i > 0 &&
            (input.frame < pass.inputs[i - 1].frame || input.step < pass.inputs[i - 1].step))
            return false;
    }
    return pass.seed != decltype(pass.seed){};
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    platform::PassData pass;
    std::string problem;
    if (!platform::ReadPass(text, pass, problem)) {
        if (problem.empty() || problem.find('\n') != std::string::npos)
            std::abort();
        return 0;
    }
    if (!WithinBounds(pass))
        std::abort();
    const std::string written = platform::PassText(pass);
    if (written.size() <= platform::kMaxPassBytes) {
        platform::PassData again;
        if (!platform::ReadPass(written, again, problem) || !(again == pass))
            std::abort();
    }
    return 0;
}
