# SPDX-License-Identifier: MIT
# The coders' portable sources, relative to src/: the programs, the
# benchmarks and the page all build these. The other rows of the table of
# kernels (kernels.cmake) come on top where the processor has their
# instruction set.
# The lane coder, the default one.
set(adpcm8_lane_sources
  codec/encode_lanes.cpp
  codec/lane_meeting.cpp
  codec/lane_pairs.cpp
  codec/lane_repairs.cpp
  codec/lane_survivors.cpp
  codec/portable/lanes.cpp
  codec/serial_table.cpp)
# The least-squares coder.
set(adpcm8_best_sources
  codec/best_coder.cpp
  codec/encode_best.cpp
  codec/best_moves.cpp
  codec/best_redo.cpp
  codec/best_narrow.cpp
  codec/best_threads.cpp
  codec/portable/best_step.cpp)
set(adpcm8_codec_sources codec/decode.cpp codec/encode.cpp codec/kernels.cpp ${adpcm8_lane_sources}
  ${adpcm8_best_sources})
