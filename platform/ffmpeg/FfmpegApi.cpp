#include "platform/ffmpeg/FfmpegApi.h"

#include <dlfcn.h>

#include <mutex>

#include "platform/os.h"

namespace plat::ff {

namespace {

#define KD_FF_STR2(x) #x
#define KD_FF_STR(x) KD_FF_STR2(x)
#define KD_FF_SONAME(lib, major) "lib" #lib ".so." KD_FF_STR(major)

}  // namespace

std::vector<std::string> DefaultSonames() {
    return {KD_FF_SONAME(avutil, LIBAVUTIL_VERSION_MAJOR), KD_FF_SONAME(swresample, LIBSWRESAMPLE_VERSION_MAJOR),
            KD_FF_SONAME(swscale, LIBSWSCALE_VERSION_MAJOR), KD_FF_SONAME(avcodec, LIBAVCODEC_VERSION_MAJOR),
            KD_FF_SONAME(avformat, LIBAVFORMAT_VERSION_MAJOR)};
}

std::unique_ptr<Api> Load(const std::vector<std::string>& sonames, std::string* missing) {
    std::string ignored;
    std::string& why = missing ? *missing : ignored;
    if (sonames.size() != kLibCount) {
        why = "FFmpeg library list";
        return nullptr;
    }
    // Never closed: a decoder's threads or atexit handlers may still refer
    // to a library, and a process maps each one only once anyway.
    void* handles[kLibCount] = {};
    for (int i = 0; i < kLibCount; ++i) {
        handles[i] = dlopen(sonames[static_cast<size_t>(i)].c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handles[i]) {
            why = sonames[static_cast<size_t>(i)];
            return nullptr;
        }
    }
    auto api = std::make_unique<Api>();
#define KD_FF_RESOLVE(lib, name)                                                               \
    {                                                                                          \
        const int at = static_cast<int>(Lib::lib);                                             \
        void* symbol = dlsym(handles[at], #name);                                              \
        if (!symbol) {                                                                         \
            why = sonames[static_cast<size_t>(at)] + ": " #name;                               \
            return nullptr;                                                                    \
        }                                                                                      \
        api->name = reinterpret_cast<decltype(&::name)>(symbol);                               \
    }
    KD_FF_FUNCTIONS(KD_FF_RESOLVE)
#undef KD_FF_RESOLVE
    return api;
}

const Api* Get() {
    static std::once_flag once;
    // Kept past static destruction: a movie's thread may still be closing.
    static const Api* api = nullptr;
    std::call_once(once, [] {
        std::string missing;
        api = Load(DefaultSonames(), &missing).release();
        if (!api) DebugOutput(("Movies are off: FFmpeg cannot be loaded (" + missing + ")\n").c_str());
    });
    return api;
}

}  // namespace plat::ff

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KD_FF_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(KD_FF_ASAN)
#define KD_FF_ASAN 1
#endif
#ifdef KD_FF_ASAN
// Sanitizer builds only. The leak checker of this toolchain's sanitizer runtime
// misreads the dynamic TLS blocks of libraries opened with dlopen (FFmpeg's
// dependencies hold several) and crashes at exit; the run-time TLS tracking
// stays off. Every program that can open FFmpeg links this file. ASAN_OPTIONS
// still overrides it.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
#endif
