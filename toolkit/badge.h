// A key only T can cut: a method that takes Badge<T> can be called from T
// alone, so a header can say which class of the toolkit a call belongs to and
// the compiler keeps the program out of it.
#pragma once

namespace toolkit {

template <class T>
class Badge {
    friend T;
    Badge() = default;
};

}  // namespace toolkit
