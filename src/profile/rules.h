#pragma once

#include <cstddef>
#include <cstdint>

namespace profile {

/// The car of the list that the saved "Car" selects: `storedCar` when it is an index into a list
/// of `count` cars, else 0, the first car, which every player owns. A hand-edited or damaged
/// profile can hold any number there.
int SelectedCar(int storedCar, std::size_t count);

/// The prize of a race against the computer for the car at index `car` of the list: `draw` (a
/// real number drawn from 50 to 100) × (`car` × 0.5 + 1), truncated toward zero and kept within
/// the range of an int.
int Prize(float draw, int car);

/// What a networked race won (`win`) or lost for `stake` dollars changes "Cash" by.
std::int64_t StakeChange(bool win, int stake);

/// `cash` changed by `change` dollars (a prize, a stake lost), kept within the range of an int.
int AddCash(int cash, std::int64_t change);

/// Whether the rival at `rung` of a ladder (counted from 0) may be raced while the player has
/// beaten `beaten` of its rivals: each one beaten, for a rematch, and the next one.
bool RungOpen(int rung, int beaten);

/// What beating the rival at `rung` pays while `beaten` of its ladder are beaten: its `prize`
/// the first time, when it is the next one, and nothing on a rematch.
int RungPrize(int rung, int beaten, int prize);

}
