#include "family/Nav.h"

namespace sb
{
bool Nav::open() { return mapped(); }

void Nav::close()
{
    address = nullptr;
    length = 0;
    fd = -1;
}

void NavMotor::update (const Nav& nav, int64_t, double)
{
    if (! nav.mapped())
    {
        active = false;
        kind = 0;
        level = 0.5f;
    }
}
} // namespace sb
