#pragma once

#include "lang/Sprak.h"

namespace test
{
// The process-wide language, put back as the test found it.
struct SparatSprak
{
    const bool sparatLage = sprak::lage();
    const bool sparatLaddat = sprak::laddat();

    ~SparatSprak()
    {
        sprak::lage() = sparatLage;
        sprak::laddat() = sparatLaddat;
    }

    static void language (bool english)
    {
        sprak::lage() = english;
        sprak::laddat() = true;
    }
};
} // namespace test
