// convert-image's command line: the two paths and --background's colour.

#include <string>
#include <vector>

#include "tools/imageConvert.h"

// The hexadecimal form is tried first, then the comma form. `options` is written only once the
// whole text has passed, so a refused colour leaves it as it was. "#ff8000" gives 255, 128, 0.
bool parseBackground(const std::string& text, imageConvertOptions& options, std::string& error) {
    unsigned rgb[3] = {0, 0, 0};
    const std::string hex = !text.empty() && text[0] == '#' ? text.substr(1) : text;
    bool ok = false;
    // The digit test keeps std::stoul from meeting a sign, a space or a letter it would throw on.
    // "10,2,3" is six characters long too, but its commas fail here and send it to the branch
    // below.
    if (hex.size() == 6 && hex.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos) {
        for (int c = 0; c < 3; ++c)
            rgb[c] = static_cast<unsigned>(std::stoul(hex.substr(2 * c, 2), nullptr, 16));
        ok = true;
    } else if (text.find(',') != std::string::npos) {
        // Exactly three decimal numbers from 0 to 255, nothing else.
        std::size_t start = 0;
        int count = 0;
        ok = true;
        while (ok && count < 3) {
            // The third number runs to the end of the text, so "1,2,3,4" leaves "3,4" as its last
            // part, which fails the digit test. In "1,2" no second comma is found and the part
            // becomes empty, which is refused as well.
            const std::size_t end = count < 2 ? text.find(',', start) : text.size();
            const std::string part = end == std::string::npos ? "" : text.substr(start, end - start);
            ok = !part.empty() && part.size() <= 3 &&
                 part.find_first_not_of("0123456789") == std::string::npos;
            if (ok) rgb[count] = static_cast<unsigned>(std::stoul(part));
            ok = ok && rgb[count] <= 255;
            ++count;
            start = end == std::string::npos ? end : end + 1;
        }
    }
    if (!ok) {
        error = "--background needs a colour as #rrggbb or r,g,b (each 0 to 255), not \"" + text + "\"";
        return false;
    }
    options.flatten = true;
    for (int c = 0; c < 3; ++c) options.background[c] = static_cast<unsigned char>(rgb[c]);
    return true;
}

bool parseImageConvertArgs(const std::vector<std::string>& args, imageConvertOptions& options,
                           std::string& inPath, std::string& outPath, std::string& problem) {
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--background") {
            if (i + 1 == args.size()) {
                problem = "--background needs a colour as #rrggbb or r,g,b";
                return false;
            }
            // The next argument is taken as the colour whatever it looks like, and skipped so that
            // it isn't counted as a path. When the option is repeated, the last colour wins.
            if (!parseBackground(args[++i], options, problem)) return false;
        } else if (a.size() > 1 && a[0] == '-') {
            problem = "unknown option " + a;
            return false;
        } else {
            // A lone "-" also ends up here, as the option test wants more than one character.
            paths.push_back(a);
        }
    }
    if (paths.size() != 2) {
        problem = "convert-image needs IN and OUT.tga";
        return false;
    }
    inPath = paths[0];
    outPath = paths[1];
    return true;
}
