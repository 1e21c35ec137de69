# Cross build for AArch64 Linux with Debian's cross compiler
# (g++-aarch64-linux-gnu) against Debian's multiarch arm64 packages
# (android-liblog-dev:arm64, libgtest-dev:arm64, libgmock-dev:arm64):
#
#   cmake -S . -B build/aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
#
# The programs it builds run under qemu-aarch64, so CTest runs the tests as it
# does on the host.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(REMOSAIC_CROSS_TRIPLE aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${REMOSAIC_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${REMOSAIC_CROSS_TRIPLE}-g++)
# Multiarch: libraries of arm64 packages sit in /usr/lib/aarch64-linux-gnu.
set(CMAKE_LIBRARY_ARCHITECTURE ${REMOSAIC_CROSS_TRIPLE})

# The cross compiler's own C and C++ runtime is installed under
# /usr/aarch64-linux-gnu; the arm64 packages of the libraries go to the host's
# /usr with their architecture's library folders, and their headers are the
# host's. Both are find roots; programs (the cross binutils, qemu) are the
# host's.
set(REMOSAIC_CROSS_SYSROOT /usr/${REMOSAIC_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH ${REMOSAIC_CROSS_SYSROOT} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests, test discovery and any other program of the build run under
# emulation. Their loader must come from the same C library as the libc.so.6
# it then loads: the arm64 packages bring the multiarch C library (libc6:arm64,
# loader /lib/ld-linux-aarch64.so.1, libraries in /lib/aarch64-linux-gnu, which
# the loader searches first), and the cross runtime's loader may be of another
# glibc release. So qemu's library root is / where that C library is
# installed, else the cross runtime's folder. Without qemu the build still
# works; its tests then fail to start.
if(EXISTS /lib/ld-linux-aarch64.so.1)
  set(REMOSAIC_CROSS_RUN_ROOT /)
else()
  set(REMOSAIC_CROSS_RUN_ROOT ${REMOSAIC_CROSS_SYSROOT})
endif()
find_program(REMOSAIC_QEMU_AARCH64 qemu-aarch64)
if(REMOSAIC_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${REMOSAIC_QEMU_AARCH64} -L ${REMOSAIC_CROSS_RUN_ROOT})
else()
  message(WARNING "qemu-aarch64 not found (install qemu-user): the tests are built but cannot run here")
endif()
