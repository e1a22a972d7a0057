// Feeds arbitrary bytes to the content checker as a car template and as a scene, with every
// component type the game registers: whatever a file holds, checking it must end in "fine" or in
// problem lines, never in a crash, a hang or undefined behaviour.
#include "app/components.h"
#include "platform/content/content.h"
#include "platform/content/registry.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

const platform::ComponentRegistry& Registry()
{
    static const platform::ComponentRegistry registry = [] {
        platform::ComponentRegistry r;
        app::RegisterComponents(r);
        return r;
    }();
    return registry;
}

// The game's own content folders, so that fuzzed files can name real templates, art and sounds.
platform::ContentLoader& Loader()
{
    static platform::ContentLoader loader(Registry(),
                                          {DRAGRACE_CONTENT_DIR, DRAGRACE_GENERATED_DIR});
    return loader;
}

// A check says "fine" exactly when it found no problem, and each problem is one line.
void Check(const std::string& text, bool isTemplate)
{
    platform::ContentProblems problems;
    const bool ok = Loader().CheckText(isTemplate ? "fuzz/car.json" : "fuzz/scene.json", text,
                                       isTemplate, problems);
    if (ok != problems.Empty())
        std::abort();
    for (const std::string& line : problems.lines)
        if (line.empty() || line.find('\n') != std::string::npos)
            std::abort();
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Both formats for every input, so that a finding reproduces from its file alone.
    Check(text, true);
    Check(text, false);
    return 0;
}
