// The libjpeg calls the decoder makes. On Linux the system's libjpeg is loaded
// for one decode and unloaded after it, so none of it stays resident for the
// long wait; where there is no system library (Windows) it is linked in.
#pragma once

#include <cstdio>  // jpeglib.h uses FILE and size_t without including them
#include <functional>

#include <jpeglib.h>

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

// Calls `use` with libjpeg's functions, valid until it returns. Throws
// ImageError naming what is missing when the library cannot be loaded.
void WithJpegLibrary(const std::function<void(const JpegCalls&)>& use);

}  // namespace toolkit
