/*
 * Turns a JSON list of advert cards into cards whose pictures have been found and checked. The
 * list is located through the loader but read and parsed here, while each picture goes through the
 * loader's asset cache. The result is all or nothing: one bad card empties it, yet the cards after
 * it are still checked so that their problems are reported in the same run.
 */
#include "platform/content/advert_cards.h"

#include "platform/content/assets.h"
#include "platform/core/files.h"

#include <nlohmann/json.hpp>

#include <typeindex>

namespace platform {

std::vector<AdvertCard> ReadAdvertCards(ContentLoader& loader, const std::string& path,
                                        ContentProblems& problems)
{
    using Json = nlohmann::json;
    const std::string name = "content/" + path;
    const std::filesystem::path file = loader.Find(path);
    if (file.empty()) {
        problems.lines.push_back(name + ": file not found");
        return {};
    }
    std::string text;
    std::string why;
    if (!ReadFile(file, text, kMaxListFileBytes, why)) {
        problems.lines.push_back(name + ": cannot read the file: " + why);
        return {};
    }
    const Json root = Json::parse(text, nullptr, false);
    const auto problem = [&](const std::string& at, const std::string& expected) {
        problems.lines.push_back(name + ":" + at + ": expected " + expected);
    };
    // The order counts: operator[] on a const object needs the key to exist, so contains comes
    // first.
    if (root.is_discarded() || !root.is_object() || !root.contains("cards") ||
        !root["cards"].is_array() || root["cards"].empty()) {
        problem("", "a JSON object with a non-empty array \"cards\"");
        return {};
    }
    std::vector<AdvertCard> cards;
    const std::size_t before = problems.lines.size();
    const Json& list = root["cards"];
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string at = "/cards/" + std::to_string(i);
        const Json& card = list[i];
        bool ok = card.is_object();
        // Stops at a card's first bad key: {"image": "a.svg"} gives a line for /title and none for
        // the missing "line".
        for (const char* key : {"image", "title", "line"})
            if (ok && (!card.contains(key) || !card[key].is_string())) {
                problem(at + "/" + key, "a string");
                ok = false;
            }
        if (!card.is_object())
            problem(at, "an object with \"image\", \"title\" and \"line\"");
        if (!ok)
            continue;
        // A list of its own lets each line get this card's place in front.
        ContentProblems imageProblems;
        const auto image = std::static_pointer_cast<const ImageAsset>(
            loader.LoadAsset(typeid(ImageAsset), card["image"].get<std::string>(), imageProblems));
        for (const std::string& line : imageProblems.lines)
            problems.lines.push_back(name + ":" + at + "/image: " + line);
        if (image)
            cards.push_back(
                {image->file, card["title"].get<std::string>(), card["line"].get<std::string>()});
    }
    // The caller's list may already hold lines from earlier loads, so only growth since the cards
    // were begun counts as failure.
    if (problems.lines.size() != before)
        return {};
    return cards;
}

}
