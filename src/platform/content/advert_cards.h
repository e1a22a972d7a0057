#pragma once

#include "platform/content/content.h"

#include <filesystem>
#include <string>
#include <vector>

namespace platform {

/// One of the game's own full-screen advert cards: a picture of 1280 × 720 pixels (SVG or
/// PNG) with a headline and a line of text drawn over it.
struct AdvertCard
{
    /// Full path of the picture.
    std::filesystem::path image;
    std::string title;
    std::string line;
};

/// Reads the list of advert cards ({"cards": [{"image": "art/ads/showroom_gt.svg", "title":
/// "...", "line": "..."}]}) at the content path `path`, checking that each picture is an image
/// the game can load. Every problem is a line of `problems`; the list is empty then.
std::vector<AdvertCard> ReadAdvertCards(ContentLoader& loader, const std::string& path,
                                        ContentProblems& problems);

}
