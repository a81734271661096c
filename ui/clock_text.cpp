#include "ui/clock_text.h"

namespace ui {

std::string FormatClock(std::int32_t seconds) {
    // Division truncates toward zero, so every remainder keeps the sign.
    const std::int32_t hours = seconds / 3600;
    std::string text = std::to_string(hours);
    if (text.size() == 1) text.insert(0, 1, '0');

    const std::int32_t rest = seconds - hours * 3600;
    const std::int32_t minutes = rest / 60;
    text += ':' + std::to_string(minutes);
    if (text.size() == 4) text.insert(3, 1, '0');

    text += ':' + std::to_string(rest - minutes * 60);
    if (text.size() == 7) text.insert(6, 1, '0');
    return text;
}

}  // namespace ui
