#pragma once

#include "family/Nav.h"

namespace sb
{
// Publishes a song section into a mapped song-engine file the way a song engine does:
// the sequence counter is odd while the fields change.
void publish (Nav& nav, int64_t nowMilliseconds, int32_t kind, float level);
} // namespace sb
