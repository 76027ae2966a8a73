// Loader throughput (MB/s of inflated data, all reads queued, then WaitIdle)
// against a plain single-threaded zlib uncompress of the same members read
// from the same archive file, in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <zlib.h>

#include "engine/NextFile.h"
#include "platform/os.h"
#include "tools/kit/ArchiveWriter.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Short runs of a small alphabet: compresses a few times over, as game data does.
std::vector<uint8_t> MakeBytes(size_t size, uint32_t seed) {
    // The generator is seeded by the caller, so the same size and seed give the same bytes in
    // every run.
    std::vector<uint8_t> out(size);
    std::mt19937 gen(seed);
    for (size_t i = 0; i < size;) {
        uint8_t v = static_cast<uint8_t>('a' + gen() % 16);
        // Runs are 1 to 8 bytes long, of a letter from 'a' to 'p'. The test on i cuts the last run
        // short, so the output has exactly the asked size.
        for (size_t run = 1 + gen() % 8; run > 0 && i < size; --run) out[i++] = v;
    }
    return out;
}

// The random suffix keeps benchmark processes running side by side out of each other's files. The
// path is initialised before the constructor body creates it, and removal in the destructor
// ignores errors.
struct ScratchDir {
    fs::path path = fs::temp_directory_path() / ("kd10-bench-loader-" + std::to_string(std::random_device{}()));
    ScratchDir() { fs::create_directories(path); }
    ~ScratchDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string Path() const { return path.string(); }
    std::string File(const char* name) const { return (path / name).string(); }
};

// Members are destroyed in reverse order, so the table goes before the writer it was built from,
// and the directory is deleted last.
struct Fixture {
    ScratchDir dir;
    kit::ArchiveWriter writer;
    std::unique_ptr<kit::LoaderTable> table;
    std::vector<std::string> names;
    // Sum of the plain sizes: 120,000 + 600,000 + 1,800,000 + 4,000,000 + 9,600,000 + 12,000,000 =
    // 28,120,000 bytes in 156 members.
    uint64_t unpackedTotal = 0;

    Fixture() {
        // About 40 MiB: many small members, some medium, a few large, all
        // compressible a few times over.
        const size_t sizes[] = {2000, 15000, 60000, 250000, 1200000, 6000000};
        const int counts[] = {60, 40, 30, 16, 8, 2};
        uint32_t seed = 1;
        for (size_t s = 0; s < std::size(sizes); ++s) {
            for (int i = 0; i < counts[s]; ++i) {
                std::string name = "data/bench/" + std::to_string(sizes[s]) + "_" + std::to_string(i) + ".bin";
                // A new seed for each member makes their contents differ even at equal size.
                writer.Add(name, MakeBytes(sizes[s], seed++));
                unpackedTotal += sizes[s];
            }
        }
        writer.Write(dir.Path());
        table = std::make_unique<kit::LoaderTable>(writer);
        for (const kit::PackedMember& m : writer.Archive(0).members) names.push_back(m.name);
    }
};

// Built on the first call and kept until the process ends, so repeated calls of the benchmark
// reuse one archive and its creation is never timed.
Fixture& TheFixture() {
    static Fixture f;
    return f;
}

// The loader fills the buffers through the addresses queued here, so the vector must hold one
// entry per name and must not be resized before WaitIdle returns. The clock stops before the check
// and the frees; a buffer without data aborts the run.
double LoaderPass(Fixture& f, std::vector<NextBuffer>& buffers) {
    auto t0 = Clock::now();
    for (size_t i = 0; i < f.names.size(); ++i) NextFile::RequestRead(f.names[i].c_str(), &buffers[i]);
    NextFile::WaitIdle();
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    for (NextBuffer& b : buffers) {
        if (!b.data) std::abort();
        NextBuffer::Free(&b);
    }
    return s;
}

// Reads and inflates one member at a time in archive order. The packed buffer is reused, so it
// soon stops growing, while the output is allocated and freed per member inside the clock.
double UncompressPass(Fixture& f, const plat::File& archive, std::vector<uint8_t>& packed) {
    auto t0 = Clock::now();
    for (const kit::PackedMember& m : f.writer.Archive(0).members) {
        packed.resize(m.packedSize);
        if (archive.ReadAt(m.offset, packed.data(), m.packedSize) != m.packedSize) std::abort();
        auto* out = static_cast<uint8_t*>(std::malloc(m.unpackedSize + 1));
        // uncompress takes the capacity in n and returns the bytes written there, so the check
        // below also catches a stream that ends short.
        uLongf n = m.unpackedSize;
        if (uncompress(out, &n, packed.data(), m.packedSize) != Z_OK || n != m.unpackedSize) std::abort();
        benchmark::DoNotOptimize(out);
        std::free(out);
    }
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_LoaderVsUncompress(benchmark::State& state) {
    Fixture& f = TheFixture();
    const std::string saved = plat::CurrentDirectory();
    // The loader opens its archives after the switch to the scratch directory. The old directory
    // is kept and put back at the end.
    plat::SetCurrentDirectory(f.dir.Path());
    NextFile::SetArchiveTable(f.table->Get());
    NextFile::Start(NextFile::kGameRingSize);
    NextFile::OpenArchives();
    plat::File archive;
    // A second handle on the archive the loader reads, so the plain pass takes the same bytes at
    // the members' own offsets.
    archive.Open(f.dir.File("file00.bin"), plat::File::Mode::ReadExisting);

    std::vector<NextBuffer> buffers(f.names.size());
    std::vector<uint8_t> packed;
    double loaderSeconds = 0, plainSeconds = 0;
    for (auto _ : state) {
        loaderSeconds += LoaderPass(f, buffers);
        plainSeconds += UncompressPass(f, archive, packed);
    }
    // Megabytes here are 10^6 bytes: ten iterations make 281.2 MB, and 0.5 s spent in the loader
    // would then read as 562.4 MB/s.
    const double mb = static_cast<double>(f.unpackedTotal) * static_cast<double>(state.iterations()) / 1e6;
    state.counters["loader_MBps"] = mb / loaderSeconds;
    state.counters["uncompress_MBps"] = mb / plainSeconds;
    // Both passes inflate the same data, so the ratio of times is the speedup; above 1 the loader
    // is faster.
    state.counters["loader_vs_uncompress"] = plainSeconds / loaderSeconds;
    state.counters["members"] = static_cast<double>(f.names.size());
    // Doubled because each iteration inflates the whole set twice, once per pass.
    state.SetBytesProcessed(static_cast<int64_t>(f.unpackedTotal) * state.iterations() * 2);

    // The loader stops before its table is taken away.
    NextFile::Shutdown();
    NextFile::SetArchiveTable(nullptr);
    plat::SetCurrentDirectory(saved);
}
BENCHMARK(BM_LoaderVsUncompress)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
