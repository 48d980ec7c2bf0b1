#pragma once

namespace ovo::bench {

// A field of /proc/self/status ("VmRSS:", "VmHWM:") in MB (Linux); -1 elsewhere.
long StatusMegabytes(const char* field);
// The resident peak since ResetPeak.
long PeakMegabytes();
// The resident peak from here on starts at the current size: what came before (making the
// pictures) does not count.
void ResetPeak();

} // namespace ovo::bench
