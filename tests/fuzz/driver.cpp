// A small mutational driver for the fuzz targets, for compilers without libFuzzer:
// `fuzz-X [inputs]` runs the seeds, then that many mutations of them.
#include "fuzz.h"

#include <cstdio>
#include <cstdlib>
#include <random>

int main (int argc, char** argv)
{
    const long runs = argc > 1 ? std::atol (argv[1]) : 10000;
    auto pool = fuzzSeeds();
    const size_t seeds = pool.size();
    for (const auto& seed : pool)
        LLVMFuzzerTestOneInput (seed.data(), seed.size());
    std::mt19937 rng (1234);
    for (long i = 0; i < runs; ++i)
    {
        auto input = pool[rng() % pool.size()];
        const int edits = 1 + (int) (rng() % 8);
        for (int e = 0; e < edits; ++e)
        {
            const auto at = input.empty() ? 0 : rng() % input.size();
            switch (rng() % 5)
            {
                case 0: if (! input.empty()) input[at] = (uint8_t) rng(); break;
                case 1: if (! input.empty()) input[at] ^= (uint8_t) (1u << (rng() % 8)); break;
                case 2: input.insert (input.begin() + (long) at, (uint8_t) rng()); break;
                case 3: if (! input.empty()) input.erase (input.begin() + (long) at); break;
                default: input.resize (rng() % (input.size() + 16)); break;
            }
        }
        LLVMFuzzerTestOneInput (input.data(), input.size());
        if (i % 97 == 0 && pool.size() < 64)
            pool.push_back (input); // mutations of mutations reach further
    }
    std::printf ("fuzz: %zu seeds and %ld mutated inputs run, no fault\n", seeds, runs);
    return 0;
}
