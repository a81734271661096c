// The libjpeg calls the decoder makes. On Linux the system's libjpeg is loaded
// for one decode and unloaded after it, so none of it stays resident for the
// long wait, and the picture it made is remembered for the next start; where
// there is no system library (Windows) it is linked in.
#pragma once

#include <cstdint>
#include <cstdio>  // jpeglib.h uses FILE and size_t without including them
#include <functional>
#include <span>

#include <jpeglib.h>

#include "toolkit/graphics/bitmap.h"

namespace toolkit {

struct JpegCalls {
    decltype(jpeg_std_error)* StdError;
    decltype(jpeg_CreateDecompress)* CreateDecompress;
    decltype(jpeg_read_header)* ReadHeader;
    decltype(jpeg_start_decompress)* StartDecompress;
    decltype(jpeg_read_scanlines)* ReadScanlines;
    decltype(jpeg_finish_decompress)* FinishDecompress;
    decltype(jpeg_destroy_decompress)* DestroyDecompress;
    decltype(jpeg_resync_to_restart)* ResyncToRestart;
};

// The picture `decode` makes of `data` with libjpeg's functions, valid while
// it runs. On Linux a picture made of the same bytes by the same program and
// libjpeg is taken from the cache directory instead, without loading libjpeg,
// and a new one is kept there. Throws ImageError naming what is missing when
// the library cannot be loaded.
Bitmap DecodeWithJpegLibrary(std::span<const std::uint8_t> data,
                             const std::function<Bitmap(const JpegCalls&)>& decode);

}  // namespace toolkit
