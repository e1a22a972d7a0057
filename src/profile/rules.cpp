#include "profile/rules.h"

#include "platform/core/math.h"

namespace profile {

int SelectedCar(int storedCar, std::size_t count)
{
    return storedCar >= 0 && static_cast<std::size_t>(storedCar) < count ? storedCar : 0;
}

int Prize(float draw, int car)
{
    // Car 3 gives 2.5, so a draw of 60 pays 150.
    const float factor = static_cast<float>(car) * 0.5f + 1.0f;
    return platform::TruncateToInt(static_cast<double>(draw * factor));
}

std::int64_t StakeChange(bool win, int stake)
{
    // A lost stake may take the balance below zero; a stake read from the profile may be
    // INT_MIN, which no int negates.
    return win ? std::int64_t{stake} : -std::int64_t{stake};
}

int AddCash(int cash, std::int64_t change)
{
    // Adds in 64 bits before saturating.
    return platform::SaturateToInt(std::int64_t{cash} + change);
}

bool RungOpen(int rung, int beaten)
{
    return rung >= 0 && rung <= beaten;
}

int RungPrize(int rung, int beaten, int prize)
{
    return rung == beaten ? prize : 0;
}

}
