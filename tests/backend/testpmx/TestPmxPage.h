// The pages the test driver library serves: line length by format, and the
// byte pattern of every page that has no fill value (the n-th page served,
// counted from 0 since the script was given).
#pragma once

inline long TestPmxSync(long width, long spp, long bps)
{
    if (spp == 3)
        return width * 3;
    return bps == 8 ? width : (width + 7) / 8;
}

inline unsigned char TestPmxPageByte(long page, unsigned long i)
{
    return static_cast<unsigned char>((i * 131u + i / 251u + static_cast<unsigned long>(page) * 29u + 7u) & 0xFFu);
}
