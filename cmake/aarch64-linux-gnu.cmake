# Cross build for the boards' processor (arm64, Cortex-A53) on a Debian host: the cross compilers
# (g++-aarch64-linux-gnu) with the arm64 libraries installed beside the host's through multiarch
# (/usr/lib/aarch64-linux-gnu). scripts/arm64 installs them and configures with this file.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# pkg-config's cross wrapper reads the arm64 .pc files only. QEV_ARM64_DEV_ROOT names a directory
# with -dev files that cannot be installed beside the host's (libwebsockets-dev: its lws_config.h
# differs between architectures); scripts/arm64 unpacks them there.
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config CACHE FILEPATH "pkg-config for arm64")
if(QEV_ARM64_DEV_ROOT)
  set(ENV{PKG_CONFIG_PATH} "${QEV_ARM64_DEV_ROOT}/usr/lib/aarch64-linux-gnu/pkgconfig")
  list(APPEND CMAKE_PREFIX_PATH "${QEV_ARM64_DEV_ROOT}/usr")
endif()

# The build's own tools (icons, sound, embedded files) and the tests run under qemu-user.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
