# add_driver_module(NAME sources...)
#   NAME          static library, for tests that link the module directly
#   NAME_module   loadable shared object modules/NAME.so exporting driver_module_image()
function(add_driver_module name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC driver_core)

  add_library(${name}_module MODULE ${PROJECT_SOURCE_DIR}/driver_core/module_export.cpp)
  target_compile_definitions(${name}_module PRIVATE DRIVER_MODULE_IMAGE_FN=${name}_image)
  target_link_libraries(${name}_module PRIVATE -Wl,--whole-archive ${name} -Wl,--no-whole-archive driver_core)
  set_target_properties(${name}_module PROPERTIES
    OUTPUT_NAME ${name} PREFIX "" SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${MODULE_OUTPUT_DIR}
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  set_property(GLOBAL APPEND PROPERTY DRIVER_MODULES ${name})
  install(TARGETS ${name}_module LIBRARY DESTINATION ${PRINTHOST_MODULE_INSTALL_DIR})
endfunction()

# Subdirectories that carry their own CMakeLists.
function(add_subdirectories_with_cmake)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
