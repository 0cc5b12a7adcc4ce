# Shared by the Linux cross toolchain files: set QUILLMERE_LINUX_TRIPLE and
# QUILLMERE_QEMU first. Debian's cross compilers (g++-<triple>) and
# qemu-user-static build and run programs for a processor other than this one.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${QUILLMERE_LINUX_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${QUILLMERE_LINUX_TRIPLE}-g++)

# QUILLMERE_TARGET_ROOT: Debian packages of the target's architecture unpacked
# into a folder of their own (scripts/lib/foreign_root.sh), never installed on
# this machine; searched after the cross compiler's own libraries.
set(CMAKE_FIND_ROOT_PATH /usr/${QUILLMERE_LINUX_TRIPLE} ${QUILLMERE_TARGET_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUILLMERE_TARGET_ROOT)

# Static programs: qemu runs them with no target libraries at hand, and they run
# on any Linux of their processor as they are.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# ctest runs the programs under qemu's user-mode emulator.
set(CMAKE_CROSSCOMPILING_EMULATOR ${QUILLMERE_QEMU})
