// A small mutational driver for the fuzz targets, for compilers without libFuzzer:
// `fuzz-X [inputs]` replays the target's corpus, runs the seeds, then that many mutations
// of both.
#include "fuzz.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <utility>

namespace
{
// The inputs that once found a fault, kept in the source tree (tests/fuzz/corpus/X).
std::vector<std::vector<uint8_t>> corpus()
{
    std::vector<std::filesystem::path> files;
    std::error_code missing;
    // Passing an error_code makes a directory that cannot be opened give an empty range instead of
    // an exception, so a target with no corpus still runs.
    for (const auto& entry : std::filesystem::directory_iterator (TORVO_FUZZ_CORPUS, missing))
        if (entry.is_regular_file())
            files.push_back (entry.path());
    // Directory order is unspecified, and inputs are later picked by index, so sorting keeps the
    // picks repeatable.
    std::sort (files.begin(), files.end());
    std::vector<std::vector<uint8_t>> inputs;
    for (const auto& file : files)
    {
        std::ifstream in (file, std::ios::binary);
        inputs.emplace_back (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
    }
    return inputs;
}
} // namespace

int main (int argc, char** argv)
{
    // Text that is not a number gives 0, which leaves just the replay and the seeds.
    const long runs = argc > 1 ? std::atol (argv[1]) : 10000;
    auto pool = corpus();
    const size_t replayed = pool.size();
    for (auto& seed : fuzzSeeds())
        pool.push_back (std::move (seed));
    const size_t seeds = pool.size() - replayed;
    for (const auto& input : pool)
        LLVMFuzzerTestOneInput (input.data(), input.size());
    // The fixed seed makes the same corpus, seeds and run count produce the same mutations again.
    std::mt19937 rng (1234);
    for (long i = 0; i < runs; ++i)
    {
        // Edits work on a copy, so the pool entry stays intact for later picks. The pool must not
        // be empty, as its size is the divisor.
        auto input = pool[rng() % pool.size()];
        const int edits = 1 + (int) (rng() % 8);
        for (int e = 0; e < edits; ++e)
        {
            // Drawn afresh for each edit because the size may have changed. Position 0 for an
            // empty input is still valid for the insert; the other positional edits skip empty
            // inputs.
            const auto at = input.empty() ? 0 : rng() % input.size();
            switch (rng() % 5)
            {
                case 0:
                    if (! input.empty())
                        input[at] = (uint8_t) rng();
                    break;
                case 1:
                    if (! input.empty())
                        input[at] ^= (uint8_t) (1u << (rng() % 8));
                    break;
                case 2: input.insert (input.begin() + (long) at, (uint8_t) rng()); break;
                case 3:
                    if (! input.empty())
                        input.erase (input.begin() + (long) at);
                    break;
                // Cuts the input or pads it with zeros: 14 bytes become 0 to 29.
                default: input.resize (rng() % (input.size() + 16)); break;
            }
        }
        LLVMFuzzerTestOneInput (input.data(), input.size());
        // Keeps runs 0, 97, 194 and so on until the pool holds 64 inputs.
        if (i % 97 == 0 && pool.size() < 64)
            pool.push_back (input); // mutations of mutations reach further
    }
    std::printf ("fuzz: %zu corpus inputs, %zu seeds and %ld mutated inputs run, no fault\n", replayed, seeds, runs);
    return 0;
}
