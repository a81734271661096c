// The 32 x 32, 16-color program icon: a miniature of the collapsed window.
#pragma once

#include "writers.h"

namespace generator {

IndexedImage DrawIcon();

}  // namespace generator
