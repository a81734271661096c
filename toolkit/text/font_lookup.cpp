/*
 * Opens libfontconfig at run time, asks it for the regular and the bold file of the configured
 * family, and writes both paths to a small cache file. FindFaceFiles does that lookup, resolving
 * the library's functions into a table that FindFile calls once per weight. RememberedFaceFiles
 * only reads the cache file back: it checks the layout of the text, not whether the paths still
 * lead to the face, which is left to the caller.
 */
#include "toolkit/text/font_lookup.h"

#include <fontconfig/fontconfig.h>

#include <memory>

#include "platform/posix/cache_files.h"
#include "platform/posix/dynamic_library.h"
#include "toolkit/config.h"
#include "toolkit/text/font_cache.h"

namespace toolkit {

namespace {

// Two lines: the regular file, then the bold one.
constexpr char kRememberedFiles[] = "font-files";

// The types come from fontconfig's header, but the addresses are looked up by name in the opened
// library, so the pointers may be called only while that library stays loaded.
struct Fontconfig {
    explicit Fontconfig(const platform::DynamicLibrary& library)
        : InitLoadConfigAndFonts(library.Function<decltype(FcInitLoadConfigAndFonts)>("FcInitLoadConfigAndFonts")),
          ConfigDestroy(library.Function<decltype(FcConfigDestroy)>("FcConfigDestroy")),
          PatternCreate(library.Function<decltype(FcPatternCreate)>("FcPatternCreate")),
          PatternDestroy(library.Function<decltype(FcPatternDestroy)>("FcPatternDestroy")),
          PatternAddString(library.Function<decltype(FcPatternAddString)>("FcPatternAddString")),
          PatternAddInteger(library.Function<decltype(FcPatternAddInteger)>("FcPatternAddInteger")),
          PatternGetString(library.Function<decltype(FcPatternGetString)>("FcPatternGetString")),
          ConfigSubstitute(library.Function<decltype(FcConfigSubstitute)>("FcConfigSubstitute")),
          DefaultSubstitute(library.Function<decltype(FcDefaultSubstitute)>("FcDefaultSubstitute")),
          FontMatch(library.Function<decltype(FcFontMatch)>("FcFontMatch")),
          Fini(library.Function<decltype(FcFini)>("FcFini")) {}

    decltype(FcInitLoadConfigAndFonts)* InitLoadConfigAndFonts;
    decltype(FcConfigDestroy)* ConfigDestroy;
    decltype(FcPatternCreate)* PatternCreate;
    decltype(FcPatternDestroy)* PatternDestroy;
    decltype(FcPatternAddString)* PatternAddString;
    decltype(FcPatternAddInteger)* PatternAddInteger;
    decltype(FcPatternGetString)* PatternGetString;
    decltype(FcConfigSubstitute)* ConfigSubstitute;
    decltype(FcDefaultSubstitute)* DefaultSubstitute;
    decltype(FcFontMatch)* FontMatch;
    decltype(FcFini)* Fini;
};

// Before the library goes, everything it keeps for the whole process goes too.
struct Finish {
    const Fontconfig& Library;
    ~Finish() { Library.Fini(); }
};

// The face's file for one weight.
std::string FindFile(const Fontconfig& fc, FcConfig* config, bool bold) {
    FcPattern* pattern = fc.PatternCreate();
    fc.PatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(config::kSansSerifFamily));
    fc.PatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    fc.PatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    // FcFontMatch expects a pattern that has been through both steps: first the configuration's
    // own rules, then defaults for whatever is still unset.
    fc.ConfigSubstitute(config, pattern, FcMatchPattern);
    fc.DefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = fc.FontMatch(config, pattern, &result);
    fc.PatternDestroy(pattern);
    std::string file;
    FcChar8* family = nullptr;
    FcChar8* path = nullptr;
    // fontconfig always offers some face; only the one we asked for fits the layout.
    if (match != nullptr && fc.PatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
        std::string(reinterpret_cast<const char*>(family)) == config::kSansSerifFamily &&
        fc.PatternGetString(match, FC_FILE, 0, &path) == FcResultMatch)
        file = reinterpret_cast<const char*>(path);
    // The family and path strings belong to the match, so the path is copied into a std::string
    // before this frees them.
    if (match != nullptr) fc.PatternDestroy(match);
    // Still empty when there was no match, when another family was offered, or when the match
    // names no file.
    if (file.empty())
        throw FontError(std::string("the font \"") + config::kSansSerifFamily + "\" is not installed (Debian package " +
                        config::kSansSerifPackage + ")");
    return file;
}

}  // namespace

FaceFiles FindFaceFiles() {
    FaceFiles files;
    try {
        const platform::DynamicLibrary library("libfontconfig.so.1");
        const Fontconfig fc(library);
        // Locals go in reverse order, also when FindFile throws: first the configuration is
        // destroyed, then Finish calls FcFini, and the library goes last. Declaring them in
        // another order would call into fontconfig after it was shut down or closed.
        const Finish finish{fc};
        const std::unique_ptr<FcConfig, decltype(fc.ConfigDestroy)> config(fc.InitLoadConfigAndFonts(),
                                                                             fc.ConfigDestroy);
        if (!config) throw FontError("cannot load the fontconfig configuration");
        files = {FindFile(fc, config.get(), false), FindFile(fc, config.get(), true)};
    } catch (const platform::LibraryError& e) {
        throw FontError(std::string("cannot look the font up: ") + e.what());
    }
    // A newline ends each path in the cache file, so a path containing one could not be read back;
    // such an answer is returned but not stored.
    if (files.Regular.find('\n') == std::string::npos && files.Bold.find('\n') == std::string::npos)
        platform::StoreCacheFile(kRememberedFiles, files.Regular + '\n' + files.Bold + '\n');
    return files;
}

std::optional<FaceFiles> RememberedFaceFiles() {
    const std::optional<std::string> text = platform::ReadCacheFile(kRememberedFiles);
    if (!text) return std::nullopt;
    const std::size_t first = text->find('\n');
    if (first == std::string::npos) return std::nullopt;
    const std::size_t second = text->find('\n', first + 1);
    // The second newline must be the last character, which refuses a cut-off file and one with
    // extra lines. With the paths /a and /b the newlines stand at 2 and 5 of 6 characters, so the
    // bold path is the 5 - 2 - 1 = 2 characters from 3 on.
    if (second == std::string::npos || second + 1 != text->size()) return std::nullopt;
    FaceFiles files{text->substr(0, first), text->substr(first + 1, second - first - 1)};
    if (files.Regular.empty() || files.Bold.empty()) return std::nullopt;
    return files;
}

}  // namespace toolkit
