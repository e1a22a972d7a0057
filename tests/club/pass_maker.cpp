/*
 * Records real passes for the club tests by driving a headless game from a script. RecordPass
 * writes a recipe as scenario text, runs it in a game whose profile sits in a temporary folder,
 * and returns the pass file found there. Variety derives recipes from plain numbers. On failure
 * the text is empty and the error says why.
 */
#include "pass_maker.h"

#include "app/app.h"
#include "app/command_line.h"
#include "app/scenario.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace clubtest {

namespace {

class Folder
{
public:
    Folder()
    {
        std::random_device random;
        m_path = std::filesystem::temp_directory_path() /
                 ("dragrace_club_pass_" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(m_path);
    }
    ~Folder()
    {
        // Taking an error code keeps remove_all from throwing inside a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

}

const char* CarName(int car)
{
    static const char* kCars[] = {"hatch", "coupe", "muscle", "gt", "super"};
    // The cast keeps the index within the array for a negative number too.
    return kCars[static_cast<unsigned>(car) % 5];
}

std::string RecordPass(const PassRecipe& recipe, std::string& error)
{
    const std::string car = CarName(recipe.car);
    std::ostringstream script;
    script << "seed " << recipe.seed << "\n"
           << "key-set int Car " << recipe.car << "\n"
           << "key-set int " << car << "TurboStage " << recipe.turbo << "\n"
           << "key-set int " << car << "NitrousStage " << recipe.nitrous << "\n"
           << "key-set int " << car << "TiresStage " << recipe.tires << "\n"
           << "key-set int " << car << "ClutchStage " << recipe.clutch << "\n"
           << "load race_1\n"
           << "seconds 1.5\n"
           << "key-down Up\n"
           << "seconds 2.55\n"
           << "key-up Up\n"
           << "frames " << recipe.firstShift << "\n"
           << "key-tap Right\n";
    if (recipe.holdNitrous)
        script << "key-down N\n";
    // Four more shifts follow the first: with the default 90 and 80 frames they come 90, 170, 250,
    // 330 and 410 frames after Up is released.
    for (int shift = 0; shift < 4; ++shift)
        script << "frames " << recipe.shiftGap << "\nkey-tap Right\n";
    script << "seconds 30\n";
    app::Scenario scenario;
    std::vector<std::string> errors;
    if (!app::ParseScenario(script.str(), "recipe", scenario, errors)) {
        error = errors.empty() ? "the recipe's script does not read" : errors.front();
        return "";
    }
    // Outlives the inner block, so the game is closed before its file is read, and the folder goes
    // only once the text is in memory.
    const Folder folder;
    {
        app::Options options;
        options.headless = true;
        options.profile = (folder.Path() / "profile.db").string();
        app::App game(options);
        game.GetLog().SetQuiet(true);
        if (!game.Start()) {
            error = "the game did not start";
            return "";
        }
        std::ostringstream out;
        std::ostringstream err;
        if (app::RunScenario(scenario, game, out, err) != app::kScenarioPassed) {
            error = "the race did not run: " + err.str();
            return "";
        }
    }
    std::ifstream in(folder.Path() / "passes" / "last.json", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (text.str().empty())
        error = "the race of " + car + " wrote no pass (it did not finish)";
    return text.str();
}

PassRecipe Variety(int n)
{
    PassRecipe recipe;
    recipe.car = n % 5;
    recipe.seed = 1 + n / 5;
    // For n = 23 the car is 3, the seed 5 and the level 4, giving turbo 4, tires 2, clutch 1 and
    // nitrous 4, with shifts at 71 and then every 78 frames. Levels 0 to 2 go without nitrous.
    const int level = (n / 5) % 6;
    recipe.turbo = level;
    recipe.tires = (level * 2) % 6;
    recipe.clutch = (5 - level);
    recipe.nitrous = level > 2 ? level : 0;
    recipe.holdNitrous = recipe.nitrous > 0;
    recipe.firstShift = 70 + (n * 7) % 40;
    recipe.shiftGap = 65 + (n * 11) % 30;
    return recipe;
}

}
