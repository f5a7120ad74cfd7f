// Aligns a text with its recording as the reader does in the background, and prints the CPU time
// it took: readalong TEXT_FILE AUDIO_FILE
#include "reader/text.h"
#include "reader/voicealign.h"

#include <QCoreApplication>

#include <cstdio>
#include <ctime>

using namespace ortavina::reader;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: readalong TEXT_FILE AUDIO_FILE\n");
        return 2;
    }
    const LoadedText text = loadText(QString::fromLocal8Bit(argv[1]));
    timespec from{};
    timespec to{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &from);
    const AlignOutcome outcome = alignText(cleanText(text.text), QString::fromLocal8Bit(argv[2]));
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &to);
    const double seconds =
        static_cast<double>(to.tv_sec - from.tv_sec) + (to.tv_nsec - from.tv_nsec) / 1e9;
    std::printf("outcome %d, %zu sentences, fit %.2f, %.2f s of CPU\n",
                static_cast<int>(outcome.kind), outcome.sentences.size(), outcome.fit, seconds);
    return outcome.kind == AlignOutcome::Aligned ? 0 : 1;
}
