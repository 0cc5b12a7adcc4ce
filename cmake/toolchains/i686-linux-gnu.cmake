# 32-bit x86 Linux programs from Debian's cross compiler (g++-i686-linux-gnu),
# run here under qemu-i386-static: this machine's kernel may not run them itself.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QUILLMERE_LINUX_TRIPLE i686-linux-gnu)
set(QUILLMERE_QEMU qemu-i386-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
