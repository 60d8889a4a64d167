#pragma once

#include <cstdio>
#include <cstring>

// Which configuration the measured program was built in (the benchmarks and the program are
// built together). Figures for the README come from the Release build: scripts/bench.sh.
inline void announceBuildType()
{
    const char *type = QUILLMOTH_BUILD_TYPE;
    std::printf("build: %s\n", *type ? type : "(no build type)");
    if (std::strcmp(type, "Release") != 0)
        std::printf("  (not the Release build: scripts/bench.sh builds and runs that one)\n");
    std::fflush(stdout);
}
