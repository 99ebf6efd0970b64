# Help document and About window: the user guide rendered to PDF at build time and carried
# as the resource "Help_PDF", plus the About window. Include from src/app/CMakeLists.txt;
# consumers link tarn_app_help.
find_package(Qt6 REQUIRED COMPONENTS Gui Widgets)

cmake_path(SET TARN_HELP_ROOT NORMALIZE "${CMAKE_CURRENT_LIST_DIR}/../..")

add_executable(tarn_make_help_pdf ${TARN_HELP_ROOT}/tools/help-pdf/make_help_pdf.cpp)
target_link_libraries(tarn_make_help_pdf PRIVATE Qt6::Gui)

# The Chinese guide and its English edition, each carried as a resource of its own.
set(TARN_HELP_PDFS)
foreach(edition "user_guide.md:Tarnwick_Help.pdf:Help_PDF" "user_guide.en.md:Tarnwick_Help_en.pdf:Help_PDF_en")
  string(REPLACE ":" ";" edition "${edition}")
  list(GET edition 0 guide)
  list(GET edition 1 pdf)
  list(GET edition 2 alias)
  set(pdf ${CMAKE_CURRENT_BINARY_DIR}/help/${pdf})
  add_custom_command(
    OUTPUT ${pdf}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/help
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
            $<TARGET_FILE:tarn_make_help_pdf> ${TARN_HELP_ROOT}/docs/${guide} ${pdf}
    DEPENDS tarn_make_help_pdf ${TARN_HELP_ROOT}/docs/${guide}
    COMMENT "Rendering ${guide} to a PDF"
    VERBATIM)
  set_source_files_properties(${pdf} PROPERTIES GENERATED TRUE QT_RESOURCE_ALIAS ${alias})
  list(APPEND TARN_HELP_PDFS ${pdf})
endforeach()

# Get_FileVersion gives four numbers; missing parts of the project version count as 0.
set(_tarn_v "")
foreach(part MAJOR MINOR PATCH TWEAK)
  if("${PROJECT_VERSION_${part}}" STREQUAL "")
    list(APPEND _tarn_v 0)
  else()
    list(APPEND _tarn_v ${PROJECT_VERSION_${part}})
  endif()
endforeach()
list(JOIN _tarn_v "." TARN_PROGRAM_VERSION)

add_library(tarn_app_help STATIC
  ${CMAKE_CURRENT_LIST_DIR}/help_document.h
  ${CMAKE_CURRENT_LIST_DIR}/help_document.cpp
  ${CMAKE_CURRENT_LIST_DIR}/about_window.h
  ${CMAKE_CURRENT_LIST_DIR}/about_window.cpp)
set_target_properties(tarn_app_help PROPERTIES AUTOMOC ON)
target_compile_definitions(tarn_app_help PRIVATE TARN_PROGRAM_VERSION="${TARN_PROGRAM_VERSION}")
target_include_directories(tarn_app_help PUBLIC ${TARN_HELP_ROOT}/src)
target_link_libraries(tarn_app_help PUBLIC tarn_codec tarn_i18n tarn_monitor Qt6::Widgets)
qt_add_resources(tarn_app_help tarn_help_pdf PREFIX / FILES ${TARN_HELP_PDFS})

# An installed program opens its guide from the documentation folder (see help_document.h).
include(GNUInstallDirs)
install(FILES ${TARN_HELP_PDFS} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tarnwick)
file(RELATIVE_PATH TARN_HELP_DOC_FROM_BIN
  ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/doc/tarnwick)
target_compile_definitions(tarn_app_help PRIVATE TARN_HELP_DOC_FROM_BIN="${TARN_HELP_DOC_FROM_BIN}")
