# Cross-compiling for the handhelds: 32-bit little-endian MIPS32r2 with the
# hard-float ABI, Debian's mipsel port, with Debian's cross toolchain
# (g++-mipsel-linux-gnu). Programs built here run under qemu-mipsel.
set(CMAKE_SYSTEM_PROCESSOR mips)
set(READER_CROSS_TRIPLE mipsel-linux-gnu)
set(READER_QEMU qemu-mipsel)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux-gnu.cmake)
