# Repainting a picture area, for pictures of the area's size and of 48 megapixels.
add_executable(paint_bench ${CMAKE_CURRENT_LIST_DIR}/paint_bench.cpp)
target_link_libraries(paint_bench PRIVATE classlib_internals benchmark::benchmark)
quillmere_warnings(paint_bench)
