// Where the packed program's start code (unpack_entry.S) puts its tail, the
// unpacker (unpack_decoder.S) and the rest of the packed image, at the top
// of the segment; the packer (tools/pack_com/pack_com.py, TOP) checks the
// image against it. Only macros: the assembly files read this through the C
// preprocessor.
#pragma once

// The tail ends here, below the stack DOS set at FFFEh.
#define UNPACK_TOP 0xFE00
