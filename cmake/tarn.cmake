# tarn_add_test(NAME <name> LABEL unit|gui|e2e SOURCES ... LIBS ...)
# One executable per group of related cases; the label picks the test main.
function(tarn_add_test)
  cmake_parse_arguments(T "" "NAME;LABEL" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  if(T_LABEL STREQUAL "unit")
    target_link_libraries(${T_NAME} PRIVATE tarn_test_unit_main ${T_LIBS})
  else()
    target_link_libraries(${T_NAME} PRIVATE tarn_test_gui_main ${T_LIBS})
  endif()
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set_tests_properties(${T_NAME} PROPERTIES LABELS ${T_LABEL}
    TIMEOUT 180
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TARN_SOURCE_DIR=${PROJECT_SOURCE_DIR};TARN_BINARY_DIR=${PROJECT_BINARY_DIR}")
endfunction()
