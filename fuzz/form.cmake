# The form description parser; the main window's own description is the seed.
set(form_seed ${PROJECT_SOURCE_DIR}/app/Main.form)
if(QUILLMERE_BUILD_FUZZ)
  add_executable(form_fuzz ${CMAKE_CURRENT_LIST_DIR}/form_fuzz.cpp)
  target_link_options(form_fuzz PRIVATE -fsanitize=fuzzer)
  # A short run for a quick check: cmake --build <dir> --target run_form_fuzz
  add_custom_target(run_form_fuzz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/form_corpus
    COMMAND ${CMAKE_COMMAND} -E copy ${form_seed} ${CMAKE_CURRENT_BINARY_DIR}/form_corpus/
    COMMAND form_fuzz -max_total_time=60 ${CMAKE_CURRENT_BINARY_DIR}/form_corpus
    DEPENDS form_fuzz
    USES_TERMINAL)
elseif(QUILLMERE_BUILD_TESTS)
  add_executable(form_fuzz_replay ${CMAKE_CURRENT_LIST_DIR}/form_fuzz.cpp ${CMAKE_CURRENT_LIST_DIR}/replay_main.cpp)
  add_test(NAME form_fuzz_replay COMMAND form_fuzz_replay ${form_seed})
endif()
foreach(target form_fuzz form_fuzz_replay)
  if(TARGET ${target})
    target_link_libraries(${target} PRIVATE classlib_core)
    quillmere_warnings(${target})
  endif()
endforeach()
