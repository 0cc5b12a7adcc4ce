# Repainting a picture area, for pictures of the area's size and of 48 megapixels.
add_executable(paint_bench ${CMAKE_CURRENT_LIST_DIR}/paint_bench.cpp)
target_include_directories(paint_bench PRIVATE ${PROJECT_SOURCE_DIR}/classlib/src)
target_link_libraries(paint_bench PRIVATE classlib_core benchmark::benchmark)
quillmere_warnings(paint_bench)
