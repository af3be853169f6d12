#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Each fuzz target defines the libFuzzer entry point and a few valid inputs to start
// from; the plain driver mutates those when no coverage-guided fuzzer is at hand.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);
std::vector<std::vector<uint8_t>> fuzzSeeds();
