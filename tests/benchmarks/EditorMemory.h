#pragma once

namespace EditorBenchmark
{
/** In this (fresh) process: 16 processors, then their editors one by one, each in a host window.
    Prints the resident memory of 1 and of 16 open editors over the process without editor, and
    how many decoded copies of each picture the editors draw from. Zero when every editor opened. */
int runMemoryCase (bool green);
} // namespace EditorBenchmark
