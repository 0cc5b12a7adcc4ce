# 64-bit ARM Linux programs from Debian's cross compiler (g++-aarch64-linux-gnu),
# run here under qemu-aarch64-static.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(QUILLMERE_LINUX_TRIPLE aarch64-linux-gnu)
set(QUILLMERE_QEMU qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
