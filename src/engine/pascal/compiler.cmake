# The Pascal compiler: TatPascalScript and its code generation. Included from this folder's
# CMakeLists.txt; paths are relative to this file so that it can be included from anywhere.
add_library(tarn_engine_compiler STATIC
  ${CMAKE_CURRENT_LIST_DIR}/pascal_script.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pascal_expressions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pascal_statements.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pascal_refactor.cpp
)
target_include_directories(tarn_engine_compiler PUBLIC ${CMAKE_CURRENT_LIST_DIR}/../..)
target_link_libraries(tarn_engine_compiler PUBLIC tarn_engine_pascal tarn_engine_parser tarn_engine_runtime)
