# The open dialog's pane reading a 48-megapixel, a declared-huge and a run-length
# file, against the whole load it made before and against a 320 × 240 file.
add_executable(preview_bench ${CMAKE_CURRENT_LIST_DIR}/preview_bench.cpp)
target_link_libraries(preview_bench PRIVATE classlib_internals benchmark::benchmark)
quillmere_warnings(preview_bench)
