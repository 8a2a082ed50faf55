# What every cross toolchain of the reader shares; included by
# cmake/<triple>.cmake after it has set READER_CROSS_TRIPLE (such as
# mipsel-linux-gnu) and READER_QEMU (the qemu-user program that runs it).
#
# Compiler, libc and libstdc++ come from Debian's cross toolchain in
# /usr/<triple>. SDL 1.2 and SDL_ttf, when the build needs them, come from a
# private sysroot that scripts/sysroot unpacks: pass its folder as
# -DREADER_SDL_SYSROOT=... . pkg-config then reads only that sysroot's .pc
# files, and the linker finds the libraries SDL itself needs through
# -rpath-link in the folders the sysroot's library-dirs.txt lists.
set(CMAKE_SYSTEM_NAME Linux)

set(READER_CROSS_SYSROOT /usr/${READER_CROSS_TRIPLE})
set(CMAKE_C_COMPILER ${READER_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${READER_CROSS_TRIPLE}-g++)

# try_compile projects read this file again; they need the sysroot too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES READER_SDL_SYSROOT)

set(READER_RUN_LIBRARY_PATH ${READER_CROSS_SYSROOT}/lib)
if(READER_SDL_SYSROOT)
  file(STRINGS ${READER_SDL_SYSROOT}/library-dirs.txt sdl_library_dirs)
  set(ENV{PKG_CONFIG_LIBDIR} ${READER_SDL_SYSROOT}/usr/lib/${READER_CROSS_TRIPLE}/pkgconfig)
  set(ENV{PKG_CONFIG_SYSROOT_DIR} ${READER_SDL_SYSROOT})
  foreach(dir ${sdl_library_dirs})
    string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -Wl,-rpath-link,${dir}")
    string(APPEND READER_RUN_LIBRARY_PATH ":${dir}")
  endforeach()
  list(APPEND CMAKE_FIND_ROOT_PATH ${READER_SDL_SYSROOT})
endif()

# try_run, gtest_discover_tests and ctest start target programs through this.
# Loader and libc must both come from the cross toolchain: once the multiarch
# libc6:<arch> is installed, the host's ld.so.cache lists its copy first, and
# a loader and libc from different builds abort at start-up. iconv finds the
# multiarch gconv modules in their usual place.
set(CMAKE_CROSSCOMPILING_EMULATOR ${READER_QEMU} -L ${READER_CROSS_SYSROOT}
    -E LD_LIBRARY_PATH=${READER_RUN_LIBRARY_PATH}
    -E GCONV_PATH=/usr/lib/${READER_CROSS_TRIPLE}/gconv)

# Libraries and packages come from the cross sysroots or from prefixes the
# caller adds (the cross-built GoogleTest); programs from the host.
list(APPEND CMAKE_FIND_ROOT_PATH ${READER_CROSS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
