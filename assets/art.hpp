#pragma once

namespace brightloom {

// The art is compiled into a static library; calling this keeps it in the program and
// registers it under ":/art/". Safe to call more than once.
void init_art_resources();

}  // namespace brightloom
