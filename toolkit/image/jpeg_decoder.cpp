#include "toolkit/image/jpeg_decoder.h"

#include <csetjmp>
#include <string>

#include "toolkit/image/jpeg_library.h"

#include <jerror.h>

namespace toolkit {
namespace {

constexpr JDIMENSION kMaxSide = 4096;

struct ErrorManager {
    jpeg_error_mgr Public;  // first, so libjpeg's pointer to it is a pointer to us
    std::jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX];
};

ErrorManager& ErrorsOf(j_common_ptr cinfo) {
    return *reinterpret_cast<ErrorManager*>(cinfo->err);
}

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
    ErrorManager& err = ErrorsOf(cinfo);
    err.Public.format_message(cinfo, err.Message);
    std::longjmp(err.Jump, 1);
}

// libjpeg reports damaged data as a warning and carries on with grey blocks.
// A picture like that is broken for us, so a warning ends decoding too;
// trace messages (level >= 0) are dropped.
void EmitMessage(j_common_ptr cinfo, int level) {
    if (level < 0) ErrorExit(cinfo);
}

void OutputMessage(j_common_ptr) {}

// A source over the caller's bytes. Unlike jpeg_mem_src it treats running out
// of data as an error instead of inventing an end-of-image marker.
void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr cinfo) {
    ERREXIT(cinfo, JERR_INPUT_EOF);
    return FALSE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    jpeg_source_mgr* src = cinfo->src;
    if (static_cast<unsigned long>(count) > src->bytes_in_buffer) ERREXIT(cinfo, JERR_INPUT_EOF);
    src->next_input_byte += count;
    src->bytes_in_buffer -= static_cast<std::size_t>(count);
}

void Refuse(j_decompress_ptr cinfo, const char* why) {
    std::snprintf(ErrorsOf(reinterpret_cast<j_common_ptr>(cinfo)).Message, JMSG_LENGTH_MAX, "%s", why);
}

// Runs libjpeg between setjmp and its longjmp. Nothing with a destructor may
// live in this frame across a libjpeg call, because longjmp skips destructors;
// the caller owns `out` and destroys `cinfo`. Returns false with the reason
// in the error manager's message.
bool Decompress(const JpegCalls& jpeg, std::span<const std::uint8_t> data, jpeg_decompress_struct& cinfo,
                jpeg_source_mgr& source, Bitmap& out) {
    if (setjmp(ErrorsOf(reinterpret_cast<j_common_ptr>(&cinfo)).Jump)) return false;

    jpeg.CreateDecompress(&cinfo, JPEG_LIB_VERSION, sizeof cinfo);
    source.next_input_byte = data.data();
    source.bytes_in_buffer = data.size();
    source.init_source = InitSource;
    source.fill_input_buffer = FillInputBuffer;
    source.skip_input_data = SkipInputData;
    source.resync_to_restart = jpeg.ResyncToRestart;
    source.term_source = TermSource;
    cinfo.src = &source;

    jpeg.ReadHeader(&cinfo, TRUE);
    if (cinfo.num_components == 3) {
        cinfo.out_color_space = JCS_RGB;
    } else if (cinfo.num_components == 1 && cinfo.jpeg_color_space == JCS_GRAYSCALE) {
        cinfo.out_color_space = JCS_GRAYSCALE;  // expanded below: IJG 6b has no grey-to-RGB
    } else {
        Refuse(&cinfo, "only three-component and greyscale pictures are supported");
        return false;
    }
    if (cinfo.image_width > kMaxSide || cinfo.image_height > kMaxSide) {
        Refuse(&cinfo, "the picture is larger than 4096 x 4096");
        return false;
    }

    jpeg.StartDecompress(&cinfo);
    const int width = static_cast<int>(cinfo.output_width);
    const int components = cinfo.output_components;
    out = Bitmap(width, static_cast<int>(cinfo.output_height));
    // Allocated from libjpeg's own pool, so jpeg_destroy_decompress frees it.
    JSAMPARRAY row = cinfo.mem->alloc_sarray(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                             cinfo.output_width * static_cast<JDIMENSION>(components), 1);
    while (cinfo.output_scanline < cinfo.output_height) {
        const int y = static_cast<int>(cinfo.output_scanline);
        jpeg.ReadScanlines(&cinfo, row, 1);
        const JSAMPLE* in = row[0];
        Pixel* dst = out.Row(y);
        for (int x = 0; x < width; ++x, in += components) {
            dst[x] = components == 3 ? Rgb(in[0], in[1], in[2]) : Rgb(in[0], in[0], in[0]);
        }
    }
    jpeg.FinishDecompress(&cinfo);
    return true;
}

}  // namespace

Bitmap DecodeJpeg(std::span<const std::uint8_t> data) {
    ErrorManager err{};
    Bitmap out;
    bool decoded = false;
    WithJpegLibrary([&](const JpegCalls& jpeg) {
        jpeg_decompress_struct cinfo{};
        jpeg_source_mgr source{};
        cinfo.err = jpeg.StdError(&err.Public);
        err.Public.error_exit = ErrorExit;
        err.Public.emit_message = EmitMessage;
        err.Public.output_message = OutputMessage;
        // Also runs when allocating the bitmap throws. Safe on a struct that
        // jpeg_CreateDecompress never reached: it checks for a memory manager.
        struct Destroyer {
            const JpegCalls& jpeg;
            jpeg_decompress_struct* cinfo;
            ~Destroyer() { jpeg.DestroyDecompress(cinfo); }
        } destroyer{jpeg, &cinfo};
        decoded = Decompress(jpeg, data, cinfo, source, out);
    });
    if (!decoded) throw ImageError(std::string("the background picture is not a valid JPEG: ") + err.Message);
    return out;
}

}  // namespace toolkit
