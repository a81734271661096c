// Where the tests point in the main window, in window coordinates at scale 1:
// a place inside each control the layout puts there.
#pragma once

#include "platform/geometry.h"

namespace testing_support {

constexpr platform::Point kClose{221, 24};
constexpr platform::Point kBackgroundMode{185, 24};
constexpr platform::Point kNewOrOk{47, 24};
constexpr platform::Point kBackground{125, 115};  // the background below the clock
constexpr platform::Point kHourButton{90, 149};
constexpr platform::Point kMinuteButton{125, 149};
constexpr platform::Point kSecondButton{160, 149};
constexpr platform::Point kHourField{75, 70};
constexpr platform::Point kMinuteField{125, 70};
constexpr platform::Point kSecondField{175, 70};

// The key of a digit on the keypad.
inline platform::Point Key(char digit) {
    static constexpr platform::Point keys[] = {{195, 213}, {55, 183}, {90, 183},  {125, 183}, {160, 183},
                                               {195, 183}, {55, 213}, {90, 213}, {125, 213}, {160, 213}};
    return keys[digit - '0'];
}

}  // namespace testing_support
