# Tests of the Pascal compiler (TatPascalScript); included from this folder's CMakeLists.txt.
tarn_add_test(NAME test_pascal_compiler LABEL unit
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/compiler_program_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/compiler_expressions_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/compiler_statements_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/compiler_host_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/compiler_refactor_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/machine_fast_paths_test.cpp
  LIBS tarn_engine_compiler)
