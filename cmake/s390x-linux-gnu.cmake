# Cross-compiling for 64-bit big-endian s390x with Debian's cross toolchain
# (g++-s390x-linux-gnu); programs built here run under qemu-user, which is
# how the byte-order code gets exercised on a machine that really is big-endian.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)

set(READER_CROSS_SYSROOT /usr/s390x-linux-gnu)
set(CMAKE_C_COMPILER s390x-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)

# try_run, gtest_discover_tests and ctest start target programs through this.
# Loader and libc must both come from the sysroot (see scripts/bigendian).
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-s390x -L ${READER_CROSS_SYSROOT}
    -E LD_LIBRARY_PATH=${READER_CROSS_SYSROOT}/lib)

# Libraries and packages come from the cross sysroot or from prefixes the
# caller adds (the cross-built GoogleTest); programs from the host.
list(APPEND CMAKE_FIND_ROOT_PATH ${READER_CROSS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
