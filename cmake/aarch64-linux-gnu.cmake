# Cross-compiling for arm64 with Debian's aarch64 toolchain and the arm64 development packages
# of its multiarch (scripts/install-deps arm64); the tests run under qemu-user, called
# explicitly since binfmt_misc is often not there.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# pkg-config must read the arm64 .pc files, not the host's.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# The arm64 loader and libraries are the multiarch ones (libc6:arm64 and the rest under
# /usr/lib/aarch64-linux-gnu). Not the cross toolchain's own copy in /usr/aarch64-linux-gnu:
# mixed with the multiarch libraries, threads waiting on a condition variable there never wake.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /)
