#pragma once

#include <cstdio>
#include <cstdlib>

// Start-up timing ends at the first frame: the process leaves there, so
// tearing down what it built is not counted (the same for every probe).
inline void leaveAtFirstFrame()
{
    std::fflush(nullptr);
    std::_Exit(0);
}
