/*
 * Declares a table of function pointers through which FFmpeg and espeak-ng are called once they
 * have been opened at run time. A single macro list names each function with the library it comes
 * from, and it is expanded twice: here into the members of MediaLibraries, and in load() into the
 * lookups that fill them. The library headers supply the declarations the pointer types are taken
 * from, and FFmpeg's also the version macros that go into the sonames. A caller gets the table
 * from mediaLibraries() and must check it for null first.
 */
#pragma once

#include <espeak-ng/speak_lib.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <QString>

namespace ortavina::reader {

// The decoders and the speech synthesiser that reading along by the voice uses, with what they
// link (some two hundred libraries): opened when a fragment is first aligned, so that the reader
// opens its window without them.
#define ORTAVINA_MEDIA_FUNCTIONS(X)                                                                \
    X(avutil, av_channel_layout_copy)                                                              \
    X(avutil, av_channel_layout_uninit)                                                            \
    X(avutil, av_rescale_rnd)                                                                      \
    X(avutil, av_log_set_level)                                                                    \
    X(avutil, av_dict_set)                                                                         \
    X(avutil, av_dict_free)                                                                        \
    X(avutil, av_frame_alloc)                                                                      \
    X(avutil, av_frame_free)                                                                       \
    X(avutil, av_frame_unref)                                                                      \
    X(avcodec, avcodec_alloc_context3)                                                             \
    X(avcodec, avcodec_parameters_to_context)                                                      \
    X(avcodec, avcodec_open2)                                                                      \
    X(avcodec, avcodec_send_packet)                                                                \
    X(avcodec, avcodec_receive_frame)                                                              \
    X(avcodec, avcodec_free_context)                                                               \
    X(avcodec, av_packet_alloc)                                                                    \
    X(avcodec, av_packet_free)                                                                     \
    X(avcodec, av_packet_unref)                                                                    \
    X(avformat, avformat_open_input)                                                               \
    X(avformat, avformat_find_stream_info)                                                         \
    X(avformat, av_find_best_stream)                                                               \
    X(avformat, av_read_frame)                                                                     \
    X(avformat, avformat_close_input)                                                              \
    X(swresample, swr_alloc_set_opts2)                                                             \
    X(swresample, swr_init)                                                                        \
    X(swresample, swr_free)                                                                        \
    X(swresample, swr_get_delay)                                                                   \
    X(swresample, swr_convert)                                                                     \
    X(espeak, espeak_Initialize)                                                                   \
    X(espeak, espeak_SetSynthCallback)                                                             \
    X(espeak, espeak_SetVoiceByName)                                                               \
    X(espeak, espeak_SetParameter)                                                                 \
    X(espeak, espeak_Synth)

// A member carries the name of the function it points to, so a call reads
// libraries->av_frame_alloc(). A new function needs just a line in the list: its first word must
// be one of the handle variables in load(), its second a function declared by the headers above.
// The pointers start null and are filled in list order, but mediaLibraries() hands the table out
// only when all of them were found.
struct MediaLibraries {
// X(avutil, av_frame_alloc) becomes a member av_frame_alloc of type decltype(&::av_frame_alloc),
// so the pointer has exactly the type the header declares. The :: names the global function, not
// the member of the same name. decltype does not evaluate its operand, so nothing here refers to
// the library at link time.
#define ORTAVINA_MEDIA_MEMBER(library, name) decltype(&::name) name = nullptr;
    ORTAVINA_MEDIA_FUNCTIONS(ORTAVINA_MEDIA_MEMBER)
#undef ORTAVINA_MEDIA_MEMBER
};

// Opened on the first call (from any thread; a second caller waits for the first) and kept for
// the life of the process. Null when one of them cannot be opened, with the reason in *why.
const MediaLibraries* mediaLibraries(QString* why = nullptr);

} // namespace ortavina::reader
