#pragma once

#include <cstdint>

namespace sb
{
// The family's shared song-engine file, mapped read-only in practice.
struct Nav
{
    void* address = nullptr;
    int64_t offset = 0;
    int64_t length = 0;
    int fd = -1;

    Nav() = default;
    Nav (const Nav&) = delete;
    Nav& operator= (const Nav&) = delete;
    ~Nav() { close(); }

    bool mapped() const { return address != nullptr; }
    bool open();
    void close();
};

struct NavMotor
{
    bool active = false;
    int32_t kind = 0;
    float level = 0.5f;

    void update (const Nav& nav, int64_t nowMilliseconds, double seconds);
};
} // namespace sb
