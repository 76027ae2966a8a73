// The music pack on any bytes: its table is refused or clamped to the file,
// and every track it names, played plain and looped on an offline device,
// starts or stays silent, decodes, loops and ends without reading outside
// its range, and the worker keeps answering. When the first byte's top bit
// is set the rest is laid (XOR) over a pack made by the content kit (two
// short Ogg Vorbis tracks, mono and stereo; with bit 6 set too, the pages'
// checksums are made right again), else taken as it is.
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "engine/NextOggStream.h"
#include "engine/NextSound.h"
#include "tools/kit/MusicPackWriter.h"

namespace {

constexpr uint32_t kDeviceRate = 8000;
constexpr uint32_t kChunk = kDeviceRate / 10;
constexpr int kChunksPerTrack = 24;  // 2.4 s: past the first block of 1.5 s

const kit::Bytes& KitPack() {
    static const kit::Bytes pack = [] {
        std::vector<int16_t> mono(2205), stereo(2 * 1200);
        for (size_t i = 0; i < mono.size(); ++i) mono[i] = static_cast<int16_t>((i * 577) % 8000 - 4000);
        for (size_t i = 0; i < stereo.size(); ++i) stereo[i] = static_cast<int16_t>((i * 311) % 6000 - 3000);
        return kit::MakeMusicPack({kit::EncodeVorbis(mono, 1, 22050), kit::EncodeVorbis(stereo, 2, 12000)});
    }();
    return pack;
}

CNextSound& Sound() {
    static CNextSound* sound = [] {
        auto* s = new CNextSound;
        if (s->InitOffline(kDeviceRate, 16, 2) != 0) std::abort();
        return s;
    }();
    return *sound;
}

// The pack as a file: the stream opens it by name, once per track.
struct MemoryFile {
    int fd = memfd_create("music-pack", MFD_CLOEXEC);
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    ~MemoryFile() {
        if (fd >= 0) close(fd);
    }
    bool Write(const std::vector<uint8_t>& bytes) {
        if (fd < 0 || ftruncate(fd, 0) != 0) return false;
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }
};

// Ogg pages carry a checksum: with it made right again after the overlay,
// the changed bytes reach the decoder's headers and packets.
void ResealOggPages(std::vector<uint8_t>& b) {
    static const std::vector<uint32_t> table = [] {
        std::vector<uint32_t> t(256);
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t r = i << 24;
            for (int k = 0; k < 8; ++k) r = r & 0x80000000u ? (r << 1) ^ 0x04C11DB7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    for (size_t at = 0; at + 27 <= b.size(); ++at) {
        if (b[at] != 'O' || b[at + 1] != 'g' || b[at + 2] != 'g' || b[at + 3] != 'S') continue;
        const size_t segments = b[at + 26];
        if (at + 27 + segments > b.size()) break;
        size_t length = 27 + segments;
        for (size_t i = 0; i < segments; ++i) length += b[at + 27 + i];
        if (at + length > b.size()) break;
        for (int i = 22; i < 26; ++i) b[at + i] = 0;
        uint32_t crc = 0;
        for (size_t i = 0; i < length; ++i) crc = (crc << 8) ^ table[((crc >> 24) ^ b[at + i]) & 0xFF];
        for (int i = 0; i < 4; ++i) b[at + 22 + i] = static_cast<uint8_t>(crc >> (8 * i));
        at += length - 1;
    }
}

// The worker must answer within a time far above what it needs.
template <typename F>
void Await(F done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) std::abort();
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    std::vector<uint8_t> pack(data + 1, data + size);
    if (data[0] & 0x80) {
        kit::Bytes base = KitPack();
        for (size_t i = 0; i < pack.size() && i < base.size(); ++i) base[i] ^= pack[i];
        pack = std::move(base);
        if (data[0] & 0x40) ResealOggPages(pack);
    }
    static MemoryFile file;
    if (!file.Write(pack)) std::abort();

    CNextSound& sound = Sound();
    CNextOggStream stream;
    const int opened = stream.Open(&sound, file.path.c_str(), 0);
    if (opened != 0) {
        if (stream.IsOpen() || stream.GetTrackCount() != 0) std::abort();
        return 0;
    }
    if (stream.Start() != 0) std::abort();
    // The device's count runs over the whole process; this stream's from here.
    const uint64_t signalledBefore = sound.Device()->NotificationsSignalled();
    const int count = stream.GetTrackCount();
    // The first two tracks and the last, which may lie past the built-in
    // loop table and so loop by the flag.
    const int tracks[3] = {0, 1, count - 1};
    std::vector<int16_t> mix(2 * kChunk);
    for (int t = 0; t < 3; ++t) {
        const int track = tracks[t];
        if (track < 0 || track >= count || (t == 2 && track <= 1)) continue;
        const uint64_t before = stream.CommandsHandled();
        if (stream.PlayTrack(track, (data[0] >> (t + 3)) & 1) != 0) std::abort();
        Await([&] { return stream.CommandsHandled() > before; });
        for (int c = 0; c < kChunksPerTrack && stream.IsPlaying(); ++c) {
            sound.Device()->Render(mix.data(), kChunk);
            Await([&] {
                return stream.NotificationsHandled() >= sound.Device()->NotificationsSignalled() - signalledBefore;
            });
        }
        const uint64_t stopAsked = stream.CommandsHandled();
        stream.Stop();
        Await([&] { return stream.CommandsHandled() > stopAsked; });
        if (stream.IsPlaying()) std::abort();
    }
    stream.Close();
    return 0;
}
