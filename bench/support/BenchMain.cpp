// The entry of a benchmark program without a main of its own: the run with the ratio table.
#include "BenchRatio.h"

int main(int argc, char** argv) { return vkbench::RunBenchmarks(argc, argv); }
