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

# Static programs: they run on any Linux of their processor as they are. A build
# that links a library Debian ships only shared (Google Benchmark, for the
# benchmarks) sets QUILLMERE_STATIC_PROGRAMS off.
if(NOT DEFINED QUILLMERE_STATIC_PROGRAMS OR QUILLMERE_STATIC_PROGRAMS)
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUILLMERE_STATIC_PROGRAMS)

# ctest runs the programs under qemu's user-mode emulator; one linked against
# shared libraries finds the cross compiler's C and C++ libraries, and those of
# QUILLMERE_TARGET_ROOT.
set(CMAKE_CROSSCOMPILING_EMULATOR ${QUILLMERE_QEMU} -L /usr/${QUILLMERE_LINUX_TRIPLE})
if(QUILLMERE_TARGET_ROOT)
  list(APPEND CMAKE_CROSSCOMPILING_EMULATOR -E LD_LIBRARY_PATH=${QUILLMERE_TARGET_ROOT}/usr/lib/${QUILLMERE_LINUX_TRIPLE})
endif()
