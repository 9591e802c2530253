#include "buffers.h"

// Static storage starts zeroed and a process makes one conversion, so adpbuf
// already holds the zero fill past the coded bytes. Clearing it by hand would
// touch every page of both buffers even for a tiny source.
std::uint8_t wavebuf[wavebuf_size];
std::uint8_t adpbuf[adpbuf_size];
