# Cross-compiling for 64-bit big-endian s390x with Debian's cross toolchain
# (g++-s390x-linux-gnu); programs built here run under qemu-user, which is
# how the byte-order code gets exercised on a machine that really is big-endian.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(READER_CROSS_TRIPLE s390x-linux-gnu)
set(READER_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux-gnu.cmake)
