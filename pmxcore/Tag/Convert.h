// Arithmetic on caller-given positions, sizes and resolutions: results that
// do not fit a long are clamped instead of overflowing.
#pragma once

// A value given at resolution from, read at resolution to: value * to / from,
// truncated toward zero; 0 when from is 0.
long convert_resolution(long value, long from, long to);

long add_clamped(long a, long b);
long sub_clamped(long a, long b);
