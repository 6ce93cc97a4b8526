// The first decodable frame of a video through libavformat, libavcodec and libswscale.

#include "platform/preview/FilePreview.h"
#include "platform/preview/module/PreviewRenderers.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <memory>

namespace platform::preview {

namespace {

// Short names of libavformat's demuxers, given to it as format_whitelist: a file detected as
// another format fails to open.
const char* const kContainers = "mpeg,mpegts,mpegvideo,mov,mp4,m4a,3gp,3g2,mj2,avi,matroska,webm,h264,hevc";

// FFmpeg's close and free functions take the address of a pointer and set it to null. Here that is
// the deleter's own parameter, which does no harm because unique_ptr has already let go of it.
struct InputCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecFreer {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScalerFreer {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};

using Input = std::unique_ptr<AVFormatContext, InputCloser>;
using Codec = std::unique_ptr<AVCodecContext, CodecFreer>;
using Frame = std::unique_ptr<AVFrame, FrameFreer>;

// The libraries report damaged streams on stderr; the caller learns of a failure from the result.
void quietLibraries() {
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)quiet;
}

// The stream's parameters go into the context before avcodec_open2, since decoders may need the
// size and extra data stored there to start. When a step fails, Codec frees the half-prepared
// context.
Codec openDecoder(const AVStream& stream) {
    const AVCodec* decoder = avcodec_find_decoder(stream.codecpar->codec_id);
    if (decoder == nullptr) {
        return nullptr;
    }
    Codec codec(avcodec_alloc_context3(decoder));
    if (!codec || avcodec_parameters_to_context(codec.get(), stream.codecpar) < 0 ||
        avcodec_open2(codec.get(), decoder, nullptr) < 0) {
        return nullptr;
    }
    return codec;
}

// Feeds the stream's packets (then the end of the stream) until a frame comes out.
Frame firstFrame(AVFormatContext& input, int streamIndex, AVCodecContext& codec) {
    Frame frame(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    if (!frame || !packet) {
        return nullptr;
    }
    bool draining = false;
    while (true) {
        // The decoder is asked for a frame before it is fed. EAGAIN means that it wants more
        // input; any other error ends the search, and so does EAGAIN after the end of the stream
        // was sent, so the loop cannot spin once the input has run out.
        const int received = avcodec_receive_frame(&codec, frame.get());
        if (received == 0) {
            return frame;
        }
        if (received != AVERROR(EAGAIN) || draining) {
            return nullptr;
        }
        // A read error is treated like the end of the file. The null packet makes the decoder give
        // out frames it still holds back for reordering, so a clip of very few frames can still
        // yield its picture.
        if (av_read_frame(&input, packet.get()) < 0) {
            draining = true;
            avcodec_send_packet(&codec, nullptr);
            continue;
        }
        if (packet->stream_index == streamIndex) {
            avcodec_send_packet(&codec, packet.get()); // a damaged packet is skipped
        }
        // Packets of other streams are read too, and each one's data must be dropped before the
        // next read reuses the packet.
        av_packet_unref(packet.get());
    }
}

std::optional<gfx::Bitmap> scaled(const AVFrame& frame, int boxWidth, int boxHeight) {
    int width = 0;
    int height = 0;
    // The size comes from the decoded frame, not from the container's headers, as the scaler reads
    // exactly this frame.
    fitIntoBox(frame.width, frame.height, boxWidth, boxHeight, width, height);
    if (width == 0) {
        return std::nullopt;
    }
    std::unique_ptr<SwsContext, ScalerFreer> scaler(
        sws_getContext(frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), width, height,
                       AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr));
    gfx::Bitmap bitmap(width, height);
    if (!scaler || bitmap.isNull()) {
        return std::nullopt;
    }
    // BGRA is a packed format, so only the first plane is used. Its bytes blue, green, red, alpha
    // read as 0xAARRGGBB in a little-endian 32-bit word, which is why the mask below sets alpha.
    std::uint8_t* planes[4] = {reinterpret_cast<std::uint8_t*>(bitmap.data()), nullptr, nullptr, nullptr};
    int strides[4] = {bitmap.stride(), 0, 0, 0};
    // sws_scale returns the number of rows written; fewer than height would leave part of the
    // bitmap unfilled.
    if (sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height, planes, strides) != height) {
        return std::nullopt;
    }
    // One index runs over the whole picture, which relies on rows that follow each other without
    // padding.
    for (int i = 0; i < width * height; ++i) {
        bitmap.data()[i] |= 0xFF000000u;
    }
    return bitmap;
}

} // namespace

std::optional<gfx::Bitmap> module::renderVideo(const std::string& path, int boxWidth, int boxHeight) {
    quietLibraries();
    // The file comes from outside: it may be read as a video container only, never as a
    // playlist or list that makes the library open other files or network addresses.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", kContainers, 0);
    AVFormatContext* opened = nullptr;
    const int status = avformat_open_input(&opened, path.c_str(), nullptr, &options);
    // avformat_open_input leaves the options it did not use in the dictionary, so it is freed on
    // success and failure alike. On failure no context remains to be closed.
    av_dict_free(&options);
    if (status < 0) {
        return std::nullopt;
    }
    Input input(opened);
    // Some containers do not describe their streams fully in the header; this reads ahead and
    // decodes a little to fill in what openDecoder needs.
    if (avformat_find_stream_info(input.get(), nullptr) < 0) {
        return std::nullopt;
    }
    const int streamIndex = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (streamIndex < 0) {
        return std::nullopt;
    }
    Codec codec = openDecoder(*input->streams[streamIndex]);
    if (!codec) {
        return std::nullopt;
    }
    // Declared after input and codec, the frame is destroyed before them; the returned bitmap
    // holds its own pixels.
    Frame frame = firstFrame(*input, streamIndex, *codec);
    if (!frame) {
        return std::nullopt;
    }
    return scaled(*frame, boxWidth, boxHeight);
}

} // namespace platform::preview
