// In-memory JPEG compression and decompression over libjpeg-turbo, with C
// linkage.  The caller provides the working set of each run: the libjpeg
// object, an error manager and a jump buffer, tied together by
// createErrorMgr / createDecompErrorMgr.  A fatal libjpeg error jumps back
// into the wrapper call that is running, which destroys the object and
// returns -1; the message is kept as the direction's last-error text (one
// per thread, so a failure on another thread never overwrites it).
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

extern "C" {

jmp_buf* createErrorMgr(j_compress_ptr cinfo, struct jpeg_error_mgr* err, jmp_buf* jmpbuf);
jmp_buf* createDecompErrorMgr(j_decompress_ptr cinfo, struct jpeg_error_mgr* err, jmp_buf* jmpbuf);
const char* getLastErrorMsg();
const char* getDcmpLastErrorMsg();

// Starts compression into *outbuf (capacity *outsize).  When the stream
// outgrows it, libjpeg-turbo moves it to a buffer of its own from malloc:
// *outbuf then points at that buffer (also after a failure), and the caller
// frees it with free().  *outsize is the stream length after termJpegCompress.
int initJpegCompress(j_compress_ptr cinfo, unsigned char** outbuf, unsigned long* outsize, int quality, long width,
                     long height, int components, long xdpi, long ydpi);
// Writes lines rows, row i at data + i * stride; stride must hold a row.
int compressToJpegFile(j_compress_ptr cinfo, long stride, long lines, const unsigned char* data);
int termJpegCompress(j_compress_ptr cinfo);

// Starts decompression of size bytes at data.  A height above 0 and below
// the header's shortens the image to that many lines; any other height keeps
// the header's, so the decoder never makes up lines the stream cannot hold.
int initJpegDecompress(j_decompress_ptr cinfo, const unsigned char* data, unsigned long size, long height);
// As initJpegDecompress, for a caller whose page holds at most max_width x
// max_height pixels of max_components samples: a stream whose header claims
// more is refused (-1, with the reason as the last-error text) before the
// decoder sizes anything after it, and the decoder's working memory is
// capped at what an image of that size can need, so that a few hostile
// bytes cannot cost gigabytes or seconds.
int initJpegDecompressWithin(j_decompress_ptr cinfo, const unsigned char* data, unsigned long size, long height,
                             long max_width, long max_height, int max_components);
// Reads up to lines rows into dst, row i at dst + i * stride, stopping early
// when the image has no more lines (output_scanline tells how many came).
// Fails, writing nothing, when a decoded row is longer than stride, and
// fails (destroying the object) when libjpeg warned of lost data (a
// truncated or corrupt stream, whose missing lines it would make up);
// termJpegDecompress fails the same way for such a warning at the end.
int decompressFromJpegFile(j_decompress_ptr cinfo, long stride, long lines, unsigned char* dst);
int termJpegDecompress(j_decompress_ptr cinfo);

} // extern "C"
