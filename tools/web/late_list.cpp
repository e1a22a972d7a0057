// late_list LIST CONTENT_DIR PATH...: writes the list of the files a web page loads after its
// first screen, one a line in the order given: a sound's content path as it is, an image's
// ("art/env/stands.svg") with the width and height its file declares, tab-separated, read by
// the very code the game's content check reads them with. The game takes a late image's size
// from this list, so that its scenes load and lay out before the file is there.
#include "platform/content/image_size.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::cerr << "usage: late_list LIST CONTENT_DIR PATH...\n";
        return 2;
    }
    const std::string content = argv[2];
    std::ostringstream list;
    for (int i = 3; i < argc; ++i) {
        const std::string path = argv[i];
        list << path;
        const bool svg = EndsWith(path, ".svg");
        if (svg || EndsWith(path, ".png")) {
            std::ifstream file(content + "/" + path, std::ios::binary);
            const std::string bytes{std::istreambuf_iterator<char>(file),
                                    std::istreambuf_iterator<char>()};
            int width = 0;
            int height = 0;
            std::string error = "it cannot be read";
            const bool ok =
                file && (svg ? platform::content_detail::SvgSize(bytes, width, height, error)
                             : platform::content_detail::PngSize(bytes, width, height, error));
            if (!ok) {
                std::cerr << "late_list: the image " << path << " has no size: " << error << "\n";
                return 1;
            }
            list << '\t' << width << '\t' << height;
        }
        list << '\n';
    }
    std::ofstream out(argv[1], std::ios::binary);
    out << list.str();
    if (!out.flush()) {
        std::cerr << "late_list: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
