// The picture on a box's face: the error sign for a failure, the information
// sign for a state the user is to know of.
#pragma once

namespace toolkit {

enum class BoxIcon { Error, Information };

}  // namespace toolkit
