// Undefined behaviour on purpose: in a sanitized build the program must stop at it, so that a
// finding in a test or a fuzz run fails it instead of scrolling past in a log.
#include <climits>
#include <cstdio>

int main(int argc, char**) {
    volatile int big = INT_MAX - 1 + argc; // INT_MAX, unknown to the compiler
    const int over = big + 1;
    std::printf("went on after undefined behaviour (%d)\n", over);
    return 0;
}
