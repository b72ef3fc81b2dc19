// Whether two stretches of samples differ anywhere by more than a level, or
// hold a shadow sample: the quick tests the size detectors' line scanners
// and shadow filters make before they walk a span of columns one by one.
// The forms (plain, SSE2, AVX2, AVX-512) give the same answers.
#pragma once

#include <algorithm>
#include <cstdint>

namespace Qor {
namespace Ip {

// Columns tested at once, and the spans of a line of width columns.
constexpr long kChangeSpan = 16;
constexpr long ChangeSpans(long width) { return (width + kChangeSpan - 1) / kChangeSpan; }

// True when |a[i] - b[i]| > level for some i in [0, bytes); reads no byte
// past bytes.
using ChangeTest = bool (*)(const uint8_t* a, const uint8_t* b, long bytes, uint8_t level);

// The plain form: one sample at a time.
bool AnyChangePlain(const uint8_t* a, const uint8_t* b, long bytes, uint8_t level);
// The fastest form the processor has, or null while the plain forms are
// forced (the callers then keep their column-by-column walk).
ChangeTest AnyChangeForm();

// For each span of kChangeSpan columns (the last may be shorter) of a line
// of width columns, step bytes apart, whether some sample i of the span's
// bytes has a mean m = (a[i] + b[i]) >> 1 of at most darkest and far[i] - m
// above contrast: a shadow sample.  Colour spans are read over all their
// samples.  flags takes ChangeSpans(width) answers.
using ShadowSpans = void (*)(const uint8_t* a, const uint8_t* b, const uint8_t* far, long width, long step,
                             uint8_t darkest, uint8_t contrast, unsigned char* flags);
bool AnyShadowPlain(const uint8_t* a, const uint8_t* b, const uint8_t* far, long bytes, uint8_t darkest,
                    uint8_t contrast);
// The fastest form the processor has, or null while the plain forms are
// forced.
ShadowSpans ShadowSpansForm();

// The span walk of a line scanner whose columns without a change past level
// only clear their counts: walk(from, to) for each span of columns with a
// change, clear(from, to) for a quiet span after one that may have set them;
// walk(0, width) alone while the plain forms are forced.
// Colour spans (step 3) are tested over all their samples: more changes than
// the scanned sample has, never fewer.  busy holds ChangeSpans(width) flags,
// zero while the counts are.
template <class Walk, class Clear>
void ForEachChangedSpan(const uint8_t* oldLine, const uint8_t* newLine, long width, long step, uint8_t level,
                        unsigned char* busy, Walk walk, Clear clear)
{
    const ChangeTest changed = AnyChangeForm();
    if (changed == nullptr) {
        walk(0L, width);
        return;
    }
    for (long c = 0, k = 0; c < width; c += kChangeSpan, ++k) {
        const long end = std::min(width, c + kChangeSpan);
        if (changed(oldLine + c * step, newLine + c * step, (end - 1 - c) * step + 1, level)) {
            walk(c, end);
            busy[k] = 1;
        } else if (busy[k] != 0) {
            clear(c, end);
            busy[k] = 0;
        }
    }
}

} // namespace Ip
} // namespace Qor
