#include "toolkit/image/jpeg_library.h"

namespace toolkit {

void WithJpegLibrary(const std::function<void(const JpegCalls&)>& use) {
    static constexpr JpegCalls kLinked{
        jpeg_std_error,     jpeg_CreateDecompress,  jpeg_read_header,        jpeg_start_decompress,
        jpeg_read_scanlines, jpeg_finish_decompress, jpeg_destroy_decompress, jpeg_resync_to_restart,
    };
    use(kLinked);
}

}  // namespace toolkit
