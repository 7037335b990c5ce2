#include "ui/kit/thumbnailSource.h"

#include <QFile>
#include <QFileInfo>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace quillmer::ThumbnailSource {
namespace {

using Clock = std::chrono::steady_clock;

struct FormatClose {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct ScaleFree {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

// The reading of the file stops once the deadline has passed (a slow mount, a huge header).
int pastDeadline(void* opaque)
{
    return Clock::now() > *static_cast<Clock::time_point*>(opaque) ? 1 : 0;
}

// The clockwise turn the stream's display matrix asks for, in quarter turns' degrees.
int clockwiseTurn(const AVStream* stream)
{
    const auto* matrix = reinterpret_cast<const int32_t*>(
        av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
    if (!matrix)
        return 0;
    // The matrix's angle is counter-clockwise; what shows the picture upright turns it back.
    const double counterClockwise = av_display_rotation_get(matrix);
    if (std::isnan(counterClockwise))
        return 0;
    const int degrees = int(std::lround(-counterClockwise / 90.0)) * 90;
    return ((degrees % 360) + 360) % 360;
}

// The frame as an RGB image with its longer side at most `maxPixel`, pixels made square.
std::optional<QImage> toImage(const AVFrame* frame, int maxPixel)
{
    if (frame->width <= 0 || frame->height <= 0)
        return std::nullopt;
    double width = frame->width;
    const AVRational sar = frame->sample_aspect_ratio;
    if (sar.num > 0 && sar.den > 0)
        width = width * sar.num / sar.den;
    const double longer = std::max(width, double(frame->height));
    const double scale = longer > maxPixel ? maxPixel / longer : 1.0;
    const int outW = std::max(1, int(std::lround(width * scale)));
    const int outH = std::max(1, int(std::lround(frame->height * scale)));
    std::unique_ptr<SwsContext, ScaleFree> sws(sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format),
                                                              outW, outH, AV_PIX_FMT_RGB32, SWS_AREA, nullptr, nullptr,
                                                              nullptr));
    if (!sws)
        return std::nullopt;
    QImage image(outW, outH, QImage::Format_RGB32);
    uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    if (sws_scale(sws.get(), frame->data, frame->linesize, 0, frame->height, planes, strides) != outH)
        return std::nullopt;
    return image;
}

void quietLibraries()
{
    static std::once_flag once;
    // A file that is not a video is an ordinary outcome here, not something to print.
    std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
}

} // namespace

std::optional<QImage> videoFrame(const QString& path, int maxPixel, std::chrono::milliseconds deadline)
{
    quietLibraries();
    Clock::time_point until = Clock::now() + deadline;
    const auto late = [&until] { return Clock::now() > until; };

    AVFormatContext* opened = avformat_alloc_context();
    if (!opened)
        return std::nullopt;
    opened->interrupt_callback = {&pastDeadline, &until};
    const QByteArray file = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    // On failure the library frees the context itself.
    if (avformat_open_input(&opened, file.constData(), nullptr, nullptr) < 0)
        return std::nullopt;
    std::unique_ptr<AVFormatContext, FormatClose> format(opened);
    if (avformat_find_stream_info(format.get(), nullptr) < 0)
        return std::nullopt;
    const AVCodec* codec = nullptr;
    const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (index < 0 || !codec)
        return std::nullopt;
    AVStream* stream = format->streams[index];
    std::unique_ptr<AVCodecContext, CodecFree> decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0)
        return std::nullopt;
    // One frame for a small picture: one thread each, several thumbnails decode side by side.
    decoder->thread_count = 1;
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return std::nullopt;

    // 1 s, 0.2 s or the start: the first that lies inside the video.
    const int64_t durationUs = format->duration != AV_NOPTS_VALUE ? format->duration
        : stream->duration != AV_NOPTS_VALUE ? av_rescale_q(stream->duration, stream->time_base, AV_TIME_BASE_Q)
                                             : 0;
    int64_t targetUs = 0;
    for (int64_t t : {1'000'000, 200'000}) {
        if (durationUs > t) {
            targetUs = t;
            break;
        }
    }
    const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    const int64_t target = start + av_rescale_q(targetUs, AV_TIME_BASE_Q, stream->time_base);
    // To the key frame at or before the time, then decoded forward to it; a file that cannot seek
    // is decoded from its start.
    if (targetUs > 0)
        av_seek_frame(format.get(), index, target, AVSEEK_FLAG_BACKWARD);

    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    std::unique_ptr<AVFrame, FrameFree> kept(av_frame_alloc());
    if (!packet || !frame || !kept)
        return std::nullopt;
    bool haveKept = false;
    bool reached = false;
    // Takes the decoder's frames; true once one at or past the time is held.
    const auto drain = [&] {
        while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            av_frame_unref(kept.get());
            av_frame_move_ref(kept.get(), frame.get());
            haveKept = true;
            const int64_t pts = kept->best_effort_timestamp;
            if (pts == AV_NOPTS_VALUE || pts >= target)
                return true;
        }
        return false;
    };
    bool flushed = false;
    while (!reached && !late()) {
        const int read = av_read_frame(format.get(), packet.get());
        if (read < 0) {
            // The end: what the decoder still holds, then the last frame there is.
            if (!flushed) {
                avcodec_send_packet(decoder.get(), nullptr);
                flushed = true;
                reached = drain();
            }
            break;
        }
        if (packet->stream_index == index && avcodec_send_packet(decoder.get(), packet.get()) >= 0)
            reached = drain();
        av_packet_unref(packet.get());
    }
    if (late() || !haveKept)
        return std::nullopt;
    std::optional<QImage> image = toImage(kept.get(), maxPixel);
    if (!image)
        return std::nullopt;
    if (const int turn = clockwiseTurn(stream))
        return image->transformed(QTransform().rotate(turn));
    return image;
}

} // namespace quillmer::ThumbnailSource
