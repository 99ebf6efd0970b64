# Tests of the help document and the About window. Include from tests/app/CMakeLists.txt.
find_package(Qt6 REQUIRED COMPONENTS Test Widgets)
tarn_add_test(NAME test_app_help LABEL gui
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/help_document_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/about_window_test.cpp
  LIBS tarn_app_core Qt6::Test)
target_compile_definitions(test_app_help PRIVATE TARN_TEST_PROJECT_VERSION="${PROJECT_VERSION}")
