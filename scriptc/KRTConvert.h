// The action-script compiler library's one export.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Receives one complete message (usually ending in a line feed).
typedef void (*KRTLogFunc)(const char* text);

// Compiles the action-script source at source into the compiled object at
// object. A non-null log receives every message from this call on (also for
// later calls that pass null). Results: 0 compiled or already up to date,
// -1 preprocessing failed, -2 preprocessed file not readable, -3 syntax
// error or illegal character, -4 object not writable. One compile runs at a
// time in a process; concurrent calls wait.
__attribute__((visibility("default"))) int KRTConvert(const char* source, const char* object,
                                                      KRTLogFunc log);

#ifdef __cplusplus
}
#endif
