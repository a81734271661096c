#include "toolkit/image/jpeg_library.h"

namespace toolkit {

// Linked in, the library costs no loading: nothing is worth remembering.
Bitmap DecodeWithJpegLibrary(std::span<const std::uint8_t> /*data*/,
                             const std::function<Bitmap(const JpegCalls&)>& decode) {
    static constexpr JpegCalls kLinked{
        jpeg_std_error,     jpeg_CreateDecompress,  jpeg_read_header,        jpeg_start_decompress,
        jpeg_read_scanlines, jpeg_finish_decompress, jpeg_destroy_decompress, jpeg_resync_to_restart,
    };
    return decode(kLinked);
}

}  // namespace toolkit
