/*
 * Turns a picture embedded in the program into a bitmap, reporting both a failed lookup and a
 * failed decode as LayoutError.
 */
#include "ui/pictures.h"

#include <string>

#include "resources/resources.h"
#include "toolkit/image/bmp_decoder.h"
#include "toolkit/image/image_error.h"
#include "toolkit/image/jpeg_decoder.h"

namespace ui {

toolkit::Bitmap LoadPicture(std::string_view name) {
    const auto data = resources::Find(name);
    const std::string quoted = "the picture \"" + std::string(name) + "\"";
    if (data.empty()) throw LayoutError(quoted + " is missing from the program");
    try {
        // The ending alone picks the decoder, and case counts: "a.JPG" would go to DecodeBmp.
        return name.ends_with(".jpg") ? toolkit::DecodeJpeg(data) : toolkit::DecodeBmp(data);
    } catch (const toolkit::ImageError& error) {
        throw LayoutError(quoted + " cannot be shown: " + error.what());
    }
}

}  // namespace ui
