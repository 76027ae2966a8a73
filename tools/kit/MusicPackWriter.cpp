/*
 * Encodes PCM to Ogg Vorbis in memory, decodes it back, and joins finished streams into one
 * indexed pack. Encoding pushes samples through libvorbis into packets and through libogg into
 * pages, whose bytes are appended to the result. Decoding lets vorbisfile read a byte buffer
 * through stdio-like callbacks that share one position. The pack builder treats its tracks as
 * plain bytes and does not look inside them.
 */
#include "tools/kit/MusicPackWriter.h"

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>

namespace kit {

namespace {

// Copies header and body at once, because the page points into the stream's own storage, which the
// next libogg call may reuse.
void AppendPage(Bytes& out, const ogg_page& page) {
    PutBytes(out, page.header, static_cast<size_t>(page.header_len));
    PutBytes(out, page.body, static_cast<size_t>(page.body_len));
}

struct MemoryStream {
    const Bytes* bytes;
    size_t pos;
};

// Follows fread: returns whole elements read, and 0 at the end. The subtraction cannot wrap, since
// MemSeek refuses positions past the size and this read stops there.
size_t MemRead(void* dst, size_t size, size_t count, void* src) {
    auto* m = static_cast<MemoryStream*>(src);
    const size_t n = std::min(size * count, m->bytes->size() - m->pos);
    std::memcpy(dst, m->bytes->data() + m->pos, n);
    m->pos += n;
    return size ? n / size : 0;
}

int MemSeek(void* src, ogg_int64_t offset, int whence) {
    auto* m = static_cast<MemoryStream*>(src);
    int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<int64_t>(m->pos)
                                                                : static_cast<int64_t>(m->bytes->size());
    // A target outside 0..size fails and leaves the position as it was. The size itself is
    // allowed; vorbisfile seeks to the end to learn the stream's length.
    const int64_t to = base + offset;
    if (to < 0 || to > static_cast<int64_t>(m->bytes->size())) return -1;
    m->pos = static_cast<size_t>(to);
    return 0;
}

long MemTell(void* src) { return static_cast<long>(static_cast<MemoryStream*>(src)->pos); }

}  // namespace

Bytes EncodeVorbis(const std::vector<int16_t>& pcm, uint16_t channels, uint32_t rate, float quality) {
    Bytes out;
    if (channels == 0) return out;
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, channels, static_cast<long>(rate), quality) != 0) {
        vorbis_info_clear(&vi);
        return out;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 0x4B44);

    ogg_packet header, comm, code;
    vorbis_analysis_headerout(&vd, &vc, &header, &comm, &code);
    // The three headers go in this order and are flushed, not just paged out, so that audio starts
    // on a fresh page as Vorbis in Ogg requires.
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comm);
    ogg_stream_packetin(&os, &code);
    ogg_page page;
    while (ogg_stream_flush(&os, &page) != 0) AppendPage(out, page);

    // Integer division drops a trailing incomplete frame: 7 stereo samples give 3 frames.
    const size_t frames = pcm.size() / channels;
    constexpr size_t kChunk = 4096;
    size_t done = 0;
    bool eos = false;
    // Moves all that is ready through the chain: analysed blocks, then packets, then full pages.
    // It must run after each vorbis_analysis_wrote; a page still filling stays in the stream for a
    // later call.
    auto drain = [&]() {
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet)) {
                ogg_stream_packetin(&os, &packet);
                while (!eos && ogg_stream_pageout(&os, &page) != 0) {
                    AppendPage(out, page);
                    if (ogg_page_eos(&page)) eos = true;
                }
            }
        }
    };
    while (done < frames) {
        const size_t n = std::min(kChunk, frames - done);
        float** buf = vorbis_analysis_buffer(&vd, static_cast<int>(n));
        // Splits the interleaved samples into one float array per channel; -32768 becomes -1.0 and
        // 32767 just under 1.0.
        for (size_t i = 0; i < n; ++i)
            for (uint16_t c = 0; c < channels; ++c)
                buf[c][i] = pcm[(done + i) * channels + c] / 32768.0f;
        vorbis_analysis_wrote(&vd, static_cast<int>(n));
        done += n;
        drain();
    }
    // Without the end mark the encoder keeps the last blocks back.
    vorbis_analysis_wrote(&vd, 0);
    drain();
    while (!eos && ogg_stream_flush(&os, &page) != 0) AppendPage(out, page);

    // Torn down in reverse order of setup: the block depends on the dsp state, and that state
    // points to vi, so vi goes last.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

DecodedPcm DecodeVorbis(const Bytes& ogg) {
    DecodedPcm result;
    MemoryStream m{&ogg, 0};
    // With no close callback, ov_clear leaves the borrowed buffer alone.
    ov_callbacks cb{MemRead, MemSeek, nullptr, MemTell};
    OggVorbis_File vf;
    if (ov_open_callbacks(&m, &vf, nullptr, 0, cb) != 0) return result;
    const vorbis_info* vi = ov_info(&vf, -1);
    result.channels = static_cast<uint16_t>(vi->channels);
    result.rate = static_cast<uint32_t>(vi->rate);
    char buf[8192];
    int section = 0;
    for (;;) {
        // Asks for little-endian, 2-byte, signed samples, which are copied below unchanged, so the
        // host must be little-endian too. A hole is a gap in the data and decoding goes on after
        // it; 0 ends the stream, and other errors stop with the samples so far kept.
        const long n = ov_read(&vf, buf, sizeof buf, 0, 2, 1, &section);
        if (n == OV_HOLE) continue;
        if (n <= 0) break;
        const size_t at = result.samples.size();
        result.samples.resize(at + static_cast<size_t>(n) / 2);
        std::memcpy(result.samples.data() + at, buf, static_cast<size_t>(n) & ~size_t{1});
    }
    ov_clear(&vf);
    return result;
}

Bytes MakeMusicPack(const std::vector<Bytes>& tracks) {
    Bytes out;
    PutU32(out, 0);
    PutU32(out, static_cast<uint32_t>(tracks.size()));
    // Tracks start after the 8-byte header and 8 bytes per table entry. Tracks of 100 and 50 bytes
    // get offsets 24 and 124. The sums are 32-bit, so the whole pack must stay under 4 GiB.
    uint32_t offset = static_cast<uint32_t>(8 + 8 * tracks.size());
    for (const Bytes& t : tracks) {
        PutU32(out, offset);
        PutU32(out, static_cast<uint32_t>(t.size()));
        offset += static_cast<uint32_t>(t.size());
    }
    for (const Bytes& t : tracks) PutBytes(out, t.data(), t.size());
    return out;
}

}  // namespace kit
