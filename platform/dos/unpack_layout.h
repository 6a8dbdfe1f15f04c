// Where the packed program's start code (unpack_entry.S) and its unpacker
// (unpack_decoder.S) put things at the top of the segment; the packer
// (tools/pack_com/pack_com.py, TOP) checks the image against the first.
// Only macros: both assembly files read this through the C preprocessor.
#pragma once

// The tail (the unpacker and the image's first bytes) ends here ...
#define UNPACK_TOP 0xFE00
// ... and the unpacker's table of copy lengths takes the 256 bytes from
// here, below the stack DOS set at FFFEh.
#define UNPACK_LENGTHS 0xFE00
