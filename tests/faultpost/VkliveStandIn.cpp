// Stand-in for the client program restarted by the crash-report sender: appends its arguments (after the program
// path, one a line, then "--") to the file named by FAULTPOST_TEST_RECORD and ends.
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const char* record = std::getenv("FAULTPOST_TEST_RECORD");
    if (!record) return 0;
    FILE* f = std::fopen(record, "a");
    if (!f) return 0;
    for (int i = 1; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
    std::fprintf(f, "--\n");
    std::fclose(f);
    return 0;
}
