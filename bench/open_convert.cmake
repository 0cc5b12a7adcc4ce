# Open plus Convert of a 48-megapixel file against Qt and a plain read, and the
# program's peak memory for it, driven through its window on the offscreen platform.
if(QUILLMERE_BUILD_GUI AND QUILLMERE_WIDGET_SET STREQUAL "qt")
  find_package(Qt6 6.4 REQUIRED COMPONENTS Widgets Test)
  add_executable(open_convert_bench ${CMAKE_CURRENT_LIST_DIR}/open_convert_bench.cpp)
  target_include_directories(open_convert_bench PRIVATE ${PROJECT_SOURCE_DIR}/classlib/qt)
  target_link_libraries(open_convert_bench PRIVATE quillmere_main classlib_qt classlib_internals Qt6::Widgets Qt6::Test benchmark::benchmark)
  quillmere_warnings(open_convert_bench)
endif()
