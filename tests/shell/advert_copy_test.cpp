// The house adverts sell the garage's shops: what their copy says of prices and counts is
// checked against the shops themselves, played through the garage.
#include "../support/garage_game.h"
#include "platform/content/advert_cards.h"
#include "vehicle/car.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace {

using testsupport::GarageGame;

// Every amount of money in a text: the digits directly before each "$".
std::vector<int> Amounts(const std::string& text)
{
    std::vector<int> amounts;
    // "250$ or 40$" gives 250 and 40. The search resumes one past each sign, so it ends after the
    // last one.
    for (std::size_t at = text.find('$'); at != std::string::npos; at = text.find('$', at + 1)) {
        std::size_t begin = at;
        // The cast is needed because isdigit is undefined for negative char values, which bytes of
        // non-ASCII text can be.
        while (begin > 0 && std::isdigit(static_cast<unsigned char>(text[begin - 1])))
            --begin;
        // A "$" with no digit before it is skipped; stoi would throw on the empty string.
        if (begin < at)
            amounts.push_back(std::stoi(text.substr(begin, at - begin)));
    }
    return amounts;
}

// Returns the first card whose image has this file name without extension, or null. The pointer
// goes into `cards` and is valid as long as that vector is left unchanged.
const platform::AdvertCard* CardWithPicture(const std::vector<platform::AdvertCard>& cards,
                                            const std::string& stem)
{
    for (const platform::AdvertCard& card : cards)
        if (card.image.stem() == stem)
            return &card;
    return nullptr;
}

TEST(AdvertCopy, TellsThePricesTheShopsChargeAndTheRimsTheyHold)
{
    // Prices are measured as drops in cash, so this must cover both purchases.
    constexpr int kCash = 10000;
    GarageGame game([](platform::ProfileStore& store) {
        store.SetInt(profile::kNewGame, 1);
        store.SetInt("hatch", 1);
        store.SetInt(profile::kCash, kCash);
    });
    ASSERT_TRUE(game.started);
    garage::main_menu& menu = game.Menu();
    menu.GoBodyPaint();
    menu.SaveColor();
    const int paint = kCash - game.Cash();
    menu.GoRims();
    menu.NextRims();
    menu.BuyRims();
    // Cash has fallen twice by now, so the paint is taken off too: with 10000, 9800 and 9300 in
    // turn, paint is 200 and the rim 500.
    const int rim = kCash - paint - game.Cash();
    // A drop of zero would mean that nothing was bought, and the copy would be checked against a
    // price of 0.
    ASSERT_GT(paint, 0);
    ASSERT_GT(rim, 0);
    // The wheels hold the rims and, last, the drag-tire overlay.
    const auto& wheel = *menu.car->Get<vehicle::car>()->F.GetObject();
    // Four children mean three rims.
    const int rims = static_cast<int>(wheel.ChildCount()) - 1;

    platform::ContentProblems problems;
    const std::vector<platform::AdvertCard> cards =
        platform::ReadAdvertCards(game.app->Loader(), "ads/cards.json", problems);
    ASSERT_TRUE(problems.lines.empty()) << problems.lines.front();
    // Any amount in any card must be one of these two; the checks further down tie each price to
    // its own shop's card.
    const std::set<int> prices = {paint, rim};
    for (const platform::AdvertCard& card : cards)
        for (int amount : Amounts(card.title + " " + card.line))
            EXPECT_TRUE(prices.count(amount)) << card.line << ": no shop charges " << amount << "$";

    const platform::AdvertCard* paintCard = CardWithPicture(cards, "ad_paint_shop");
    ASSERT_TRUE(paintCard);
    EXPECT_NE(paintCard->line.find(std::to_string(paint) + "$"), std::string::npos)
        << paintCard->line;
    const platform::AdvertCard* rimsCard = CardWithPicture(cards, "ad_rims_shop");
    ASSERT_TRUE(rimsCard);
    EXPECT_NE(rimsCard->line.find(std::to_string(rim) + "$"), std::string::npos) << rimsCard->line;
    EXPECT_NE(rimsCard->line.find(std::to_string(rims) + " rims"), std::string::npos)
        << rimsCard->line << ": the wheels hold " << rims << " rims";
}

}
