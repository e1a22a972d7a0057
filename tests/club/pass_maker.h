#pragma once

#include <string>

namespace clubtest {

/// A race to record: the car (index in the director's list: 0 hatch, 1 coupe, 2 muscle, 3 gt,
/// 4 super), the engine stages bought, the seed, and how the player drives it.
struct PassRecipe
{
    int car = 0;
    int seed = 1;
    int turbo = 0;
    int nitrous = 0;
    int tires = 0;
    int clutch = 0;
    /// Frames from the green to the first shift, and between shifts.
    int firstShift = 90;
    int shiftGap = 80;
    /// Whether the player holds nitrous from the first shift on.
    bool holdNitrous = false;
};

/// The template names of the director's cars, in its order.
const char* CarName(int car);

/// Races `recipe` in a headless game of its own (a fresh profile in a temporary folder, the
/// game's own content) as a player would and returns the pass file the game wrote; empty with
/// `error` set when the race did not finish or the game could not run.
std::string RecordPass(const PassRecipe& recipe, std::string& error);

/// The recipe of variety `n`: every car, stock and upgraded, with and without nitrous, shifted
/// at several points, so that consecutive `n` give different passes.
PassRecipe Variety(int n);

}
