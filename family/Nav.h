#pragma once

#include <cstdint>
#include <string>

namespace sb
{
// The family's shared song-engine file, mapped shared; this instrument only reads it.
struct Nav
{
    static constexpr uint32_t kMagic = 0x4E415631; // "NAV1"
    static constexpr int64_t kLength = 136;
    // Byte offsets of the fields this instrument reads.
    static constexpr int kSeqAt = 8, kTimeAt = 16, kFlagAAt = 40, kFlagBAt = 104, kKindAt = 108, kLevelAt = 112,
                         kSecondAt = 116;

    void* address = nullptr;
    int64_t offset = 0;
    int64_t length = 0;
    int fd = -1;

    Nav() = default;
    Nav (const Nav&) = delete;
    Nav& operator= (const Nav&) = delete;
    ~Nav() { close(); }

    // Vinterljus/Nav/nav.map below the user's application data folder.
    static std::string defaultPath();

    bool mapped() const { return address != nullptr; }
    // Maps the file at path, creating it (and its folders) when missing; a link at path is
    // never followed.
    bool open (const std::string& path);
    void close();
    // The writer shrank the file under the mapping; the mapping now reads zeros.
    bool broken() const;
};

struct NavMotor
{
    bool active = false;
    int32_t kind = 0;
    float level = 0.5f;

    void update (const Nav& nav, int64_t nowMilliseconds, double seconds);
};
} // namespace sb
