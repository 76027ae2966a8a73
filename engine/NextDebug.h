// Debug print hook: all engine debug text goes through one replaceable
// function, and only while the debug-output switch is on.
#pragma once

namespace NextDebug {

using PrintHook = int (*)(const char* text);

void InitLock();
void DeleteLock();

// Formats into a 1024-byte buffer (longer text is cut) and hands it to the
// hook. Returns 0 when the switch is off or no hook is set, else the hook's
// result.
int Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Replaces the hook; null removes it. RestoreHook puts back the default,
// which writes to the platform's debug output.
void SetHook(PrintHook hook);
void RestoreHook();

void SetEnabled(bool on);
bool IsEnabled();

}  // namespace NextDebug
