#include "render/video_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "core/text.h"
#include "render/render_error.h"

namespace qel_host {
namespace {

constexpr double max_video_rate = 1000.0;  // frames per second

// An encoder to try: by its FFmpeg name, or (name null) the first one
// libavcodec has for the codec.
struct encoder_choice {
    const char* name;
    AVCodecID codec;
};

struct container {
    const char* extension;
    const char* muxer;  // libavformat's short name
    std::vector<encoder_choice> encoders;  // in order of preference
    const char* remedy;
    const char* muxer_options;  // the muxer's settings, "key=value:key=value"
};

// The muxer settings behind a file that plays up to its last whole piece:
// every container writes as it goes (flush_packets); MP4 and QuickTime start
// with an empty index, then self-contained fragments (without, the index
// that makes the file playable comes at the very end); Matroska and WebM
// clusters need no trailer to be read.
constexpr const char* fragmented_mp4 =
    "movflags=frag_keyframe+empty_moov+default_base_moof:frag_duration=1000000:flush_packets=1";
constexpr const char* streamed_matroska = "cluster_time_limit=1000:flush_packets=1";

const std::vector<container>& containers() {
    static const std::vector<encoder_choice> h264_first = {
        {"libx264", AV_CODEC_ID_H264}, {nullptr, AV_CODEC_ID_H264}, {nullptr, AV_CODEC_ID_MPEG4}};
    static const std::vector<container> all = {
        {".mp4", "mp4", h264_first, "install libavcodec with libx264", fragmented_mp4},
        {".mov", "mov", h264_first, "install libavcodec with libx264", fragmented_mp4},
        {".mkv", "matroska", h264_first, "install libavcodec with libx264", streamed_matroska},
        {".webm", "webm", {{"libvpx-vp9", AV_CODEC_ID_VP9}, {nullptr, AV_CODEC_ID_VP9}, {"libvpx", AV_CODEC_ID_VP8}},
         "install libavcodec with libvpx", streamed_matroska},
    };
    return all;
}

// Settings each encoder is opened with: fast enough to keep up with a frame
// loop, good enough for frames of flat colours and thin edges. Options an
// encoder does not know are left unused.
const char* encoder_options(const std::string& encoder) {
    if (encoder == "libx264") return "preset=veryfast:crf=20";
    if (encoder == "libvpx-vp9") return "deadline=realtime:cpu-used=8:crf=30:b=0:row-mt=1";
    if (encoder == "libvpx") return "deadline=realtime:cpu-used=8:crf=10:b=2000000";
    return "";
}

// FFmpeg's log, kept off standard error: its last error line, per thread,
// joins our own message.
thread_local std::string last_ffmpeg_error;

void keep_last_error(void* object, int level, const char* format, va_list arguments) {
    if (level > AV_LOG_ERROR) return;
    char line[512];
    int prefix = 1;
    av_log_format_line(object, level, format, arguments, line, sizeof line, &prefix);
    std::string text = line;
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    last_ffmpeg_error = text;
}

// Throws "doing: cause" for a failed status, in FFmpeg's words.
void check(int status, const char* doing) {
    if (status >= 0) return;
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(status, text, sizeof text);
    std::string cause = std::string(doing) + ": " + text;
    if (!last_ffmpeg_error.empty()) cause += " (" + last_ffmpeg_error + ")";
    last_ffmpeg_error.clear();
    throw render_error(cause);
}

std::string codec_words(AVCodecID codec) {
    const AVCodecDescriptor* d = avcodec_descriptor_get(codec);
    return d ? d->long_name : avcodec_get_name(codec);
}

std::string missing_encoders_text(const container& c) {
    std::vector<std::string> names;
    for (const encoder_choice& e : c.encoders)
        if (std::find(names.begin(), names.end(), codec_words(e.codec)) == names.end())
            names.push_back(codec_words(e.codec));
    std::string text = "this FFmpeg has no encoder for ";
    for (size_t i = 0; i < names.size(); ++i) text += (i ? (i + 1 == names.size() ? " or " : ", ") : "") + names[i];
    return text + " (" + c.remedy + ")";
}

AVPixelFormat pixel_format_for(const AVCodec* codec) {
    if (!codec->pix_fmts) return AV_PIX_FMT_YUV420P;
    for (const AVPixelFormat* f = codec->pix_fmts; *f != AV_PIX_FMT_NONE; ++f)
        if (*f == AV_PIX_FMT_YUV420P) return *f;
    return codec->pix_fmts[0];
}

// The container of `path`, after the checks that need no FFmpeg object;
// throws render_error with the bare cause.
const container& container_checked(const std::string& path, int width, int height, double frames_per_second) {
    const std::string extension = lower_extension(path);
    const auto& all = containers();
    const auto c = std::find_if(all.begin(), all.end(), [&](const container& k) { return extension == k.extension; });
    if (c == all.end())
        throw render_error("unknown video extension '" + extension + "' (use .mp4, .mov, .mkv or .webm)");
    if (width < 2 || height < 2)
        throw render_error("a video frame needs 2 or more pixels each way (got " + std::to_string(width) + "x" +
                           std::to_string(height) + ")");
    if (!(frames_per_second > 0.0 && frames_per_second <= max_video_rate))
        throw render_error("the frame rate must be above 0 and at most 1000 (got " + std::to_string(frames_per_second) +
                           ")");
    return *c;
}

}  // namespace

// Everything FFmpeg holds for one file. The opening steps throw
// render_error with the bare cause; video_writer adds the file's name.
struct video_writer::ffmpeg_objects {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    SwsContext* scale = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    int64_t next_pts = 0;

