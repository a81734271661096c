/*
 * Supplies libjpeg's functions to a decode callback from a library loaded at run time. A
 * remembered picture is tried first, and a hit returns before anything is loaded. Otherwise the
 * library is opened, its functions are looked up, the callback runs, and its result is remembered
 * under the library's path.
 */
#include "toolkit/image/jpeg_library.h"

#include <optional>
#include <string>

#include "platform/posix/dynamic_library.h"
#include "toolkit/image/image_error.h"
#include "toolkit/image/remembered_picture.h"

namespace toolkit {

namespace {

// The header's interface version is the one the library's soname carries.
static_assert(JPEG_LIB_VERSION == 62, "the decoder loads libjpeg.so.62");
constexpr char kSoname[] = "libjpeg.so.62";
constexpr char kPackage[] = "libjpeg62-turbo";

JpegCalls Lookup(const platform::DynamicLibrary& library) {
    // Filled by position, so the order must match the fields of JpegCalls.
    return {
        library.Function<decltype(jpeg_std_error)>("jpeg_std_error"),
        library.Function<decltype(jpeg_CreateDecompress)>("jpeg_CreateDecompress"),
        library.Function<decltype(jpeg_read_header)>("jpeg_read_header"),
        library.Function<decltype(jpeg_start_decompress)>("jpeg_start_decompress"),
        library.Function<decltype(jpeg_read_scanlines)>("jpeg_read_scanlines"),
        library.Function<decltype(jpeg_finish_decompress)>("jpeg_finish_decompress"),
        library.Function<decltype(jpeg_destroy_decompress)>("jpeg_destroy_decompress"),
        library.Function<decltype(jpeg_resync_to_restart)>("jpeg_resync_to_restart"),
    };
}

}  // namespace

Bitmap DecodeWithJpegLibrary(std::span<const std::uint8_t> data,
                             const std::function<Bitmap(const JpegCalls&)>& decode) {
    if (std::optional<Bitmap> remembered = RememberedPicture(data)) return std::move(*remembered);
    // Declared outside the try block so that the library outlives the decode and the Path() call,
    // both of which need it.
    std::optional<platform::DynamicLibrary> library;
    JpegCalls calls{};
    try {
        library.emplace(kSoname);
        calls = Lookup(*library);
    } catch (const platform::LibraryError& e) {
        throw ImageError(std::string("cannot load libjpeg (Debian package ") + kPackage + "): " + e.what());
    }
    // Outside the try block, so the callback's own exceptions pass through unchanged, and a failed
    // decode is never remembered.
    Bitmap picture = decode(calls);
    RememberPicture(data, picture, library->Path());
    return picture;
}

}  // namespace toolkit
