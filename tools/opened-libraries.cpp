// The libraries the player and the reader open at run time (libmpv, FFmpeg's, the synthesiser),
// linked here as the build found them. Never installed: the packaging reads this program's
// dependencies (dpkg-shlibdeps) to name the packages that hold them, with the versions their
// shlibs files ask for. It prints the versions it finds.
#include <espeak-ng/speak_lib.h>
#include <mpv/client.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswresample/swresample.h>
}

#include <cstdio>

int main() {
    const char* espeakData = nullptr;
    std::printf("libmpv %lx\navcodec %u\navformat %u\navutil %u\nswresample %u\nespeak-ng %s\n",
                mpv_client_api_version(), avcodec_version(), avformat_version(), avutil_version(),
                swresample_version(), espeak_Info(&espeakData));
    return 0;
}