    ~ffmpeg_objects() {
        av_packet_free(&packet);
        av_frame_free(&frame);
        sws_freeContext(scale);
        avcodec_free_context(&codec);
        if (format && format->pb) avio_closep(&format->pb);
        avformat_free_context(format);
    }

    // The first encoder of the container's list that opens at this size and
    // rate; its FFmpeg name.
    std::string open_encoder(const container& c, int width, int height, AVRational rate) {
        for (const encoder_choice& choice : c.encoders) {
            const AVCodec* found = choice.name ? avcodec_find_encoder_by_name(choice.name) : avcodec_find_encoder(choice.codec);
            if (!found || avformat_query_codec(format->oformat, found->id, FF_COMPLIANCE_NORMAL) != 1) continue;
            if (try_encoder(found, width, height, rate)) return found->name;
        }
        throw render_error(missing_encoders_text(c));
    }

    bool try_encoder(const AVCodec* found, int width, int height, AVRational rate) {
        avcodec_free_context(&codec);
        codec = avcodec_alloc_context3(found);
        if (!codec) throw render_error("out of memory");
        codec->width = width;
        codec->height = height;
        codec->time_base = av_inv_q(rate);
        codec->framerate = rate;
        codec->pix_fmt = pixel_format_for(found);
        codec->gop_size = std::max(1, int(av_q2d(rate) * 2));  // a key frame every two seconds, for seeking
        // Enough threads to keep up with a frame loop, few enough to leave
        // the loop (and a software GL driver) its cores.
        codec->thread_count = int(std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u));
        codec->color_range = AVCOL_RANGE_MPEG;
        codec->colorspace = AVCOL_SPC_BT709;
        codec->color_primaries = AVCOL_PRI_BT709;
        codec->color_trc = AVCOL_TRC_BT709;
        if (found->id == AV_CODEC_ID_MPEG4) {
            codec->flags |= AV_CODEC_FLAG_QSCALE;
            codec->global_quality = FF_QP2LAMBDA * 3;
        }
        if (format->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary* options = nullptr;
        av_dict_parse_string(&options, encoder_options(found->name), "=", ":", 0);
        const int status = avcodec_open2(codec, found, &options);
        av_dict_free(&options);
        last_ffmpeg_error.clear();  // a refusal here only moves on to the next encoder
        return status >= 0;
    }

    // The container and the encoder set up, nothing written yet; the container.
    const container& prepare(const std::string& path, int width, int height, double frames_per_second) {
        static std::once_flag log_quieted;  // for the process
        std::call_once(log_quieted, [] { av_log_set_callback(keep_last_error); });
        const container& c = container_checked(path, width, height, frames_per_second);
        check(avformat_alloc_output_context2(&format, nullptr, c.muxer, path.c_str()), "cannot set up the container");
        stream = avformat_new_stream(format, nullptr);
        if (!stream) throw render_error("out of memory");
        stream->avg_frame_rate = av_d2q(frames_per_second, 100000);
        open_encoder(c, width & ~1, height & ~1, stream->avg_frame_rate);
        return c;
    }

