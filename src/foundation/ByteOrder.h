// Byte order of the RAS/EWF records. Their numbers are little-endian on disk;
// the reader and writer move whole records and then turn the numeric fields
// between file and host order with one of these. Each call is its own
// inverse, and on a little-endian host each does nothing.
#pragma once

bool HostIsLittleEndian();

void SwapLittleEndianWords(unsigned* words, int n);
void SwapRFHBlock(void* header);       // 484-byte main header
void SwapNPHIBlock(void* block);       // 116 bytes
void SwapNRFPBlock(void* block);       // 128 bytes
void SwapCInfoBlocks(void* records, int n); // 72 bytes each
void SwapRFCBlocks(void* records, int n);   // 84 bytes each
void SwapCImageBlocks(void* entries, int n); // 8 bytes each
void SwapEWFHeader(void* header);      // 32-byte band-table header

// The layouts, exposed so that the swaps can be checked on any host: every
// record kind is a list of (offset, size) fields, size 2 or 4.
struct SByteOrderField {
    unsigned short offset;
    unsigned char size;
};
struct SByteOrderLayout {
    const SByteOrderField* fields;
    int count;
    int recordSize;
};
enum ByteOrderRecord_Type { kRFHRecord, kNPHIRecord, kNRFPRecord, kCInfoRecord, kRFCRecord, kCImageRecord, kEWFHeaderRecord };
const SByteOrderLayout& ByteOrderLayout(ByteOrderRecord_Type kind);

// Reverses the listed fields of n consecutive records whatever the host's
// order (the swaps above call it on big-endian hosts only).
void ReverseRecordFields(void* records, int n, const SByteOrderLayout& layout);
