// Big-endian field codec of command descriptors and data blocks.  Every
// multi-byte field is stored most significant byte first at any offset (no
// alignment).  Bit groups inside a byte are addressed by a mask; a group's
// value is the masked bits shifted down to the mask's lowest set bit.
//
// The functions do not test bounds: the caller keeps every access inside the
// buffer it owns.
#pragma once

unsigned char GetBYTE(const unsigned char* buf, int pos);
void SetBYTE(unsigned char* buf, int pos, unsigned char v);

unsigned short GetWORD(const unsigned char* buf, int pos);
void SetWORD(unsigned char* buf, int pos, unsigned short v);

// 24-bit field: 0 to 16777215; the setter stores the low 24 bits of v.
unsigned long GetTriBYTE(const unsigned char* buf, int pos);
void SetTriBYTE(unsigned char* buf, int pos, unsigned long v);

unsigned long GetDWORD(const unsigned char* buf, int pos);
void SetDWORD(unsigned char* buf, int pos, unsigned long v);

// Index 0-7 of the lowest set bit of mask; 8 when mask is 0.
int firstBitForAccess(unsigned char mask);

// 0 for mask 0; else the masked bits shifted down to the mask's lowest bit.
unsigned char GetBit(const unsigned char* buf, int pos, unsigned char mask);
// Nothing for mask 0; else stores v into the group: bits of v that do not
// fit the group are dropped, the other bits of the byte stay as they were.
void SetBit(unsigned char* buf, int pos, unsigned char v, unsigned char mask);

// Copies the characters of s, without its NUL, to buf[pos] onward.
void SetString(char* buf, int pos, const char* s);
// Copies at most n characters of s to buf[pos] onward, stopping at s's NUL;
// writes no terminator.
void SetNString(char* buf, int pos, int n, const char* s);
// Copies exactly n bytes from buf[pos] to out and stores a NUL at out[n];
// out must hold n + 1 bytes.
void GetNString(const char* buf, int pos, int n, char* out);