    void open(const std::string& path, int width, int height, double frames_per_second) {
        const container& c = prepare(path, width, height, frames_per_second);
        // RGBA at the encoder's size (the frame's own rows, cut to even sides)
        // into the encoder's format, BT.709 from full-range RGB to limited range.
        scale = sws_getContext(codec->width, codec->height, AV_PIX_FMT_RGBA, codec->width, codec->height,
                               codec->pix_fmt, SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
        if (!scale) throw render_error("swscale cannot convert RGBA frames for the encoder");
        const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
        sws_setColorspaceDetails(scale, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
        check(avcodec_parameters_from_context(stream->codecpar, codec), "cannot describe the stream");
        stream->time_base = codec->time_base;
        check(avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE), "cannot open the file");
        AVDictionary* muxing = nullptr;
        av_dict_parse_string(&muxing, c.muxer_options, "=", ":", 0);
        const int status = avformat_write_header(format, &muxing);
        av_dict_free(&muxing);
        check(status, "cannot write the header");
        frame = av_frame_alloc();
        packet = av_packet_alloc();
        if (!frame || !packet) throw render_error("out of memory");
        frame->format = codec->pix_fmt;
        frame->width = codec->width;
        frame->height = codec->height;
        check(av_frame_get_buffer(frame, 0), "cannot allocate a frame");
    }

    void convert(const rgba_image& image) {
        check(av_frame_make_writable(frame), "cannot reuse the frame");
        const uint8_t* source[1] = {image.pixels.data()};
        const int stride[1] = {image.width * 4};
        sws_scale(scale, source, stride, 0, codec->height, frame->data, frame->linesize);
        frame->pts = next_pts++;
    }

    // Hands a frame (null: the end) to the encoder and writes every packet
    // it gives back.
    void send(const AVFrame* image) {
        check(avcodec_send_frame(codec, image), "cannot encode a frame");
        for (;;) {
            const int status = avcodec_receive_packet(codec, packet);
            if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return;
            check(status, "cannot encode a frame");
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            check(av_interleaved_write_frame(format, packet), "cannot write a frame");
        }
    }

    // The encoder drained and the trailer written: the file is complete.
    // Called once, after open() has written the header.
    void close() {
        std::string failure;
        try {
            send(nullptr);
        } catch (const render_error& e) {
            failure = e.what();  // the trailer is still written: the frames before play
        }
        const int status = av_write_trailer(format);
        avio_closep(&format->pb);
        if (!failure.empty()) throw render_error(failure);
        check(status, "cannot finish the file");
    }
};

std::string video_writer::problem(const std::string& path, int width, int height, double frames_per_second) {
    try {
        ffmpeg_objects().prepare(path, width, height, frames_per_second);
        return "";
    } catch (const render_error& e) {
        return "cannot write video " + shown_path(path) + ": " + e.what();
    }
}

video_writer::video_writer(const std::string& path, int width, int height, double frames_per_second,
                           size_t max_waiting)
    : queued_writer("video", path, width, height), av_(std::make_unique<ffmpeg_objects>()) {
    try {
        av_->open(path, width, height, frames_per_second);
    } catch (const render_error& e) {
        const bool file_opened = av_->format && av_->format->pb;
        av_.reset();
        if (file_opened) std::remove(path.c_str());  // nothing playable was written
        fail(e.what());
    }
    encoder_ = av_->codec->codec->name;
    start(max_waiting, [this](rgba_image& frame) { encode(frame); }, [this] {
        try {
            av_->close();
        } catch (const render_error& e) {
            fail(e.what());
        }
    });
}

video_writer::~video_writer() { finish_quietly(); }

void video_writer::encode(rgba_image& frame) {
    check_size(frame, uint64_t(av_->next_pts), "the video");
    try {
        av_->convert(frame);
        av_->send(av_->frame);
    } catch (const render_error& e) {
        fail(e.what());
    }
}

}  // namespace qel_host
