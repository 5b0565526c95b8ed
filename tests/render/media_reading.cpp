/*
 * Reads a finished video or animated WebP back into a small record of size, timing and first
 * picture, which a test can compare with what it gave a writer. For a video, the container is
 * opened, one video stream is chosen and its packets go through a decoder that counts the frames
 * and converts the first to RGBA; a final null packet brings out the frames the codec still holds.
 * An animation is loaded whole into memory and stepped through frame by frame. A failed step that
 * is checked ends the read with a std::runtime_error.
 */
#include "media_reading.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}
#include <webp/demux.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

namespace media_test {
namespace {

// FFmpeg reports errors as negative numbers, so zero and positive results pass; this lets a stream
// index of 0 through.
void check(int status, const std::string& doing) {
    if (status < 0) throw std::runtime_error(doing + " failed (" + std::to_string(status) + ")");
}

// A decoded frame as RGBA, with the matrix and range its tags name (BT.601
// and limited range when untagged).
qel_host::rgba_image to_rgba(const AVFrame* frame) {
    qel_host::rgba_image image(frame->width, frame->height);
    SwsContext* scale = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                       frame->height, AV_PIX_FMT_RGBA, SWS_BILINEAR | SWS_ACCURATE_RND, nullptr,
                                       nullptr, nullptr);
    const int space = frame->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    const int* coefficients = sws_getCoefficients(space);
    // The 1 after the second set of coefficients asks for full-range output. The last three values
    // leave the picture unadjusted: brightness 0, and contrast and saturation of 1.0 in 16.16
    // fixed point.
    sws_setColorspaceDetails(scale, coefficients, frame->color_range == AVCOL_RANGE_JPEG, coefficients, 1, 0,
                             1 << 16, 1 << 16);
    uint8_t* target[1] = {image.pixels.data()};
    const int stride[1] = {image.width * 4};
    sws_scale(scale, frame->data, frame->linesize, 0, frame->height, target, stride);
    sws_freeContext(scale);
    return image;
}

// Owns the FFmpeg handles, so a check that throws halfway through read_video still releases them.
// The free functions accept pointers that are still null.
struct decoding {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    ~decoding() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }

    // Every frame the decoder gives back for `p` (null: the end).
    void decode(const AVPacket* p, video_contents& into) {
        check(avcodec_send_packet(codec, p), "sending a packet");
        // One packet can give no frame or several. Taking all that are ready leaves the decoder
        // able to accept the next packet.
        while (avcodec_receive_frame(codec, frame) == 0) {
            if (into.frames++ == 0) into.first = to_rgba(frame);
            av_frame_unref(frame);
        }
    }
};

}  // namespace

video_contents read_video(const std::string& path) {
    decoding d;
    check(avformat_open_input(&d.format, path.c_str(), nullptr, nullptr), "opening " + path);
    check(avformat_find_stream_info(d.format, nullptr), "reading the streams of " + path);
    const AVCodec* decoder = nullptr;
    const int index = av_find_best_stream(d.format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    check(index, "finding a video stream in " + path);
    const AVStream* stream = d.format->streams[index];
    d.codec = avcodec_alloc_context3(decoder);
    check(avcodec_parameters_to_context(d.codec, stream->codecpar), "reading the codec parameters");
    check(avcodec_open2(d.codec, decoder, nullptr), "opening the decoder");
    video_contents contents;
    contents.width = stream->codecpar->width;
    contents.height = stream->codecpar->height;
    contents.frames_per_second = av_q2d(stream->avg_frame_rate);
    contents.codec = decoder->name;
    while (av_read_frame(d.format, d.packet) >= 0) {
        if (d.packet->stream_index == index) d.decode(d.packet, contents);
        av_packet_unref(d.packet);
    }
    // Codecs that reorder or delay frames hold some back, and without this flush the count would
    // fall short.
    d.decode(nullptr, contents);
    return contents;
}

animation_contents read_animation(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // WebPData only points at these bytes, so they must outlive the decoder. A file that does not
    // open gives an empty string and ends in the null-decoder error below.
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    WebPData data = {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
    WebPAnimDecoderOptions options;
    WebPAnimDecoderOptionsInit(&options);
    options.color_mode = MODE_RGBA;
    std::unique_ptr<WebPAnimDecoder, void (*)(WebPAnimDecoder*)> decoder(WebPAnimDecoderNew(&data, &options),
                                                                        WebPAnimDecoderDelete);
    if (!decoder) throw std::runtime_error("not an animated WebP file: " + path);
    WebPAnimInfo info;
    if (!WebPAnimDecoderGetInfo(decoder.get(), &info)) throw std::runtime_error("no animation info in " + path);
    animation_contents contents;
    contents.width = int(info.canvas_width);
    contents.height = int(info.canvas_height);
    contents.loop_count = int(info.loop_count);
    while (WebPAnimDecoderHasMoreFrames(decoder.get())) {
        uint8_t* pixels = nullptr;
        int timestamp = 0;
        if (!WebPAnimDecoderGetNext(decoder.get(), &pixels, &timestamp)) throw std::runtime_error("a damaged frame");
        // No timestamps yet means this is the first frame. The decoder owns pixels and reuses the
        // buffer on the next call, so the picture is copied out.
        if (contents.end_timestamps_ms.empty()) {
            contents.first = qel_host::rgba_image(contents.width, contents.height);
            std::copy(pixels, pixels + contents.first.pixels.size(), contents.first.pixels.begin());
        }
        contents.end_timestamps_ms.push_back(timestamp);
    }
    return contents;
}

double mean_colour_difference(const qel_host::rgba_image& a, const qel_host::rgba_image& b) {
    // A mean of byte differences cannot exceed 255, so 1e9 fails any sensible limit, and leaving
    // here also avoids dividing by zero for empty images.
    if (a.width != b.width || a.height != b.height || a.pixels.empty()) return 1e9;
    double sum = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        if (i % 4 != 3) sum += std::abs(int(a.pixels[i]) - int(b.pixels[i]));
    return sum / (double(a.pixels.size()) * 0.75);
}

}  // namespace media_test
